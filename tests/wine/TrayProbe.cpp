// Plays the shell's part around the notification area for the Wine cases,
// on a named desktop, for the top-level window of a class (shown or not):
//   tray-probe.exe DESKTOP CLASS forget    deletes the window's icon 0 behind its back
//   tray-probe.exe DESKTOP CLASS announce  tells every window the notification area is new
//   tray-probe.exe DESKTOP CLASS rect      prints the rectangle of a shown window of the class
//   tray-probe.exe DESKTOP CLASS text      prints the text a shown window of the class holds, in UTF-8
//                                          (a tooltip's: the tip it shows)
// (the class of a popup menu is #32768, the taskbar's Shell_TrayWnd, a
// tooltip's tooltips_class32). Exit status 1 when there is no such window or
// the shell refuses, 2 on bad arguments.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace {

struct TSearch {
    const wchar_t* Class;
    HWND Found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM search)
{
    auto& s = *reinterpret_cast<TSearch*>(search);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (!IsWindowVisible(window) || std::wcscmp(name, s.Class) != 0) return TRUE;
    s.Found = window;
    return FALSE;
}

bool PrintShown(const wchar_t* windowClass)
{
    TSearch search{windowClass, nullptr};
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
    RECT r{};
    if (search.Found == nullptr || !GetWindowRect(search.Found, &r)) {
        std::puts("rect none");
        return false;
    }
    std::printf("rect %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    return true;
}

// WM_GETTEXT, which another process's window answers with what it shows.
bool PrintShownText(const wchar_t* windowClass)
{
    TSearch search{windowClass, nullptr};
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
    wchar_t text[256] = {};
    DWORD_PTR got = 0;
    if (search.Found == nullptr ||
        SendMessageTimeoutW(search.Found, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                            5000, &got) == 0) {
        std::puts("text none");
        return false;
    }
    char utf8[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(got), utf8, sizeof utf8 - 1, nullptr, nullptr);
    std::printf("text %s\n", utf8);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fputs("usage: tray-probe.exe DESKTOP CLASS forget|announce|rect|text\n", stderr);
        return 2;
    }
    // Rectangles in the screen's own pixels, not scaled back to 96 DPI.
    SetProcessDPIAware();
    if (HDESK desktop = OpenDesktopW(argv[1], 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE)) {
        SetThreadDesktop(desktop);
    }
    const wchar_t* command = argv[3];
    if (std::wcscmp(command, L"rect") == 0) return PrintShown(argv[2]) ? 0 : 1;
    if (std::wcscmp(command, L"text") == 0) return PrintShownText(argv[2]) ? 0 : 1;
    HWND window = FindWindowW(argv[2], nullptr);
    if (window == nullptr) {
        std::puts("window none");
        return 1;
    }
    if (std::wcscmp(command, L"forget") == 0) {
        NOTIFYICONDATAW icon{};
        icon.cbSize = NOTIFYICONDATAW_V1_SIZE;
        icon.hWnd = window;
        icon.uID = 0;
        const bool deleted = Shell_NotifyIconW(NIM_DELETE, &icon) != FALSE;
        std::printf("deleted %d\n", deleted ? 1 : 0);
        return deleted ? 0 : 1;
    }
    if (std::wcscmp(command, L"announce") == 0) {
        const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
        const bool sent = created != 0 && PostMessageW(HWND_BROADCAST, created, 0, 0) != FALSE;
        std::printf("announced %d\n", sent ? 1 : 0);
        return sent ? 0 : 1;
    }
    std::fputs("unknown command\n", stderr);
    return 2;
}

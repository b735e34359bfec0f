// Plays the shell's part around the notification area for the Wine cases,
// on a named desktop, for the top-level window of a class (shown or not):
//   tray-probe.exe DESKTOP CLASS forget    deletes the window's icon 0 behind its back
//   tray-probe.exe DESKTOP CLASS announce  tells every window the notification area is new
//   tray-probe.exe DESKTOP CLASS menu      prints the open popup menu's rectangle
//   tray-probe.exe DESKTOP CLASS taskbar   prints the taskbar's rectangle
// Exit status 1 when the window (or the menu, the taskbar) is not there or
// the shell refuses, 2 on bad arguments.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace {

bool PrintRect(HWND window, const char* name)
{
    RECT r{};
    if (window == nullptr || !IsWindowVisible(window) || !GetWindowRect(window, &r)) {
        std::printf("%s none\n", name);
        return false;
    }
    std::printf("%s %ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fputs("usage: tray-probe.exe DESKTOP CLASS forget|announce|menu|taskbar\n", stderr);
        return 2;
    }
    // Rectangles in the screen's own pixels, not scaled back to 96 DPI.
    SetProcessDPIAware();
    if (HDESK desktop = OpenDesktopW(argv[1], 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE)) {
        SetThreadDesktop(desktop);
    }
    const wchar_t* command = argv[3];
    if (std::wcscmp(command, L"menu") == 0) return PrintRect(FindWindowW(L"#32768", nullptr), "menu") ? 0 : 1;
    if (std::wcscmp(command, L"taskbar") == 0) {
        return PrintRect(FindWindowW(L"Shell_TrayWnd", nullptr), "taskbar") ? 0 : 1;
    }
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

// Prints what Windows reports of a top-level window of a class, found on a
// named desktop, one "name values" line each, for the Wine cases:
//   frame-probe.exe DESKTOP CLASS
// Exit status 1 while no such window is shown, 2 on bad arguments.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(size - 1));
    return bytes;
}

// The visible frame as the compositor draws it, where dwmapi.dll is there
// and answers; loaded by name so that the probe runs without it.
bool ExtendedFrameBounds(HWND window, RECT& bounds)
{
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    if (dwm == nullptr) return false;
    using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
    const auto get = reinterpret_cast<GetAttribute>(
        reinterpret_cast<void (*)()>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
    constexpr DWORD kExtendedFrameBounds = 9;  // DWMWA_EXTENDED_FRAME_BOUNDS
    const bool ok = get != nullptr && get(window, kExtendedFrameBounds, &bounds, sizeof bounds) == S_OK;
    FreeLibrary(dwm);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fputs("usage: frame-probe.exe DESKTOP CLASS\n", stderr);
        return 2;
    }
    // Sizes in the screen's own pixels, not scaled back to 96 DPI.
    SetProcessDPIAware();
    // Windows are found on the calling thread's desktop only.
    if (HDESK desktop = OpenDesktopW(argv[1], 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE)) {
        SetThreadDesktop(desktop);
    }
    HWND window = FindWindowW(argv[2], nullptr);
    if (window == nullptr || !IsWindowVisible(window)) {
        std::puts("window none");
        return 1;
    }
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    std::printf("rect %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
    POINT origin{};
    ClientToScreen(window, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right - client.left,
                client.bottom - client.top);
    std::printf("title %s\n", Utf8(title).c_str());
    // The work area of the window's screen: the screen less the taskbar.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        std::printf("workarea %ld %ld %ld %ld\n", monitor.rcWork.left, monitor.rcWork.top,
                    monitor.rcWork.right, monitor.rcWork.bottom);
    }
    std::printf("metrics caption %d sizeframe %d frame %d paddedborder %d edge %d\n",
                GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYSIZEFRAME),
                GetSystemMetrics(SM_CYFRAME), GetSystemMetrics(SM_CXPADDEDBORDER),
                GetSystemMetrics(SM_CYEDGE));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        std::printf("captionfont %ld %s\n", metrics.lfCaptionFont.lfHeight,
                    Utf8(metrics.lfCaptionFont.lfFaceName).c_str());
        // The face the font maps to, and how wide the title is in it.
        HDC dc = GetDC(window);
        HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SIZE extent{};
        GetTextExtentPoint32W(dc, title, lstrlenW(title), &extent);
        std::printf("captionface %s titlewidth %ld buttonwidth %d\n", Utf8(face).c_str(), extent.cx,
                    metrics.iCaptionWidth);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(window, dc);
    }
    {
        // The face the program's own font maps to in this prefix, and
        // whether its widths are proportional, as Windows' is.
        HDC dc = GetDC(window);
        HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF");
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SIZE narrow{}, wide{};
        GetTextExtentPoint32W(dc, L"iiii", 4, &narrow);
        GetTextExtentPoint32W(dc, L"WWWW", 4, &wide);
        std::printf("programfont %s narrow %ld wide %ld\n", Utf8(face).c_str(), narrow.cx, wide.cx);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(window, dc);
    }
    // The height of the rows in the threshold box's list.
    if (HWND box = FindWindowExW(window, nullptr, L"ComboBox", nullptr)) {
        std::printf("itemheight %ld\n", static_cast<long>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0)));
        // Its parts in the window's client coordinates: the box and its
        // edit field, with the field's margins, its first character shown
        // and its text; and the width of the drop button, the system's.
        if (HWND field = FindWindowExW(box, nullptr, L"Edit", nullptr)) {
            RECT boxRect{}, fieldRect{};
            GetWindowRect(box, &boxRect);
            GetWindowRect(field, &fieldRect);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&boxRect), 2);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&fieldRect), 2);
            const auto margins = static_cast<DWORD>(SendMessageW(field, EM_GETMARGINS, 0, 0));
            std::printf("combo %ld %ld %ld %ld\n", boxRect.left, boxRect.top, boxRect.right, boxRect.bottom);
            std::printf("comboedit %ld %ld %ld %ld\n", fieldRect.left, fieldRect.top, fieldRect.right,
                        fieldRect.bottom);
            std::printf("combobutton %d\n", GetSystemMetrics(SM_CXVSCROLL));
            std::printf("combomargins %u %u first %ld\n", LOWORD(margins), HIWORD(margins),
                        static_cast<long>(SendMessageW(field, EM_GETFIRSTVISIBLELINE, 0, 0)));
            // Sent: GetWindowText gives no other process's control text.
            wchar_t text[64] = {};
            SendMessageW(field, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
            std::printf("combotext %s\n", Utf8(text).c_str());
            std::printf("dropped %ld\n", static_cast<long>(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0)));
        }
    }
    std::printf("active %d\n", GetForegroundWindow() == window ? 1 : 0);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    wchar_t focus[64] = L"none";
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus != nullptr) {
        GetClassNameW(thread.hwndFocus, focus, 64);
    }
    std::printf("focus %s\n", Utf8(focus).c_str());
    // A popup menu of the window's, such as its window menu, where one is open.
    HWND menu = FindWindowW(L"#32768", nullptr);
    RECT menuRect{};
    if (menu != nullptr && IsWindowVisible(menu) && GetWindowRect(menu, &menuRect)) {
        std::printf("popupmenu %ld %ld %ld %ld\n", menuRect.left, menuRect.top, menuRect.right,
                    menuRect.bottom);
    } else {
        std::puts("popupmenu none");
    }
    RECT adjusted{};
    AdjustWindowRectEx(&adjusted, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    std::printf("adjusted %ld %ld %ld %ld\n", adjusted.left, adjusted.top, adjusted.right, adjusted.bottom);
    RECT bounds{};
    if (ExtendedFrameBounds(window, bounds)) {
        std::printf("dwmbounds %ld %ld %ld %ld\n", bounds.left, bounds.top, bounds.right, bounds.bottom);
    } else {
        std::puts("dwmbounds none");
    }
    return 0;
}

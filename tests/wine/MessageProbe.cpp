// Sends the countdown, as any other program could, the messages it must
// take with any values, and prints one "name result" line for each:
//   message-probe.exe
// "sent" where the window answered, "unanswered" where it did not in time.
// Exit status 1 while the countdown's windows are not there.

#include <windows.h>

#include <cstdio>

namespace {

constexpr UINT kTrayNotify = WM_USER + 100;

void Send(const char* name, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    const bool answered =
        SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result) != 0;
    std::printf("%s %s\n", name, answered ? "sent" : "unanswered");
}

}  // namespace

int wmain()
{
    HWND form = FindWindowW(L"TDorvinForm", nullptr);
    HWND claim = FindWindowExW(HWND_MESSAGE, nullptr, L"TDorvinFolderClaim", nullptr);
    if (form == nullptr || claim == nullptr) {
        std::printf("windows %s\n", form == nullptr ? "no-form" : "no-claim");
        return 1;
    }
    RECT rect{};
    GetWindowRect(form, &rect);
    // A rectangle of this process: its address means nothing to the other.
    Send("dpi-zero", form, WM_DPICHANGED, MAKEWPARAM(0, 0), reinterpret_cast<LPARAM>(&rect));
    Send("dpi-huge", form, WM_DPICHANGED, MAKEWPARAM(0xFFFF, 0xFFFF), reinterpret_cast<LPARAM>(&rect));
    Send("dpi-no-rect", form, WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
    // The scale it has already: no change, whatever the rectangle.
    const UINT dpi = GetDpiForWindow(form);
    Send("dpi-unchanged", form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
    Send("tray-odd", form, kTrayNotify, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
    Send("tray-button", form, kTrayNotify, 0x7FFF, WM_RBUTTONUP);
    const UINT request = RegisterWindowMessageW(L"dorvin.AnotherCopyStarted");
    Send("request-odd", claim, request, static_cast<WPARAM>(-1), 0x1234);
    // Windows carries this string across processes itself; the work area
    // named without one, and a setting by name.
    Send("setting-work-area", form, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    Send("setting-name", form, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    return 0;
}

// Sends the countdown, as any other program could, the messages it must
// take with any values, and prints one "name result" line for each:
//   message-probe.exe
// "sent" where the window answered, "unanswered" where it did not in time,
// "no-memory" where no rectangle could be put into the countdown's memory.
// Exit status 1 while the countdown's windows are not there.

#include <windows.h>

#include <cstddef>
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

// The rectangles a DPI change may carry. A pointer means something only in
// the countdown's own memory, so the readable ones are written there.
enum class TRect { None, Unreadable, Window, Huge, OffScreen, Inverted };

struct TRow {
    const char* Name;
    WPARAM Dpi;
    TRect Rect;
};

// With a DPI the system would give (the window's own plus half), every
// wrong rectangle; with every wrong DPI, the window's own rectangle too.
RECT RectOf(TRect kind, const RECT& window)
{
    switch (kind) {
    case TRect::Huge: return {0, 0, 200000, 100000};
    case TRect::OffScreen: return {-32000, -32000, -31800, -31900};
    case TRect::Inverted: return {window.right, window.bottom, window.left, window.top};
    default: return window;
    }
}

class TRemoteRects {
public:
    explicit TRemoteRects(HWND form)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(form, &pid);
        FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
        if (FProcess != nullptr) {
            FBase = static_cast<char*>(
                VirtualAllocEx(FProcess, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        }
    }
    ~TRemoteRects()
    {
        if (FBase != nullptr) VirtualFreeEx(FProcess, FBase, 0, MEM_RELEASE);
        if (FProcess != nullptr) CloseHandle(FProcess);
    }
    TRemoteRects(const TRemoteRects&) = delete;
    TRemoteRects& operator=(const TRemoteRects&) = delete;

    // The address of `rect` in the countdown, or 0 where it cannot be put there.
    LPARAM Put(const RECT& rect)
    {
        if (FBase == nullptr || FUsed + sizeof rect > 4096) return 0;
        char* at = FBase + FUsed;
        SIZE_T written = 0;
        if (!WriteProcessMemory(FProcess, at, &rect, sizeof rect, &written) || written != sizeof rect)
            return 0;
        FUsed += sizeof rect;
        return reinterpret_cast<LPARAM>(at);
    }

private:
    HANDLE FProcess = nullptr;
    char* FBase = nullptr;
    std::size_t FUsed = 0;
};

}  // namespace

int wmain()
{
    HWND form = FindWindowW(L"TDorvinForm", nullptr);
    HWND claim = FindWindowExW(HWND_MESSAGE, nullptr, L"TDorvinFolderClaim", nullptr);
    if (form == nullptr || claim == nullptr) {
        std::printf("windows %s\n", form == nullptr ? "no-form" : "no-claim");
        return 1;
    }
    RECT window{};
    GetWindowRect(form, &window);
    const UINT dpi = GetDpiForWindow(form);
    const WORD other = static_cast<WORD>(dpi + dpi / 2);
    const TRow rows[] = {
        {"dpi-zero", MAKEWPARAM(0, 0), TRect::Window},
        {"dpi-one", MAKEWPARAM(1, 1), TRect::Window},
        {"dpi-ten-times", MAKEWPARAM(960, 960), TRect::Window},
        {"dpi-huge", MAKEWPARAM(0xFFFF, 0xFFFF), TRect::Window},
        {"dpi-huge-no-rect", MAKEWPARAM(0xFFFF, 0xFFFF), TRect::None},
        {"dpi-huge-unreadable", MAKEWPARAM(0xFFFF, 0xFFFF), TRect::Unreadable},
        {"dpi-two-axes", MAKEWPARAM(other, dpi), TRect::Window},
        // The scale it has already: no change, whatever the rectangle.
        {"dpi-unchanged", MAKEWPARAM(dpi, dpi), TRect::Huge},
        {"rect-none", MAKEWPARAM(other, other), TRect::None},
        {"rect-unreadable", MAKEWPARAM(other, other), TRect::Unreadable},
        {"rect-huge", MAKEWPARAM(other, other), TRect::Huge},
        {"rect-off-screen", MAKEWPARAM(other, other), TRect::OffScreen},
        {"rect-inverted", MAKEWPARAM(other, other), TRect::Inverted},
    };
    TRemoteRects remote(form);
    for (const TRow& row : rows) {
        LPARAM rect = 0;
        if (row.Rect == TRect::Unreadable) {
            rect = 0x10;
        } else if (row.Rect != TRect::None) {
            rect = remote.Put(RectOf(row.Rect, window));
            if (rect == 0) {
                std::printf("%s no-memory\n", row.Name);
                continue;
            }
        }
        Send(row.Name, form, WM_DPICHANGED, row.Dpi, rect);
    }
    Send("tray-odd", form, kTrayNotify, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
    Send("tray-button", form, kTrayNotify, 0x7FFF, WM_RBUTTONUP);
    Send("tray-high-word", form, kTrayNotify, 0, MAKELPARAM(WM_MOUSEMOVE, 0xFFFF));
    const UINT request = RegisterWindowMessageW(L"dorvin.AnotherCopyStarted");
    Send("request-odd", claim, request, static_cast<WPARAM>(-1), 0x1234);
    Send("request-high", claim, request, 0, static_cast<LPARAM>(-1));
    // Windows carries this string across processes itself; the work area
    // named without one, and a setting by name.
    Send("setting-work-area", form, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    Send("setting-name", form, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    return 0;
}

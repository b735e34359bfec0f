/*
 * Finds newer system calls by name at run time and copes where one is missing. Each wrapper keeps
 * the pointer SystemCall gave it, null included, in a static local, so the search through
 * SystemModule is made once per process. On null it takes an older call, returns false or does
 * nothing.
 */
#include "Win32System.h"

#include <string>

namespace tk::win32 {

HMODULE SystemModule(const wchar_t* name)
{
    if (HMODULE loaded = GetModuleHandleW(name); loaded != nullptr) return loaded;
    // A full path: a bare name would also find a planted copy in the
    // program's folder, for a module that is not one of the known DLLs.
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    // On success the length leaves out the ending null; one at or above the buffer's size is the
    // room needed instead.
    if (length == 0 || length >= path.size()) return nullptr;
    // Drops the padding nulls: text added behind them would be lost to c_str().
    path.resize(length);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}

int WindowDpi(HWND window)
{
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = SystemCall<DpiForWindow>(L"user32.dll", "GetDpiForWindow");
    if (dpiForWindow != nullptr) {
        const UINT dpi = dpiForWindow(window);
        // Zero means the window is not valid; the screen's DPI then serves.
        if (dpi != 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Never zero: TWin32FormScale::FromPixels divides by it.
    return dpi > 0 ? dpi : 96;
}

int SystemMetricAtDpi(int index, int dpi)
{
    using MetricsForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = SystemCall<MetricsForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
    const int metric = forDpi != nullptr ? forDpi(index, static_cast<UINT>(dpi)) : 0;
    return metric > 0 ? metric : GetSystemMetrics(index);
}

bool ColorizationColor(COLORREF& colour)
{
    using GetColorization = HRESULT(WINAPI*)(DWORD*, BOOL*);
    static const auto get = SystemCall<GetColorization>(L"dwmapi.dll", "DwmGetColorizationColor");
    DWORD argb = 0;
    BOOL opaque = FALSE;
    if (get == nullptr || get(&argb, &opaque) < 0) return false;
    // The system gives 0xAARRGGBB, a COLORREF holds 0x00BBGGRR: 0xC40078D7 becomes 0x00D77800, its
    // alpha dropped.
    colour = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    return true;
}

void UseSystemShadow(HWND window)
{
    struct TMargins {
        int Left, Right, Top, Bottom;
    };
    using ExtendFrame = HRESULT(WINAPI*)(HWND, const TMargins*);
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    static const auto extend = SystemCall<ExtendFrame>(L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
    static const auto set = SystemCall<SetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
    constexpr DWORD kCornerPreference = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
    constexpr DWORD kRoundSmall = 3;         // DWMWCP_ROUNDSMALL
    const TMargins margins{1, 1, 1, 1};
    if (extend != nullptr) extend(window, &margins);
    if (set != nullptr) set(window, kCornerPreference, &kRoundSmall, sizeof kRoundSmall);
}

}  // namespace tk::win32

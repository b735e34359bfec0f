#include "Win32Icon.h"

#include "Win32System.h"

namespace tk::win32 {

HICON LoadApplicationIcon(int pixels)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(kApplicationIconResource), IMAGE_ICON, pixels,
                                         pixels, LR_DEFAULTCOLOR));
}

int SmallIconSize(int dpi)
{
    // Windows 10 1607 and later know the metrics of any DPI; before, the
    // system's own DPI is the only one.
    using MetricsForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = SystemCall<MetricsForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
    const int size = forDpi != nullptr ? forDpi(SM_CXSMICON, static_cast<UINT>(dpi)) : 0;
    return size > 0 ? size : GetSystemMetrics(SM_CXSMICON);
}

}  // namespace tk::win32

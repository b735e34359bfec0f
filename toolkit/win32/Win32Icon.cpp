#include "Win32Icon.h"

#include "Win32System.h"

namespace tk::win32 {

namespace {

// The icon resource's id (app/dorvin.rc.in): one image for each size the
// system asks for, 16 to 64 px.
constexpr int kApplicationIconResource = 1;

}  // namespace

HICON ApplicationIcon()
{
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconResource));
}

HICON LoadApplicationIcon(int pixels)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(kApplicationIconResource), IMAGE_ICON, pixels,
                                         pixels, LR_DEFAULTCOLOR));
}

int SmallIconSize(int dpi) { return SystemMetricAtDpi(SM_CXSMICON, dpi); }

}  // namespace tk::win32

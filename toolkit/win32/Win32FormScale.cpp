#include "Win32FormScale.h"

#include "Win32System.h"
#include "Win32Text.h"

#include <algorithm>

namespace tk::win32 {

HFONT CreateFormFont(const std::wstring& name, int pixels)
{
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name.c_str());
}

TWin32FormScale::TWin32FormScale(HWND window) : FWindow(window), FDpi(WindowDpi(window)) {}

TWin32FormScale::~TWin32FormScale()
{
    if (FControlFont != nullptr) DeleteObject(FControlFont);
}

int TWin32FormScale::ToPixels(int length) const { return strip::Scaled(length, FDpi); }
int TWin32FormScale::FromPixels(int pixels) const { return (pixels * 96 + FDpi / 2) / FDpi; }

void TWin32FormScale::SetFont(const std::string& name, int pixelHeight)
{
    FFontName = FromCp932(name);
    FFontPixels = pixelHeight;
    Rescale();
}

void TWin32FormScale::Rescale()
{
    HFONT old = FControlFont;
    FControlFont = CreateFormFont(FFontName, ToPixels(FFontPixels));
    for (const auto& [control, box] : FControls) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FControlFont), FALSE);
        PlaceControl(control, box.Left, box.Top, box.Width, box.Height);
    }
    if (old != nullptr) DeleteObject(old);
    if (OnRescaled) OnRescaled();
    InvalidateRect(FWindow, nullptr, TRUE);
}

RECT TWin32FormScale::ControlRect(int left, int top, int width, int height) const
{
    // The row sits under the strip, all of it at the window's scale. A
    // control is drawn over the window's own painting: one at the window's
    // left edge moves a pixel in, clear of the outline.
    const int x = std::max(ToPixels(left), 1);
    const int y = ToPixels(strip::kHeight + top);
    return {x, y, x + ToPixels(width), y + ToPixels(height)};
}

void TWin32FormScale::AddControl(HWND control, int left, int top, int width, int height)
{
    FControls[control] = {left, top, width, height};
}

void TWin32FormScale::PlaceControl(HWND control, int left, int top, int width, int height)
{
    AddControl(control, left, top, width, height);
    const RECT r = ControlRect(left, top, width, height);
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void TWin32FormScale::FollowDpiChange(WPARAM wParam, LPARAM lParam)
{
    // Any program may send this: a scale Windows never gives, the scale
    // the window has already, or no rectangle, is none of the system's.
    const int dpi = HIWORD(wParam);
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    if (dpi < 1 || dpi > 10 * 96 || dpi == FDpi || suggested == nullptr) return;
    FDpi = dpi;
    Rescale();
    SetWindowPos(FWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tk::win32

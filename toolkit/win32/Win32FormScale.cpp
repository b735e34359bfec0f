#include "Win32FormScale.h"

#include "Win32System.h"
#include "Win32Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

namespace {

// Whether `size` bytes at `address` can be read in this process: asked of the
// memory manager, never by reading, since an address from another process
// may lie anywhere.
bool Readable(const void* address, std::size_t size)
{
    MEMORY_BASIC_INFORMATION region{};
    if (address == nullptr || VirtualQuery(address, &region, sizeof region) == 0) return false;
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (region.State != MEM_COMMIT || (region.Protect & kReadable) == 0 ||
        (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) {
        return false;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const auto end = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    return begin < end && end - begin >= size;
}

// A place the system could give the window: a size no larger than all the
// screens together, and some of it on a screen. In 64 bits, since any
// corners may come.
bool SanePlace(const RECT& r)
{
    const std::int64_t width = std::int64_t{r.right} - r.left;
    const std::int64_t height = std::int64_t{r.bottom} - r.top;
    if (width <= 0 || height <= 0 || width > GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
        height > GetSystemMetrics(SM_CYVIRTUALSCREEN)) {
        return false;
    }
    return MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace

std::optional<TDpiChange> TWin32FormScale::CheckDpiChange(WPARAM wParam, LPARAM lParam) const
{
    // Windows gives one DPI for both axes; the scale the window has already
    // is no change.
    const int dpi = HIWORD(wParam);
    if (LOWORD(wParam) != dpi || dpi < kLowestDpi || dpi > kHighestDpi || dpi == FDpi) return std::nullopt;
    const auto* address = reinterpret_cast<const void*>(lParam);
    TDpiChange change{dpi, {}};
    if (!Readable(address, sizeof change.Suggested)) return std::nullopt;
    std::memcpy(&change.Suggested, address, sizeof change.Suggested);
    if (!SanePlace(change.Suggested)) return std::nullopt;
    return change;
}

void TWin32FormScale::FollowDpiChange(const TDpiChange& change)
{
    FDpi = change.Dpi;
    Rescale();
    const RECT& r = change.Suggested;
    SetWindowPos(FWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tk::win32

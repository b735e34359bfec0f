#pragma once

// A form's scale: the window's DPI, the layout's lengths (at 96 dpi) in the
// window's pixels, the form's font at that scale and the controls placed
// in the row under the strip. A new DPI or font refits every control and
// tells the form, whose strip then draws itself anew.

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "StripLayout.h"

namespace tk::win32 {

// The form's font, `name` `pixels` high: the strip's caption and the
// controls alike are drawn in it.
HFONT CreateFormFont(const std::wstring& name, int pixels);

// The DPIs Windows gives a window: 100 % to 500 %. An icon or a scale
// follows no other.
inline constexpr int kLowestDpi = 96;
inline constexpr int kHighestDpi = 5 * 96;

// A change of scale as WM_DPICHANGED tells it: the new DPI and the place
// and size the system gives the window for it.
struct TDpiChange {
    int Dpi;
    RECT Suggested;
};

class TWin32FormScale {
public:
    explicit TWin32FormScale(HWND window);
    ~TWin32FormScale();
    TWin32FormScale(const TWin32FormScale&) = delete;
    TWin32FormScale& operator=(const TWin32FormScale&) = delete;

    // Lengths of the layout (96 dpi) in the window's pixels, and back.
    [[nodiscard]] int ToPixels(int length) const;
    [[nodiscard]] int FromPixels(int pixels) const;
    [[nodiscard]] int Dpi() const { return FDpi; }

    // The form's font, in code page 932 with its height at 96 dpi.
    void SetFont(const std::string& name, int pixelHeight);
    [[nodiscard]] const std::wstring& FontName() const { return FFontName; }
    [[nodiscard]] int FontPixels() const { return FFontPixels; }
    [[nodiscard]] HFONT ControlFont() const { return FControlFont; }

    // A control placed at a box of the row under the strip, at 96 dpi.
    void PlaceControl(HWND control, int left, int top, int width, int height);
    // Where such a box lies in the window, in pixels.
    [[nodiscard]] RECT ControlRect(int left, int top, int width, int height) const;
    // A control made at such a box already: kept to be refitted.
    void AddControl(HWND control, int left, int top, int width, int height);

    // WM_DPICHANGED's values where they are ones the system gives: any
    // program may send the message, with any DPI and any address. Nothing
    // follows a change before it has passed this check whole.
    [[nodiscard]] std::optional<TDpiChange> CheckDpiChange(WPARAM wParam, LPARAM lParam) const;

    // A checked change: the new scale, and the window at the place and size
    // the system gives for it.
    void FollowDpiChange(const TDpiChange& change);

    // After a new DPI or font, before the window is drawn at it.
    std::function<void()> OnRescaled;

private:
    void Rescale();

    HWND FWindow;
    int FDpi = 96;
    std::wstring FFontName;
    int FFontPixels = 12;
    HFONT FControlFont = nullptr;
    std::map<HWND, TRect> FControls;
};

}  // namespace tk::win32

#pragma once

// The Windows window's own title strip. The native caption gives a 150 px
// window too little room on Windows 10 and 11 (caption buttons, invisible
// borders), so the window has no non-client area at all: its top rows are
// the strip the common rule lays out, drawn here, and its hit test hands the
// caption and the lower edge to the system's own move and resize.

#include <windows.h>

#include <map>
#include <string>

#include "StripLayout.h"

namespace tk::win32 {

class TWin32TitleStrip {
public:
    explicit TWin32TitleStrip(HWND window);
    ~TWin32TitleStrip();
    TWin32TitleStrip(const TWin32TitleStrip&) = delete;
    TWin32TitleStrip& operator=(const TWin32TitleStrip&) = delete;

    // Takes the window's native frame away; the window's messages must
    // reach Handle() by then, since the frame change asks for its size.
    void DropFrame();

    // The window's messages that concern the strip, its frame and its
    // scale; true where the message is answered, with `result`.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Lengths of the layout (96 dpi) in the window's pixels, and back.
    [[nodiscard]] int ToPixels(int length) const;
    [[nodiscard]] int FromPixels(int pixels) const;
    [[nodiscard]] int Dpi() const { return FDpi; }

    // The form's font, in code page 932 with its height at 96 dpi: the
    // strip's caption and the controls use it at the window's scale.
    void SetFont(const std::string& name, int pixelHeight);
    [[nodiscard]] HFONT ControlFont() const { return FControlFont; }

    // A control placed at a box of the row under the strip, at 96 dpi.
    void PlaceControl(HWND control, int left, int top, int width, int height);

    // The caption in code page 932, as the window text is set to it.
    void SetCaption(const std::string& caption);

private:
    void Paint(HDC target);
    void ApplyScale();
    HFONT FontAt(int pixels);
    [[nodiscard]] strip::TGeometry Geometry() const;
    [[nodiscard]] strip::TTitleLayout Layout(HDC dc);
    void SetCloseLook(strip::TCloseBoxLook was);

    HWND FWindow;
    int FDpi = 96;
    std::string FCaption;
    HICON FIcon = nullptr;  // at the strip's icon size
    std::wstring FFontName;
    int FFontPixels = 12;
    HFONT FControlFont = nullptr;
    std::map<int, HFONT> FFonts;  // the caption's, by pixel size
    std::map<HWND, strip::TBox> FControls;
    strip::TCloseBox FCloseBox;
    bool FTracking = false;  // the pointer's leaving is reported
};

// The strip of the form `window`, or null.
TWin32TitleStrip* StripOf(HWND window);

// Places a control of a form at a box of the row under its strip (96 dpi).
void PlaceControl(HWND control, int left, int top, int width, int height);

}  // namespace tk::win32

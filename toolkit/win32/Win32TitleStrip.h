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
#include "StripLook.h"
#include "Win32FormScale.h"

namespace tk::win32 {

class TWin32TitleStrip {
public:
    // The strip of `window`, drawn at the form's `scale`.
    TWin32TitleStrip(HWND window, const TWin32FormScale& scale);
    ~TWin32TitleStrip();
    TWin32TitleStrip(const TWin32TitleStrip&) = delete;
    TWin32TitleStrip& operator=(const TWin32TitleStrip&) = delete;

    // The window's messages that concern the strip and its frame; true
    // where the message is answered, with `result`.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The form's scale or font has changed: the caption's fonts and the
    // icon are made again at the next paint.
    void Rescaled();

    // The caption in code page 932, as the window text is set to it.
    void SetCaption(const std::string& caption);

private:
    void Paint(HDC target);
    HFONT FontAt(int pixels);
    void DropFonts();
    [[nodiscard]] strip::TGeometry Geometry() const;
    [[nodiscard]] strip::TTitleLayout Layout(HDC dc);
    void SetCloseLook(strip::TCloseBoxLook was);
    void RedrawStrip();  // the strip's rows alone, the body left as it is

    HWND FWindow;
    const TWin32FormScale& FScale;
    std::string FCaption;
    HICON FIcon = nullptr;        // at the strip's icon size
    std::map<int, HFONT> FFonts;  // the caption's, by pixel size
    strip::TCloseBox FCloseBox;
    bool FTracking = false;  // the pointer's leaving is reported
};

}  // namespace tk::win32

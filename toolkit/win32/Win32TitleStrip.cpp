/*
 * Answers the window's messages for a title strip that is laid out by the common strip rules and
 * painted here with GDI. Handle updates the close box's state or invalidates an area, and the
 * drawing itself waits for WM_PAINT, where Paint reads the colours, activation and caption afresh.
 * Geometry is worked out anew from the window's size and the scale's DPI, so painting and hit
 * testing agree. Only the fonts and the icon are kept between paints, and Rescaled must be called
 * to drop them when the scale or font changes.
 */
#include "Win32TitleStrip.h"

#include "Win32Icon.h"
#include "Win32System.h"
#include "Win32Text.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tk::win32 {

namespace {

bool HighContrast()
{
    // The call needs cbSize set beforehand; if it fails, high contrast counts as off.
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) != FALSE &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

strip::TColour FromColorRef(COLORREF colour)
{
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

COLORREF ToColorRef(strip::TColour colour) { return RGB(colour.Red, colour.Green, colour.Blue); }

strip::TColour SystemColour(strip::TSystemColour colour)
{
    using enum strip::TSystemColour;
    switch (colour) {
    case ButtonFace: return FromColorRef(GetSysColor(COLOR_BTNFACE));
    case ButtonText: return FromColorRef(GetSysColor(COLOR_BTNTEXT));
    case Highlight: return FromColorRef(GetSysColor(COLOR_HIGHLIGHT));
    case HighlightText: return FromColorRef(GetSysColor(COLOR_HIGHLIGHTTEXT));
    case Window: return FromColorRef(GetSysColor(COLOR_WINDOW));
    case WindowText: return FromColorRef(GetSysColor(COLOR_WINDOWTEXT));
    case ActiveCaption: return FromColorRef(GetSysColor(COLOR_ACTIVECAPTION));
    case CaptionText: return FromColorRef(GetSysColor(COLOR_CAPTIONTEXT));
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn of a new enumerator left out.
    return FromColorRef(GetSysColor(COLOR_BTNFACE));
}

// On newer systems the frame's accent, which the common rule puts on the
// active strip.
std::optional<strip::TColour> Accent()
{
    if (COLORREF accent = 0; ColorizationColor(accent)) return FromColorRef(accent);
    return std::nullopt;
}

RECT ToRect(const TRect& box) { return {box.Left, box.Top, box.Right(), box.Bottom()}; }

}  // namespace

// The scale is held by reference and must outlive the strip: TForm::Impl declares Scale before
// Strip, so the strip is destroyed first.
TWin32TitleStrip::TWin32TitleStrip(HWND window, const TWin32FormScale& scale) : FWindow(window), FScale(scale)
{
}

TWin32TitleStrip::~TWin32TitleStrip()
{
    DropFonts();
    if (FIcon != nullptr) DestroyIcon(FIcon);
}

strip::TGeometry TWin32TitleStrip::Geometry() const
{
    // With no non-client area the outer width is also the client width, so the result serves
    // painting and hit tests alike.
    RECT r{};
    GetWindowRect(FWindow, &r);
    return strip::Geometry(static_cast<int>(r.right - r.left), FScale.Dpi());
}

HFONT TWin32TitleStrip::FontAt(int pixels)
{
    // The strip owns the fonts it keeps here, so callers select them out of their DC again and
    // never delete them.
    const auto found = FFonts.find(pixels);
    if (found != FFonts.end()) return found->second;
    HFONT font = CreateFormFont(FScale.FontName(), pixels);
    FFonts[pixels] = font;
    return font;
}

void TWin32TitleStrip::DropFonts()
{
    for (const auto& [pixels, font] : FFonts) DeleteObject(font);
    FFonts.clear();
}

void TWin32TitleStrip::Rescaled()
{
    // The fonts are keyed by pixel size alone, so a changed font name would go unnoticed if they
    // were kept.
    DropFonts();
    if (FIcon != nullptr) DestroyIcon(FIcon);
    // Null makes the next Paint load the icon at the new size, and keeps the destructor from
    // destroying the old handle twice.
    FIcon = nullptr;
}

void TWin32TitleStrip::RedrawStrip()
{
    const strip::TGeometry geometry = Geometry();
    const RECT area{0, 0, geometry.CloseBox.Right(), geometry.Height};
    // FALSE skips erasing the background, as Paint covers these rows completely.
    InvalidateRect(FWindow, &area, FALSE);
}

void TWin32TitleStrip::SetCaption(const std::string& caption)
{
    FCaption = caption;
    RedrawStrip();
}

strip::TTitleLayout TWin32TitleStrip::Layout(HDC dc)
{
    const int pixels = FScale.ToPixels(FScale.FontPixels());
    // Measures in the same font and UTF-16 form that Paint draws with, so that the layout's widths
    // hold for the drawn text.
    return strip::LayOutTitle(Geometry(), pixels, FCaption, [this, dc](std::string_view text, int size) {
        const std::wstring wide = FromCp932(text);
        HGDIOBJ old = SelectObject(dc, FontAt(size));
        SIZE extent{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
        SelectObject(dc, old);
        return static_cast<int>(extent.cx);
    });
}

void TWin32TitleStrip::Paint(HDC target)
{
    const strip::TGeometry geometry = Geometry();
    const int width = geometry.CloseBox.Right();
    // Drawn aside and copied at once: no flicker while the caption changes.
    HDC dc = CreateCompatibleDC(target);
    // Made from target, not from dc: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, geometry.Height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    const strip::TTitleLayout layout = Layout(dc);
    const bool highContrast = HighContrast();
    // In high contrast the accent is left out, so the scheme rests on the system colours alone.
    const strip::TScheme scheme =
        strip::SchemeOfSystem(SystemColour, highContrast, highContrast ? std::nullopt : Accent());
    const strip::TLook look =
        strip::Look(scheme, GetActiveWindow() == FWindow, FCloseBox.Look(), strip::kWindowsCloseBoxStyle);
    const RECT whole{0, 0, width, geometry.Height};
    HBRUSH back = CreateSolidBrush(ToColorRef(look.Back));
    FillRect(dc, &whole, back);
    DeleteObject(back);

    if (!layout.Icon.Empty()) {
        if (FIcon == nullptr) {
            // The icon is square: its box's width is its size.
            FIcon = LoadApplicationIcon(layout.Icon.Width);
        }
        // If loading failed the strip is drawn without its icon, and the next paint tries again.
        if (FIcon != nullptr) {
            DrawIconEx(dc, layout.Icon.Left, layout.Icon.Top, FIcon, layout.Icon.Width, layout.Icon.Height, 0,
                       nullptr, DI_NORMAL);
        }
    }

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(look.Text));
    HGDIOBJ oldFont = SelectObject(dc, FontAt(layout.Pixels));
    RECT caption = ToRect(layout.Caption);
    std::wstring text = FromCp932(layout.Text);
    // DT_NOPREFIX keeps an "&" in the caption as a character instead of underlining the one after
    // it.
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &caption,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, oldFont);

    if (look.CloseBack != look.Back) {
        HBRUSH closeBack = CreateSolidBrush(ToColorRef(look.CloseBack));
        const RECT box = ToRect(layout.CloseBox);
        FillRect(dc, &box, closeBack);
        DeleteObject(closeBack);
    }
    // Half of three scaled units, at least one pixel: 3 pixels give 1, 6 give 3, and 1 would give
    // 0 but is raised to 1.
    HPEN pen = CreatePen(PS_SOLID, std::max(1, FScale.ToPixels(3) / 2), ToColorRef(look.Cross));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const TRect& cross = layout.Cross;
    MoveToEx(dc, cross.Left, cross.Top, nullptr);
    // LineTo leaves out its end point, so both ends lie one step beyond the box. For Left 100,
    // Right() 110, Top 5 and Bottom() 15, the strokes run from 100,5 to 109,14 and from 109,5 to
    // 100,14.
    LineTo(dc, cross.Right(), cross.Bottom());
    MoveToEx(dc, cross.Right() - 1, cross.Top, nullptr);
    LineTo(dc, cross.Left - 1, cross.Bottom());
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    BitBlt(target, 0, 0, width, geometry.Height, dc, 0, 0, SRCCOPY);
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);

    // The outline around the whole window, strip and body alike.
    RECT window{};
    GetClientRect(FWindow, &window);
    HBRUSH edge = CreateSolidBrush(ToColorRef(look.Edge));
    // Drawn straight to the target after the copy, which would otherwise cover the outline's top
    // rows.
    FrameRect(target, &window, edge);
    DeleteObject(edge);
}

void TWin32TitleStrip::SetCloseLook(strip::TCloseBoxLook was)
{
    // Callers take `was` before they change the box's state; a pointer moving within one look thus
    // causes no repaint.
    if (FCloseBox.Look() == was) return;
    const RECT box = ToRect(Geometry().CloseBox);
    InvalidateRect(FWindow, &box, FALSE);
}

// Where this returns false, `result` is untouched and the message is left for further handling,
// even if the strip has acted on it.
bool TWin32TitleStrip::Handle(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    // Takes client coordinates, which here equal window coordinates. The casts to short keep the
    // sign while the mouse is captured: a low word of 0xFFFB is 5 pixels left of the window, not
    // 65531 to its right.
    const auto pointIn = [this](LPARAM point) {
        const strip::TGeometry geometry = Geometry();
        RECT r{};
        GetWindowRect(FWindow, &r);
        return strip::HitTest(geometry, static_cast<int>(r.bottom - r.top), static_cast<short>(LOWORD(point)),
                              static_cast<short>(HIWORD(point))) == strip::TPart::CloseBox;
    };
    const strip::TCloseBoxLook was = FCloseBox.Look();
    switch (message) {
    case WM_NCCALCSIZE:
        // No non-client area: the client area is the whole window, so its
        // outer size is the layout's whatever the system's metrics.
        result = 0;
        return true;
    case WM_NCHITTEST: {
        RECT r{};
        GetWindowRect(FWindow, &r);
        // This message carries screen coordinates, negative on a monitor left of the primary one:
        // 0xFF38 is -200, and with r.left at -300 x becomes 100.
        const int x = static_cast<short>(LOWORD(lParam)) - r.left;
        const int y = static_cast<short>(HIWORD(lParam)) - r.top;
        switch (strip::HitTest(Geometry(), static_cast<int>(r.bottom - r.top), x, y)) {
        case strip::TPart::Caption: result = HTCAPTION; break;
        case strip::TPart::LowerEdge: result = HTBOTTOM; break;
        // The close box is the window's own button: a system one would be
        // drawn into the window by Wine.
        case strip::TPart::CloseBox:
        // HTCLIENT makes clicks on the box arrive as the client mouse messages handled below.
        case strip::TPart::Controls: result = HTCLIENT; break;
        }
        return true;
    }
    case WM_NCACTIVATE: {
        // The strip shows the change; nothing of the system's is drawn.
        RedrawStrip();
        // For a window being deactivated, FALSE would refuse the change.
        result = TRUE;
        return true;
    }
    case WM_MENUSELECT:
    case WM_EXITMENULOOP: {
        // Wine draws the window menu's icon where a caption would be, with
        // no regard for the frame the window has, as the menu opens, moves
        // and closes: the strip is drawn again over it.
        RedrawStrip();
        return false;
    }
    case WM_NCPAINT:
        // No frame to paint: the client area is the whole window.
        result = 0;
        return true;
    case WM_SIZE:
        // The outline runs along the new edges, not the old ones.
        InvalidateRect(FWindow, nullptr, TRUE);
        return false;
    case 0x031E:  // WM_DWMCOMPOSITIONCHANGED: the frame's extension is lost
        UseSystemShadow(FWindow);
        return false;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(FWindow, &paint);
        Paint(dc);
        EndPaint(FWindow, &paint);
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN:
        // The capture brings the button's release here even if the pointer has left the window by
        // then.
        if (FCloseBox.Press(pointIn(lParam))) SetCapture(FWindow);
        SetCloseLook(was);
        result = 0;
        return true;
    case WM_MOUSEMOVE:
        FCloseBox.Move(pointIn(lParam));
        // One request reports one leaving, so WM_MOUSELEAVE clears the flag and the next move asks
        // again; a failed request is also repeated at the next move.
        if (!FTracking) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = FWindow;
            FTracking = TrackMouseEvent(&track) != FALSE;
        }
        SetCloseLook(was);
        result = 0;
        return true;
    case WM_MOUSELEAVE:
        FTracking = false;
        FCloseBox.Leave();
        SetCloseLook(was);
        result = 0;
        return true;
    case WM_LBUTTONUP: {
        // Both answers are taken before ReleaseCapture, which sends WM_CAPTURECHANGED to this
        // window before it returns; the handler below then cancels the box's press.
        const bool armed = FCloseBox.Armed();
        const bool close = FCloseBox.Release(pointIn(lParam));
        if (armed) ReleaseCapture();
        SetCloseLook(was);
        // The window's close message runs the close sequence.
        if (close) PostMessageW(FWindow, WM_CLOSE, 0, 0);
        result = 0;
        return true;
    }
    case WM_CAPTURECHANGED:
        // lParam names the window gaining the capture, null if none does; a press interrupted that
        // way must not close the window later.
        if (reinterpret_cast<HWND>(lParam) != FWindow) FCloseBox.Cancel();
        SetCloseLook(was);
        return false;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
    case 0x0320:  // WM_DWMCOLORIZATIONCOLORCHANGED
        // The whole window, since the outline's colour comes from the same look as the strip's;
        // Paint reads the colours anew, so nothing else needs resetting.
        InvalidateRect(FWindow, nullptr, TRUE);
        return false;
    default: return false;
    }
}

}  // namespace tk::win32

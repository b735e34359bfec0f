/*
 * Works out the title strip's colours and follows the mouse on its close box. A scheme is read
 * through the caller's function, from the palette or the system, and Look turns it into the
 * colours for one state of the window; TCloseBox::Look supplies the close box's part of that
 * state. An Exact scheme is used unmixed, except for the shades of a hovered or pressed close box.
 */
#include "StripLook.h"

namespace tk::strip {

// 0 percent gives `from`, 100 gives `to`. The division truncates toward zero, so direction
// matters: halfway from 200 to 101 is 151, from 101 to 200 it is 150.
TColour Mix(TColour from, TColour to, int percent)
{
    const auto channel = [percent](int a, int b) { return a + (b - a) * percent / 100; };
    return {channel(from.Red, to.Red), channel(from.Green, to.Green), channel(from.Blue, to.Blue)};
}

// The weights add up to 1000, which keeps luma within 0 to 255. Pure red gives 76 and white text,
// pure green 149 and black text.
TColour TextOn(TColour back)
{
    const int luma = (back.Red * 299 + back.Green * 587 + back.Blue * 114) / 1000;
    return luma < 140 ? TColour{255, 255, 255} : TColour{0, 0, 0};
}

namespace {

// The scheme's colours, each read from where `from` says it comes from.
template <class TSource, class TRead>
TScheme ReadScheme(const TSource& from, const TRead& colourOf)
{
    TScheme scheme;
    scheme.ActiveBack = colourOf(from.ActiveBack);
    scheme.ActiveText = colourOf(from.ActiveText);
    scheme.InactiveBack = colourOf(from.InactiveBack);
    scheme.InactiveText = colourOf(from.InactiveText);
    scheme.Body = colourOf(from.Body);
    scheme.BodyText = colourOf(from.BodyText);
    return scheme;
}

}  // namespace

TScheme SchemeOfPalette(const TPaletteRead& colourOf) { return ReadScheme(kPaletteScheme, colourOf); }

TScheme SchemeOfSystem(const TSystemRead& colourOf, bool highContrast, std::optional<TColour> accent)
{
    TScheme scheme = ReadScheme(highContrast ? kHighContrastScheme : kSystemScheme, colourOf);
    scheme.Exact = highContrast;
    if (!highContrast && accent) {
        scheme.ActiveBack = *accent;
        // The scheme's own text colour belongs to the back just replaced, so one is chosen anew
        // for the accent.
        scheme.ActiveText = TextOn(*accent);
    }
    return scheme;
}

TLook Look(const TScheme& scheme, bool active, TCloseBoxLook closeBox, TCloseBoxStyle style)
{
    TLook look;
    if (active) {
        look.Back = scheme.ActiveBack;
        look.Text = scheme.ActiveText;
    } else {
        // Set before the back, which is mixed toward it.
        look.Text = scheme.InactiveText;
        look.Back = scheme.Exact ? scheme.InactiveBack : Mix(scheme.InactiveBack, look.Text, kInactiveShade);
    }
    look.CloseBack = look.Back;
    look.Cross = look.Text;
    // High contrast keeps to the user's colours: no red of the system's own.
    if (style == TCloseBoxStyle::Red && !scheme.Exact) {
        if (closeBox == TCloseBoxLook::Hovered) look.CloseBack = kCloseRedHover;
        if (closeBox == TCloseBoxLook::Pressed) look.CloseBack = kCloseRedPressed;
        if (closeBox != TCloseBoxLook::Idle) look.Cross = kCloseRedCross;
    } else {
        // Also reached by the red style under an Exact scheme; the shade starts from the back
        // chosen above, active or inactive.
        if (closeBox == TCloseBoxLook::Hovered) look.CloseBack = Mix(look.Back, look.Text, kCloseHoverShade);
        if (closeBox == TCloseBoxLook::Pressed)
            look.CloseBack = Mix(look.Back, look.Text, kClosePressedShade);
    }
    look.Edge = scheme.Exact ? scheme.BodyText : Mix(scheme.Body, scheme.BodyText, kEdgeShade);
    return look;
}

TCloseBoxLook TCloseBox::Look() const
{
    // Pressed only while a release would close: moved off, it shows that
    // letting go there does nothing; moved back, pressed again.
    if (FPressed) return FHovered ? TCloseBoxLook::Pressed : TCloseBoxLook::Idle;
    return FHovered ? TCloseBoxLook::Hovered : TCloseBoxLook::Idle;
}

bool TCloseBox::Press(bool inBox)
{
    FHovered = inBox;
    FPressed = inBox;
    return inBox;
}

void TCloseBox::Move(bool inBox) { FHovered = inBox; }

bool TCloseBox::Release(bool inBox)
{
    // Needs both the press and the release in the box, and must be read before FPressed is
    // cleared.
    const bool close = FPressed && inBox;
    FPressed = false;
    FHovered = inBox;
    return close;
}

// The press is kept, so coming back with the button still down shows the box pressed again.
void TCloseBox::Leave() { FHovered = false; }

// Forgets the press as well, so a release that follows does not close.
void TCloseBox::Cancel()
{
    FHovered = false;
    FPressed = false;
}

}  // namespace tk::strip

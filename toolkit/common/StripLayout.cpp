/*
 * Works out where the parts of a title strip lie, what a point hits and which colours apply, as
 * plain values without drawing. Geometry scales the boxes for a width and dpi, and LayOutTitle and
 * HitTest both start from its result; text widths come from the caller's measure. A scheme read
 * from a palette or the system goes into Look with the close box's state, which TCloseBox keeps
 * between mouse events.
 */
#include "StripLayout.h"

#include <algorithm>
#include <cstddef>

#include "Cp932Text.h"

namespace tk::strip {

namespace {

constexpr char kEllipsis[] = "\x81\x63";  // "…" in code page 932

}  // namespace

// Lengths are scaled first and positions derived from the scaled values, so that neighbouring
// boxes meet exactly. In a very narrow window the caption widths can become negative.
TGeometry Geometry(int width, int dpi)
{
    const auto at = [dpi](int length) { return Scaled(length, dpi); };
    TGeometry g;
    g.Height = at(kHeight);
    g.EdgeHeight = at(kEdgeHeight);
    g.SmallestPixels = at(kSmallestPixels);
    const int closeWidth = at(kCloseWidth);
    g.CloseBox = {width - closeWidth, 0, closeWidth, g.Height};
    const int cross = at(kCrossSize);
    g.Cross = {g.CloseBox.Left + (closeWidth - cross) / 2, (g.Height - cross) / 2, cross, cross};
    const int iconSize = at(kIconSize);
    g.Icon = {at(kMargin), (g.Height - iconSize) / 2, iconSize, iconSize};
    const int right = g.CloseBox.Left - at(kMargin);
    const int besideIcon = g.Icon.Right() + at(kIconGap);
    g.CaptionBesideIcon = {besideIcon, 0, right - besideIcon, g.Height};
    g.CaptionAlone = {at(kMargin), 0, right - at(kMargin), g.Height};
    return g;
}

TTitleLayout LayOutTitle(const TGeometry& geometry, int pixels, const std::string& caption,
                         const TMeasure& measure)
{
    TTitleLayout layout;
    layout.CloseBox = geometry.CloseBox;
    layout.Cross = geometry.Cross;
    layout.Pixels = pixels;
    const int room = geometry.CaptionAlone.Width;

    // No character is narrower than a pixel, so no more characters than the
    // room has pixels can show; at most two bytes each, this holds them all.
    const std::string shown = LeadingCharacters(caption, 2 * static_cast<std::size_t>(std::max(room, 0)));
    // Equal sizes mean that nothing was cut; a caption already shortened here cannot fit whole, so
    // the attempts to show it whole are skipped.
    if (shown.size() == caption.size()) {
        const int width = measure(shown, pixels);
        if (width <= geometry.CaptionBesideIcon.Width) {
            layout.Icon = geometry.Icon;
            layout.Caption = geometry.CaptionBesideIcon;
            layout.Text = shown;
            return layout;
        }
        // The caption is the display: the icon makes room for it first.
        layout.Caption = geometry.CaptionAlone;
        layout.Text = shown;
        if (width <= room) return layout;
        // Tries one pixel less each time, down to the smallest size inclusive: from 16 with a
        // smallest of 12 it measures 15, 14, 13 and 12.
        for (layout.Pixels = pixels - 1; layout.Pixels >= geometry.SmallestPixels; --layout.Pixels) {
            if (measure(shown, layout.Pixels) <= room) return layout;
        }
    }
    // Still too long: the beginning, with the departure time, is what
    // matters. The longest beginning that fits with "…", found by halving.
    layout.Caption = geometry.CaptionAlone;
    // The loop above may have left Pixels one below the smallest size, so it is set again; min
    // keeps a smaller requested size from growing.
    layout.Pixels = std::min(pixels, geometry.SmallestPixels);
    layout.Cut = true;
    std::size_t fits = 0;
    // One past the full length, so that the whole text with the ellipsis can be tried too. The
    // halving keeps fits as the answer so far and tooLong as a length that failed or lies past the
    // end. Zero is never measured: with no room at all, the ellipsis stands alone.
    std::size_t tooLong = shown.size() + 1;
    while (tooLong - fits > 1) {
        const std::size_t middle = fits + (tooLong - fits) / 2;
        // A middle inside a double-byte character is rounded down to the character's start by
        // LeadingCharacters.
        if (measure(LeadingCharacters(shown, middle) + kEllipsis, layout.Pixels) <= room) {
            fits = middle;
        } else {
            tooLong = middle;
        }
    }
    layout.Text = LeadingCharacters(shown, fits) + kEllipsis;
    return layout;
}

TPart HitTest(const TGeometry& geometry, int windowHeight, int x, int y)
{
    // Tested first, so that the resizing edge wins where a low window makes it overlap the strip.
    if (y >= windowHeight - geometry.EdgeHeight && y < windowHeight) return TPart::LowerEdge;
    if (y >= geometry.Height || y < 0) return TPart::Controls;
    return geometry.CloseBox.Contains(x, y) ? TPart::CloseBox : TPart::Caption;
}

TColour Mix(TColour from, TColour to, int percent)
{
    // 0 percent gives a and 100 gives b; in between, 200 towards 100 at 15 percent gives 185.
    const auto channel = [percent](int a, int b) { return a + (b - a) * percent / 100; };
    return {channel(from.Red, to.Red), channel(from.Green, to.Green), channel(from.Blue, to.Blue)};
}

TColour TextOn(TColour back)
{
    // The weights add up to 1000, so luma stays within 0 to 255: pure red gives 76 and takes white
    // text, pure green gives 149 and takes black.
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
    // An accent replaces only the active background, so its text colour is chosen anew to stay
    // readable on it. High contrast ignores the accent.
    if (!highContrast && accent) {
        scheme.ActiveBack = *accent;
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
        // Set before the background, which is mixed towards this text colour unless the scheme is
        // exact.
        look.Text = scheme.InactiveText;
        look.Back = scheme.Exact ? scheme.InactiveBack : Mix(scheme.InactiveBack, look.Text, kInactiveShade);
    }
    // The idle close box keeps these two and so blends into the strip; the states below override
    // them.
    look.CloseBack = look.Back;
    look.Cross = look.Text;
    // High contrast keeps to the user's colours: no red of the system's own.
    if (style == TCloseBoxStyle::Red && !scheme.Exact) {
        if (closeBox == TCloseBoxLook::Hovered) look.CloseBack = kCloseRedHover;
        if (closeBox == TCloseBoxLook::Pressed) look.CloseBack = kCloseRedPressed;
        if (closeBox != TCloseBoxLook::Idle) look.Cross = kCloseRedCross;
    } else {
        if (closeBox == TCloseBoxLook::Hovered) look.CloseBack = Mix(look.Back, look.Text, kCloseHoverShade);
        if (closeBox == TCloseBoxLook::Pressed)
            look.CloseBack = Mix(look.Back, look.Text, kClosePressedShade);
    }
    look.Edge = scheme.Exact ? scheme.BodyText : Mix(scheme.Body, scheme.BodyText, kEdgeShade);
    return look;
}

TCloseBoxLook TCloseBox::Look() const
{
    if (FPressed) return TCloseBoxLook::Pressed;
    return FHovered ? TCloseBoxLook::Hovered : TCloseBoxLook::Idle;
}

// A press outside the box also clears an earlier one, so a later release cannot close.
bool TCloseBox::Press(bool inBox)
{
    FHovered = inBox;
    FPressed = inBox;
    return inBox;
}

// Leaves FPressed alone: a press dragged out of the box and back still closes on release.
void TCloseBox::Move(bool inBox) { FHovered = inBox; }

bool TCloseBox::Release(bool inBox)
{
    // Read before the press is cleared; closing takes both a press and a release in the box.
    const bool close = FPressed && inBox;
    FPressed = false;
    FHovered = inBox;
    return close;
}

void TCloseBox::Leave() { FHovered = false; }

// Unlike Leave, this drops the press too, so the next Release returns false.
void TCloseBox::Cancel()
{
    FHovered = false;
    FPressed = false;
}

}  // namespace tk::strip

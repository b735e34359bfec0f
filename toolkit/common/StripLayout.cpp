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

}  // namespace tk::strip

#pragma once

// The window's own title strip, as every backend draws it: the program's
// icon, the caption and a close box in the top rows of the window, with a
// grip along its lower edge. The rule lives here once; a backend measures
// text, paints the layout, and hands the parts the hit test names to the
// window system's own move and resize. Its colours and the close box's
// states are StripLook.h's.

#include <functional>
#include <string>
#include <string_view>

#include "Rect.h"

namespace tk::strip {

// The layout at 96 dpi, in pixels. Every pixel the parts leave goes to the
// caption: at 150 px, the longest title of a day needs 117 of them.
inline constexpr int kHeight = 27;  // the folded window is the strip alone
inline constexpr int kMargin = 2;   // before the icon, and before the close box
inline constexpr int kIconSize = 16;
inline constexpr int kIconGap = 3;  // between the icon and the caption
inline constexpr int kCloseWidth = 15;
inline constexpr int kCrossSize = 7;   // the close box's cross
inline constexpr int kEdgeHeight = 4;  // the grip along the window's lower edge
// The caption's font steps down to this size before the caption is cut.
inline constexpr int kSmallestPixels = 10;

// However low a form asks to be, its window is never lower than its strip.
constexpr int LowestHeight(int minHeight) { return minHeight > kHeight ? minHeight : kHeight; }

// A length of the layout at `dpi`, rounded halves up, as Qt rounds device pixels.
constexpr int Scaled(int length, int dpi) { return (length * dpi + 48) / 96; }

// The parts of a strip `width` pixels wide at `dpi`, whatever its caption.
struct TGeometry {
    int Height = 0;      // of the strip
    int EdgeHeight = 0;  // of the lower-edge grip
    int SmallestPixels = 0;
    TRect Icon;
    TRect CaptionBesideIcon;
    TRect CaptionAlone;  // where the icon gives way
    TRect CloseBox;      // the strip's whole height, for an easy hit
    TRect Cross;
};
TGeometry Geometry(int width, int dpi);

// The width `text` (whole characters of code page 932) takes drawn from the
// left of its room in the window's font `pixels` high.
using TMeasure = std::function<int(std::string_view text, int pixels)>;

// Where the parts go for one caption, and how it is drawn.
struct TTitleLayout {
    TRect Icon;  // empty where the caption needs the room
    TRect Caption;
    TRect CloseBox;
    TRect Cross;
    int Pixels = 0;    // the window's font size, or a pixel or a few smaller
    std::string Text;  // code page 932: the caption whole, or its beginning and "…"
    bool Cut = false;
};

// The rule for a caption: the window's font, `pixels` high, with the icon;
// without the icon where the caption needs its room; then the font a pixel
// at a time down to the smallest size; then, at that size, as much of the
// beginning as fits followed by "…", cut between characters. Only a
// bounded beginning of the caption is ever measured, so the cost is the
// same for a caption of any length.
TTitleLayout LayOutTitle(const TGeometry& geometry, int pixels, const std::string& caption,
                         const TMeasure& measure);

enum class TPart { Caption, CloseBox, LowerEdge, Controls };

// The part of a window `windowHeight` high under the point (x, y) of the
// window: the lower edge runs the whole width, over the strip where the
// window is folded.
TPart HitTest(const TGeometry& geometry, int windowHeight, int x, int y);

}  // namespace tk::strip

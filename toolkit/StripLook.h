#pragma once

// The title strip's look, as every backend paints it: its colours from the
// desktop's, by role, in shades worked out once here, and the close box's
// states as the pointer presses it. Where the parts go is StripLayout.h's.

#include <functional>
#include <optional>

namespace tk::strip {

// The close box under the pointer (TCloseBox below keeps it).
enum class TCloseBoxLook { Idle, Hovered, Pressed };

struct TColour {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    bool operator==(const TColour&) const = default;
};

// `from` moved `percent` of the way to `to`, channel by channel.
TColour Mix(TColour from, TColour to, int percent);

// Black or white, whichever reads on `back`.
TColour TextOn(TColour back);

// The desktop's colours the window is drawn in, as a backend reads them.
struct TScheme {
    TColour ActiveBack;  // a title bar's, or the selection's
    TColour ActiveText;
    TColour InactiveBack;  // a button's face
    TColour InactiveText;
    TColour Body;  // the window's background, under the controls
    TColour BodyText;
    // High contrast: every colour exactly as the user chose it.
    bool Exact = false;
};

// A colour of a desktop's palette, as toolkits with palettes name them
// (Qt's does): a role in the active or the inactive window's group.
enum class TPaletteGroup { Active, Inactive };
enum class TPaletteRole { Highlight, HighlightedText, Button, Window, WindowText };
struct TPaletteColour {
    TPaletteGroup Group = TPaletteGroup::Active;
    TPaletteRole Role = TPaletteRole::Window;
    bool operator==(const TPaletteColour&) const = default;
};

// Where each colour of the scheme comes from in such a palette. Active: the
// desktop's highlight, as title bars have it. Inactive: the window's button
// face and its text, which Look() shades. The body: the window's own.
struct TPaletteScheme {
    TPaletteColour ActiveBack;
    TPaletteColour ActiveText;
    TPaletteColour InactiveBack;
    TPaletteColour InactiveText;
    TPaletteColour Body;
    TPaletteColour BodyText;
};
inline constexpr TPaletteScheme kPaletteScheme{
    {TPaletteGroup::Active, TPaletteRole::Highlight}, {TPaletteGroup::Active, TPaletteRole::HighlightedText},
    {TPaletteGroup::Inactive, TPaletteRole::Button},  {TPaletteGroup::Inactive, TPaletteRole::WindowText},
    {TPaletteGroup::Active, TPaletteRole::Window},    {TPaletteGroup::Active, TPaletteRole::WindowText}};

// The scheme read from a palette by `colourOf`, a backend's conversion.
using TPaletteRead = std::function<TColour(TPaletteColour)>;
TScheme SchemeOfPalette(const TPaletteRead& colourOf);

// A colour of a system that names its colours by what they colour, as
// Windows does.
enum class TSystemColour {
    ButtonFace,
    ButtonText,
    Highlight,
    HighlightText,
    Window,
    WindowText,
    ActiveCaption,
    CaptionText
};
struct TSystemScheme {
    TSystemColour ActiveBack;
    TSystemColour ActiveText;
    TSystemColour InactiveBack;
    TSystemColour InactiveText;
    TSystemColour Body;
    TSystemColour BodyText;
};
// Active: the caption's colours. Inactive: the button face and its text,
// which Look() shades. The body: the button face, a dialog's background.
inline constexpr TSystemScheme kSystemScheme{TSystemColour::ActiveCaption, TSystemColour::CaptionText,
                                             TSystemColour::ButtonFace,    TSystemColour::ButtonText,
                                             TSystemColour::ButtonFace,    TSystemColour::ButtonText};
// High contrast: the theme's own pairs of the selection and the window.
inline constexpr TSystemScheme kHighContrastScheme{TSystemColour::Highlight,  TSystemColour::HighlightText,
                                                   TSystemColour::Window,     TSystemColour::WindowText,
                                                   TSystemColour::ButtonFace, TSystemColour::ButtonText};

// The scheme read from the system's colours by `colourOf`, a backend's
// conversion. In high contrast every colour is exact; otherwise the frame's
// accent, where the system has one, is the active strip's, under the text
// that reads on it.
using TSystemRead = std::function<TColour(TSystemColour)>;
TScheme SchemeOfSystem(const TSystemRead& colourOf, bool highContrast, std::optional<TColour> accent);

// How the close box answers the pointer: in shades of the strip's text, as
// the desktop's colours go; or red, as Windows 10 and 11 draw a close button.
enum class TCloseBoxStyle { Shaded, Red };
// Each system's own convention: Windows' red there, the desktop's colours
// throughout elsewhere.
inline constexpr TCloseBoxStyle kWindowsCloseBoxStyle = TCloseBoxStyle::Red;
inline constexpr TCloseBoxStyle kDesktopCloseBoxStyle = TCloseBoxStyle::Shaded;

// The inactive strip, which is how the countdown mostly sits on top: the
// button face a shade towards its text, which stays at full contrast.
inline constexpr int kInactiveShade = 15;
inline constexpr int kCloseHoverShade = 20;
inline constexpr int kClosePressedShade = 35;
// The outline of the window: the body well towards its text, so that it
// shows against a white window behind as against a black desktop.
inline constexpr int kEdgeShade = 45;
inline constexpr TColour kCloseRedHover{232, 17, 35};      // #E81123
inline constexpr TColour kCloseRedPressed{241, 112, 122};  // #F1707A
inline constexpr TColour kCloseRedCross{255, 255, 255};

// Everything a backend paints, in the colours to paint it.
struct TLook {
    TColour Back;  // the strip
    TColour Text;  // the caption
    TColour CloseBack;
    TColour Cross;
    TColour Edge;  // one pixel around the whole window
};
TLook Look(const TScheme& scheme, bool active, TCloseBoxLook closeBox, TCloseBoxStyle style);

// The close box as a button: a press in it arms it, and a release in it
// closes the window; a release elsewhere does nothing. Armed, it looks
// pressed only while the pointer is over it, as a system's buttons do.
class TCloseBox {
public:
    [[nodiscard]] TCloseBoxLook Look() const;
    [[nodiscard]] bool Armed() const { return FPressed; }
    // The left button went down; true where it arms the box.
    bool Press(bool inBox);
    void Move(bool inBox);
    // The left button came up; true where the click closes the window.
    bool Release(bool inBox);
    // The pointer left the window, or the press ended elsewhere.
    void Leave();
    void Cancel();

private:
    bool FHovered = false;
    bool FPressed = false;
};

}  // namespace tk::strip

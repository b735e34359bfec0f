// The window's colours as every backend paints them: the strip in either
// state, the close box under the pointer in either style, and the outline
// around the window, from a light, a dark and a high-contrast scheme; the
// palette roles a scheme is read from, and each system's close box; the
// close box's states under the pointer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "StripLook.h"

namespace {

using tk::strip::TCloseBoxLook;
using tk::strip::TCloseBoxStyle;
using tk::strip::TColour;
using tk::strip::TPaletteColour;
using tk::strip::TPaletteGroup;
using tk::strip::TPaletteRole;
using tk::strip::TScheme;

// Windows' classic colours, as Wine has them.
const TScheme kLight{{0, 0, 128}, {255, 255, 255}, {240, 240, 240}, {0, 0, 0}, {245, 245, 245}, {0, 0, 0}};
const TScheme kDark{{30, 60, 110},   {255, 255, 255}, {50, 50, 50},
                    {230, 230, 230}, {0, 0, 0},       {255, 255, 255}};
const TScheme kHighContrast{{0, 255, 255}, {0, 0, 0},       {0, 0, 0}, {255, 255, 0},
                            {0, 0, 0},     {255, 255, 255}, true};

// Scheme points at one of the constants above, so those must outlive the table. Back and Text are
// the strip's colours, CloseBack and Cross those of the close box drawn on it.
struct LookCase {
    const char* Name;
    const TScheme* Scheme;
    bool Active;
    TCloseBoxLook CloseBox;
    TCloseBoxStyle Style;
    TColour Back;
    TColour Text;
    TColour CloseBack;
    TColour Cross;
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LookCase. Without it a failing row is printed as raw bytes, pointers included.
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.Name; }

// The expected values follow integer division that drops the fraction of the change, not of the
// result. Inactive light back: 240 + (0 - 240) * 15 / 100 = 204. Hovered: 204 - 40.8 becomes 204 -
// 40 = 164, where rounding the result would give 163. Dark pressed red channel: 30 + 225 * 35 /
// 100 = 30 + 78 = 108.
const LookCase kLookCases[] = {
    // Inactive: the button face 15 % towards its text.
    {"LightInactive",
     &kLight,
     false,
     TCloseBoxLook::Idle,
     TCloseBoxStyle::Shaded,
     {204, 204, 204},
     {0, 0, 0},
     {204, 204, 204},
     {0, 0, 0}},
    {"LightActive",
     &kLight,
     true,
     TCloseBoxLook::Idle,
     TCloseBoxStyle::Red,
     {0, 0, 128},
     {255, 255, 255},
     {0, 0, 128},
     {255, 255, 255}},
    // Shaded: 20 % and 35 % of the way from the strip to its text.
    {"LightHoveredShaded",
     &kLight,
     false,
     TCloseBoxLook::Hovered,
     TCloseBoxStyle::Shaded,
     {204, 204, 204},
     {0, 0, 0},
     {164, 164, 164},
     {0, 0, 0}},
    {"LightPressedShaded",
     &kLight,
     false,
     TCloseBoxLook::Pressed,
     TCloseBoxStyle::Shaded,
     {204, 204, 204},
     {0, 0, 0},
     {133, 133, 133},
     {0, 0, 0}},
    {"DarkInactive",
     &kDark,
     false,
     TCloseBoxLook::Idle,
     TCloseBoxStyle::Shaded,
     {77, 77, 77},
     {230, 230, 230},
     {77, 77, 77},
     {230, 230, 230}},
    {"DarkPressedShaded",
     &kDark,
     true,
     TCloseBoxLook::Pressed,
     TCloseBoxStyle::Shaded,
     {30, 60, 110},
     {255, 255, 255},
     {108, 128, 160},
     {255, 255, 255}},
    // Red, as Windows draws a close button, with a white cross, whatever the strip.
    {"LightHoveredRed",
     &kLight,
     false,
     TCloseBoxLook::Hovered,
     TCloseBoxStyle::Red,
     {204, 204, 204},
     {0, 0, 0},
     {232, 17, 35},
     {255, 255, 255}},
    {"LightPressedRed",
     &kLight,
     false,
     TCloseBoxLook::Pressed,
     TCloseBoxStyle::Red,
     {204, 204, 204},
     {0, 0, 0},
     {241, 112, 122},
     {255, 255, 255}},
    {"DarkActiveHoveredRed",
     &kDark,
     true,
     TCloseBoxLook::Hovered,
     TCloseBoxStyle::Red,
     {30, 60, 110},
     {255, 255, 255},
     {232, 17, 35},
     {255, 255, 255}},
    // High contrast: the user's colours unshaded, and no red.
    {"HighContrastInactive",
     &kHighContrast,
     false,
     TCloseBoxLook::Idle,
     TCloseBoxStyle::Red,
     {0, 0, 0},
     {255, 255, 0},
     {0, 0, 0},
     {255, 255, 0}},
    {"HighContrastHovered",
     &kHighContrast,
     true,
     TCloseBoxLook::Hovered,
     TCloseBoxStyle::Red,
     {0, 255, 255},
     {0, 0, 0},
     {0, 204, 204},
     {0, 0, 0}},
};

class StripLookTest : public testing::TestWithParam<LookCase> {};

// Each row makes a single call to Look and checks four of the colours it returns. The fifth, Edge,
// has its own table further down, because it must not depend on the strip's state.
TEST_P(StripLookTest, ColoursOfTheStripAndItsCloseBox)
{
    const LookCase& c = GetParam();
    const tk::strip::TLook look = tk::strip::Look(*c.Scheme, c.Active, c.CloseBox, c.Style);
    EXPECT_EQ(look.Back, c.Back);
    EXPECT_EQ(look.Text, c.Text);
    EXPECT_EQ(look.CloseBack, c.CloseBack);
    EXPECT_EQ(look.Cross, c.Cross);
}

// The row's name becomes part of the test's name, so it must be unique within the table and hold
// nothing but letters, digits and underscores; gtest refuses others at start-up.
INSTANTIATE_TEST_SUITE_P(Rows, StripLookTest, testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Sum of the three channel differences, from 0 for equal colours to 765 between black and white. A
// bound of 3 * 100 thus asks for 100 a channel on average, not in each one.
int Distance(TColour a, TColour b)
{
    return std::abs(a.Red - b.Red) + std::abs(a.Green - b.Green) + std::abs(a.Blue - b.Blue);
}

struct EdgeCase {
    const char* Name;
    const TScheme* Scheme;
    TColour Edge;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.Name; }

// The first two outlines lie 45 % of the way from the body to its text: 245 - 110 = 135 for light
// and 0 + 114 = 114 for dark. The exact scheme takes its body text unmixed.
const EdgeCase kEdgeCases[] = {
    {"Light", &kLight, {135, 135, 135}},
    {"Dark", &kDark, {114, 114, 114}},
    {"HighContrast", &kHighContrast, {255, 255, 255}},
};

class StripEdgeTest : public testing::TestWithParam<EdgeCase> {};

// The outline is the same in either state, and stands out from the body,
// from a white window behind and from a black desktop.
TEST_P(StripEdgeTest, TheOutlineShowsAgainstTheBodyWhiteAndBlack)
{
    const EdgeCase& c = GetParam();
    // Both states are held to the same expected colour, so a change that derives the outline from
    // the active or inactive strip fails here.
    for (const bool active : {false, true}) {
        const TColour edge =
            tk::strip::Look(*c.Scheme, active, TCloseBoxLook::Idle, TCloseBoxStyle::Red).Edge;
        EXPECT_EQ(edge, c.Edge) << (active ? "active" : "inactive");
    }
    const TColour edge = c.Edge;
    // The tightest row is light, with 3 * (245 - 135) = 330 against the 300 asked for; moving the
    // mix much nearer the body breaks it.
    EXPECT_GE(Distance(edge, c.Scheme->Body), 3 * 100);
    // An exact scheme may use pure white or black for its outline, as the high-contrast row does,
    // and its distance from white is then 0. Just the contrast with the body is required there.
    if (!c.Scheme->Exact) {
        EXPECT_GE(Distance(edge, {255, 255, 255}), 3 * 100);
        EXPECT_GE(Distance(edge, {0, 0, 0}), 3 * 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StripEdgeTest, testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Slot is a pointer to a member of TScheme, so one test body can read a different colour in each
// row.
struct PaletteCase {
    const char* Name;
    TColour TScheme::*Slot;
    TPaletteColour From;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.Name; }

const PaletteCase kPaletteCases[] = {
    {"ActiveBackIsTheHighlight", &TScheme::ActiveBack, {TPaletteGroup::Active, TPaletteRole::Highlight}},
    {"ActiveTextIsTheHighlightedText",
     &TScheme::ActiveText,
     {TPaletteGroup::Active, TPaletteRole::HighlightedText}},
    {"InactiveBackIsTheInactiveButton",
     &TScheme::InactiveBack,
     {TPaletteGroup::Inactive, TPaletteRole::Button}},
    {"InactiveTextIsTheInactiveWindowText",
     &TScheme::InactiveText,
     {TPaletteGroup::Inactive, TPaletteRole::WindowText}},
    {"BodyIsTheWindow", &TScheme::Body, {TPaletteGroup::Active, TPaletteRole::Window}},
    {"BodyTextIsTheWindowText", &TScheme::BodyText, {TPaletteGroup::Active, TPaletteRole::WindowText}},
};

// A palette in which every group and role has a colour of its own.
TColour Distinct(TPaletteColour colour)
{
    // Red tells the group and green the role, so a colour taken from the right role in the wrong
    // group still fails. The active role numbered 3 would give {10, 30, 0}, the inactive one {20,
    // 30, 0}.
    return {colour.Group == TPaletteGroup::Active ? 10 : 20, 10 * static_cast<int>(colour.Role), 0};
}

class StripPaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(StripPaletteTest, TheSchemeTakesEachColourFromItsRole)
{
    // The function itself is passed, and SchemeOfPalette asks it for the colours it wants; no real
    // toolkit palette is needed.
    const TScheme scheme = tk::strip::SchemeOfPalette(Distinct);
    EXPECT_EQ(scheme.*GetParam().Slot, Distinct(GetParam().From));
    // A scheme read from a palette is not marked exact, so its colours may be shaded.
    EXPECT_FALSE(scheme.Exact);
}

INSTANTIATE_TEST_SUITE_P(Rows, StripPaletteTest, testing::ValuesIn(kPaletteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// HighContrast is both an input to SchemeOfSystem and the value expected in the scheme's Exact.
struct SystemCase {
    const char* Name;
    TColour TScheme::*Slot;
    tk::strip::TSystemColour From;
    bool HighContrast;
};

void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.Name; }

using tk::strip::TSystemColour;
// The six slots come twice, first for an ordinary theme and then for high contrast. The strip's
// four colours change their source between the two, while Body and BodyText keep theirs.
const SystemCase kSystemCases[] = {
    {"ActiveBackIsTheCaption", &TScheme::ActiveBack, TSystemColour::ActiveCaption, false},
    {"ActiveTextIsTheCaptionText", &TScheme::ActiveText, TSystemColour::CaptionText, false},
    {"InactiveBackIsTheButtonFace", &TScheme::InactiveBack, TSystemColour::ButtonFace, false},
    {"InactiveTextIsTheButtonText", &TScheme::InactiveText, TSystemColour::ButtonText, false},
    {"BodyIsTheButtonFace", &TScheme::Body, TSystemColour::ButtonFace, false},
    {"BodyTextIsTheButtonText", &TScheme::BodyText, TSystemColour::ButtonText, false},
    {"HighContrastActiveBackIsTheHighlight", &TScheme::ActiveBack, TSystemColour::Highlight, true},
    {"HighContrastActiveTextIsTheHighlightText", &TScheme::ActiveText, TSystemColour::HighlightText, true},
    {"HighContrastInactiveBackIsTheWindow", &TScheme::InactiveBack, TSystemColour::Window, true},
    {"HighContrastInactiveTextIsTheWindowText", &TScheme::InactiveText, TSystemColour::WindowText, true},
    {"HighContrastBodyIsTheButtonFace", &TScheme::Body, TSystemColour::ButtonFace, true},
    {"HighContrastBodyTextIsTheButtonText", &TScheme::BodyText, TSystemColour::ButtonText, true},
};

// System colours each of its own.
TColour DistinctSystem(TSystemColour colour) { return {30, 10 * static_cast<int>(colour), 5}; }

class StripSystemTest : public testing::TestWithParam<SystemCase> {};

TEST_P(StripSystemTest, TheSchemeTakesEachColourFromItsSystemColour)
{
    // No accent is passed, so the active strip falls back to the system colour of its row; the
    // accent has a test of its own below.
    const TScheme scheme = tk::strip::SchemeOfSystem(DistinctSystem, GetParam().HighContrast, std::nullopt);
    EXPECT_EQ(scheme.*GetParam().Slot, DistinctSystem(GetParam().From));
    EXPECT_EQ(scheme.Exact, GetParam().HighContrast);
}

INSTANTIATE_TEST_SUITE_P(Rows, StripSystemTest, testing::ValuesIn(kSystemCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The frame's accent colours the active strip, under text that reads on it;
// a high contrast theme keeps its own pair.
TEST(StripLookTest, TheAccentOutsideHighContrastOnly)
{
    // Its red is 0 and every colour from DistinctSystem has red 30, so accent and system colour
    // cannot be mistaken for each other in the checks below.
    const TColour darkAccent{0, 60, 120};
    const TScheme accented = tk::strip::SchemeOfSystem(DistinctSystem, false, darkAccent);
    EXPECT_EQ(accented.ActiveBack, darkAccent);
    // White is not a colour DistinctSystem can return, so this text was chosen for the accent
    // rather than read from CaptionText.
    EXPECT_EQ(accented.ActiveText, (TColour{255, 255, 255}));
    // The accent reaches the active strip alone; the inactive one keeps its system colour.
    EXPECT_EQ(accented.InactiveBack, DistinctSystem(TSystemColour::ButtonFace));
    const TScheme contrast = tk::strip::SchemeOfSystem(DistinctSystem, true, darkAccent);
    EXPECT_EQ(contrast.ActiveBack, DistinctSystem(TSystemColour::Highlight));
    EXPECT_EQ(contrast.ActiveText, DistinctSystem(TSystemColour::HighlightText));
}

// Windows' close box turns red under the pointer; elsewhere it takes a
// shade of the strip's own colours.
TEST(StripLookTest, EachSystemsCloseBoxConvention)
{
    // An inactive light strip, {204, 204, 204} under black text, with the pointer on the box; the
    // style is all that varies.
    const auto hovered = [](tk::strip::TCloseBoxStyle style) {
        return tk::strip::Look(kLight, false, TCloseBoxLook::Hovered, style);
    };
    EXPECT_EQ(hovered(tk::strip::kWindowsCloseBoxStyle).CloseBack, tk::strip::kCloseRedHover);
    const tk::strip::TLook desktop = hovered(tk::strip::kDesktopCloseBoxStyle);
    // The expected shade is worked out from the look's own strip and text, so this line still
    // holds if kCloseHoverShade changes, while the table's fixed numbers would not.
    EXPECT_EQ(desktop.CloseBack, tk::strip::Mix(desktop.Back, desktop.Text, tk::strip::kCloseHoverShade));
    EXPECT_EQ(desktop.Cross, desktop.Text);
}

// A plain TEST, so it belongs to the suite StripLookTest beside the table's Rows/StripLookTest and
// has no parameter to read.
TEST(StripLookTest, MixAndTextOnTheirEnds)
{
    const TColour from{10, 200, 30};
    const TColour to{250, 0, 130};
    EXPECT_EQ(tk::strip::Mix(from, to, 0), from);
    EXPECT_EQ(tk::strip::Mix(from, to, 100), to);
    // Half way, with channels that rise and fall: 10 + 120 = 130, 200 - 100 = 100 and 30 + 50 =
    // 80.
    EXPECT_EQ(tk::strip::Mix(from, to, 50), (TColour{130, 100, 80}));
    EXPECT_EQ(tk::strip::TextOn({232, 17, 35}), (TColour{255, 255, 255}));
    EXPECT_EQ(tk::strip::TextOn({245, 245, 245}), (TColour{0, 0, 0}));
    // One strong channel does not make a background light: blue at 215 still gets white text.
    EXPECT_EQ(tk::strip::TextOn({0, 120, 215}), (TColour{255, 255, 255}));
}

TEST(CloseBoxTest, AClickInTheBoxCloses)
{
    using Look = tk::strip::TCloseBoxLook;
    tk::strip::TCloseBox box;
    EXPECT_EQ(box.Look(), Look::Idle);
    box.Move(true);
    EXPECT_EQ(box.Look(), Look::Hovered);
    EXPECT_TRUE(box.Press(true));
    EXPECT_EQ(box.Look(), Look::Pressed);
    EXPECT_TRUE(box.Armed());
    EXPECT_TRUE(box.Release(true));
    EXPECT_EQ(box.Look(), Look::Hovered);
    EXPECT_FALSE(box.Armed());
    box.Leave();
    EXPECT_EQ(box.Look(), Look::Idle);
}

// Armed, the box looks pressed only while a release would close; off it,
// it looks as it does with no pointer near, however often the pointer
// goes and comes back, and the pointer leaving the window is the same.
TEST(CloseBoxTest, PressedOnlyWhileThePressedPointerIsOverIt)
{
    using Look = tk::strip::TCloseBoxLook;
    tk::strip::TCloseBox box;
    box.Move(true);
    ASSERT_TRUE(box.Press(true));
    for (int round = 0; round < 2; ++round) {
        box.Move(false);
        EXPECT_EQ(box.Look(), Look::Idle) << round;
        EXPECT_TRUE(box.Armed()) << round;
        box.Move(true);
        EXPECT_EQ(box.Look(), Look::Pressed) << round;
    }
    box.Leave();
    EXPECT_EQ(box.Look(), Look::Idle);
    box.Move(true);
    EXPECT_EQ(box.Look(), Look::Pressed);
    EXPECT_TRUE(box.Release(true));  // back over it, the release closes
    EXPECT_EQ(box.Look(), Look::Hovered);
}

TEST(CloseBoxTest, OnlyAPressAndAReleaseBothInTheBoxClose)
{
    using Look = tk::strip::TCloseBoxLook;
    tk::strip::TCloseBox box;
    // Pressed in the box, released outside it: the user changed their mind.
    box.Press(true);
    box.Move(false);
    EXPECT_FALSE(box.Release(false));
    EXPECT_EQ(box.Look(), Look::Idle);
    // Pressed outside, released in the box.
    EXPECT_FALSE(box.Press(false));
    EXPECT_EQ(box.Look(), Look::Idle);
    box.Move(true);
    EXPECT_EQ(box.Look(), Look::Hovered);
    EXPECT_FALSE(box.Release(true));
    // A press the window system took away.
    box.Press(true);
    box.Cancel();
    EXPECT_EQ(box.Look(), Look::Idle);
    EXPECT_FALSE(box.Release(true));
}

}  // namespace

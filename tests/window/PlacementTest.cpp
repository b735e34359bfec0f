// Where the window stands: the placement rule over work areas, at every
// scale, and the window keeping to it at start-up, fold, unfold and return.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Placement.h"
#include "StripLayout.h"
#include "WindowFixture.h"

namespace {

namespace headless = tk::headless;

// The window as laid out (150 x 55, strip 27) at a scale, in screen pixels.
struct TScale {
    int Dpi;
    int Width, Height, Strip;
};

// The expected places are built from the same Scaled() sizes the window itself is laid out with,
// so a rounded half pixel, as in 55 * 1.5 = 82.5 at 144 dpi, counts the same on both sides. At 96
// dpi this gives 150, 55 and 27; at 192 dpi 300, 110 and 54.
TScale At(int dpi)
{
    return {dpi, tk::strip::Scaled(TForm1::kWidth, dpi), tk::strip::Scaled(TForm1::kUnfoldedHeight, dpi),
            tk::strip::Scaled(tk::strip::kHeight, dpi)};
}

// 100, 125, 150 and 200 percent, with 96 dpi as the unscaled size.
constexpr int kDpis[] = {96, 120, 144, 192};

// A TRect here is left, top, width, height, not two corners: Right() is 1920, the first column no
// longer inside.
const tk::TRect kMain{0, 0, 1920, 1080};
// 1920 x 1080 less a 30 pixel panel along the bottom.
const tk::TRect kAbovePanel{0, 0, 1920, 1050};
const tk::TRect kRight{1920, 0, 1920, 1080};
// Negative coordinates and a lower bottom edge, 1024 against 1080, so a row shows which of the two
// screens was used.
const tk::TRect kLeftOfMain{-1280, 0, 1280, 1024};

// Both places are top left corners. The window's size is left out because the test takes it from
// the scale.
struct TPlacementCase {
    std::vector<tk::TRect> Areas;
    TPlace Saved;
    TPlace Expected;
};

// A function rather than a fixed case, because most expected places depend on the window's size at
// the scale under test.
struct PlacementRow {
    const char* Name;
    std::function<TPlacementCase(const TScale&)> Make;
};

void PrintTo(const PlacementRow& row, std::ostream* os) { *os << row.Name; }

const PlacementRow kPlacementRows[] = {
    {"WhollyInsideStays",
     [](const TScale&) {
         return TPlacementCase{{kAbovePanel}, {700, 500}, {700, 500}};
     }},
    {"InTheCornerStays",
     [](const TScale& s) {
         // Flush with both edges counts as inside: at 96 dpi the corner is 1770, 995, and 1770 +
         // 150 = 1920, 995 + 55 = 1050.
         const TPlace corner{1920 - s.Width, 1050 - s.Height};
         return TPlacementCase{{kAbovePanel}, corner, corner};
     }},
    // The strip clear of the panel, the control row over it: up by the rest.
    {"UnderABottomPanel",
     [](const TScale& s) {
         // At 96 dpi the saved top is 1023 and the window would end at 1078, so it goes up 28
         // pixels to 995. The left stays, being inside already.
         return TPlacementCase{{kAbovePanel}, {1000, 1050 - s.Strip}, {1000, 1050 - s.Height}};
     }},
    {"BeyondTheRightEdge",
     [](const TScale& s) {
         return TPlacementCase{{kMain}, {1900, 300}, {1920 - s.Width, 300}};
     }},
    {"AcrossTwoScreensGoesToTheNearer",
     [](const TScale&) {
         // The move right costs 20 pixels, the move left to 1920 - 150 = 1770 costs 130 at 96 dpi
         // and 280 at 192, so the second screen wins at each scale.
         return TPlacementCase{{kMain, kRight}, {1900, 100}, {1920, 100}};
     }},
    {"AcrossTwoScreensBackOntoTheFirst",
     [](const TScale& s) {
         // The mirror of the row above: 10 pixels back to the left against s.Width - 10 to the
         // right.
         return TPlacementCase{{kMain, kRight}, {1930 - s.Width, 100}, {1920 - s.Width, 100}};
     }},
    {"OnAScreenLeftOfThePrimary",
     [](const TScale& s) {
         // The left screen needs a move up of 31 pixels at 96 dpi, from 1000 to 969; the primary
         // would need at least 500 to the right.
         return TPlacementCase{{kMain, kLeftOfMain}, {-500, 1000}, {-500, 1024 - s.Height}};
     }},
    {"PastTheLeftScreensLeftEdge",
     [](const TScale&) {
         return TPlacementCase{{kMain, kLeftOfMain}, {-1300, 300}, {-1280, 300}};
     }},
    // A work area just the window's size holds it, wherever it was.
    {"WorkAreaJustTheWindowsSize",
     [](const TScale& s) {
         return TPlacementCase{{{100, 100, s.Width, s.Height}}, {500, 500}, {100, 100}};
     }},
    // One pixel narrower: not even the strip fits; its corner at the area's.
    {"WorkAreaOnePixelNarrowerThanTheWindow",
     [](const TScale& s) {
         // The strip is as wide as the window, so a missing column rules out both, where a missing
         // row leaves the strip its chance.
         return TPlacementCase{{{100, 100, s.Width - 1, s.Height}}, {500, 500}, {100, 100}};
     }},
    // A screen one pixel lower than the window: the strip at least.
    {"WorkAreaSmallerThanTheWindowKeepsTheStrip",
     [](const TScale& s) {
         // At 96 dpi the area is 54 high: the strip goes to 54 - 27 = 27, and the control row
         // hangs over the bottom edge.
         return TPlacementCase{{{0, 0, 1280, s.Height - 1}}, {300, 200}, {300, s.Height - 1 - s.Strip}};
     }},
    // The whole window on a farther screen before the strip on a nearer one.
    {"TheWholeWindowFartherBeforeTheStripNearer",
     [](const TScale& s) {
         // The strip would fit at 300, 0 without a move, yet the window goes 450 pixels left at 96
         // dpi: distance is compared among areas that hold the whole window before the strip is
         // considered.
         return TPlacementCase{{{0, 0, 1280, s.Height - 1}, {-1280, 0, 1280, 1024}}, {300, 0}, {-s.Width, 0}};
     }},
    // The strip's own size holds the strip; one pixel lower, the first
    // area's corner is all that is left.
    {"WorkAreaJustTheStripsSize",
     [](const TScale& s) {
         return TPlacementCase{{{-50, -40, 10, 10}, {100, 100, s.Width, s.Strip}}, {500, 500}, {100, 100}};
     }},
    {"WorkAreaOnePixelLowerThanTheStrip",
     [](const TScale& s) {
         // The fallback takes the first area in the list, not the nearest: 100, 100 would be
         // closer to 500, 500.
         return TPlacementCase{
             {{-50, -40, 10, 10}, {100, 100, s.Width, s.Strip - 1}}, {500, 500}, {-50, -40}};
     }},
    {"NoWorkAreaHoldsTheStrip",
     [](const TScale& s) {
         return TPlacementCase{{{-50, -40, s.Width - 1, s.Strip}}, {500, 500}, {-50, -40}};
     }},
    {"NoWorkAreasLeaveIt",
     [](const TScale&) {
         // With nothing to measure against, the place comes back as it was, even far out.
         return TPlacementCase{{}, {-9000, 9000}, {-9000, 9000}};
     }},
    {"FarthestNumbersRightAndUp",
     [](const TScale& s) {
         // Left plus width, and the distance from INT_MIN to 0, do not fit an int; the rule has to
         // work them out in a wider type or the clamped result would be wrong.
         return TPlacementCase{{kMain}, {INT_MAX, INT_MIN}, {1920 - s.Width, 0}};
     }},
    {"FarthestNumbersLeftAndDown",
     [](const TScale& s) {
         return TPlacementCase{{kMain}, {INT_MIN, INT_MAX}, {0, 1080 - s.Height}};
     }},
    // The window's far edges lie beyond INT_MAX; the area's too.
    {"WorkAreaAtTheLimits",
     [](const TScale& s) {
         // The area's right edge is 1 + INT_MAX = 2^31. The window's left is 2^31 - s.Width,
         // written as INT_MAX - (s.Width - 1) so that the expectation itself stays within int.
         return TPlacementCase{{{1, 1, INT_MAX, INT_MAX}},
                               {INT_MAX, INT_MAX},
                               {INT_MAX - (s.Width - 1), INT_MAX - (s.Height - 1)}};
     }},
};

class PlacementRuleTest : public testing::TestWithParam<std::tuple<PlacementRow, int>> {};

TEST_P(PlacementRuleTest, PutsTheWholeWindowOnOneWorkAreaTheShortestWay)
{
    const auto& [row, dpi] = GetParam();
    const TScale scale = At(dpi);
    const TPlacementCase c = row.Make(scale);
    // The rule is called on plain numbers, with no window open. The strip's height goes in apart
    // from the rectangle because it is the smaller size to fall back on.
    const TPlace place =
        PlaceWindowOnScreens({c.Saved.Left, c.Saved.Top, scale.Width, scale.Height}, scale.Strip, c.Areas);
    EXPECT_EQ(place.Left, c.Expected.Left);
    EXPECT_EQ(place.Top, c.Expected.Top);
}

INSTANTIATE_TEST_SUITE_P(Rows, PlacementRuleTest,
                         testing::Combine(testing::ValuesIn(kPlacementRows), testing::ValuesIn(kDpis)),
                         [](const auto& info) {
                             // The scale is part of the name because each row runs four times and
                             // googletest needs unique names, as in WhollyInsideStays_96dpi.
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "dpi";
                         });

struct PullBackRow {
    const char* Name;
    std::vector<tk::TRect> Areas;
    TPlace Saved;
    // How far before the right and bottom edge a coordinate beyond that edge is put back: 1920 -
    // 150 = 1770 and 1080 - 100 = 980.
    int BackLeft, BackTop;
    TPlace Expected;
};

void PrintTo(const PullBackRow& row, std::ostream* os) { *os << row.Name; }

class PullBackTest : public testing::TestWithParam<PullBackRow> {};

TEST_P(PullBackTest, BringsBackOnlyWhatLiesBeyondTheRightOrBottomEdge)
{
    const PullBackRow& c = GetParam();
    const TPlace place = PullBackBeyondScreens(c.Saved, c.BackLeft, c.BackTop, c.Areas);
    EXPECT_EQ(place.Left, c.Expected.Left);
    EXPECT_EQ(place.Top, c.Expected.Top);
}

// A coordinate equal to the edge stays, one past it is pulled back, and each is judged by itself:
// 5000, 100 on two screens becomes 3840 - 150 = 3690 with the top left at 100. In AtTheLimits the
// edge is INT_MIN + 10, so taking 150 off would leave int's range, and the result stops at
// INT_MIN.
const PullBackRow kPullBackRows[] = {
    {"BeyondBoth", {kMain}, {5000, 3000}, 150, 100, {1770, 980}},
    {"BeyondBothAtOneAndAHalf", {kMain}, {5000, 3000}, 225, 150, {1695, 930}},
    {"AtTheEdgesStays", {kMain}, {1920, 1080}, 150, 100, {1920, 1080}},
    {"OnePastTheEdgesIsPulledBack", {kMain}, {1921, 1081}, 150, 100, {1770, 980}},
    {"NegativeStays", {kMain}, {-40, -20}, 150, 100, {-40, -20}},
    {"OnTheSecondScreenStays", {kMain, kRight}, {2500, 100}, 150, 100, {2500, 100}},
    {"BeyondTheRightmostScreen", {kMain, kRight}, {5000, 100}, 150, 100, {3690, 100}},
    {"NoWorkAreasLeaveIt", {}, {5000, 3000}, 150, 100, {5000, 3000}},
    {"AtTheLimits", {{INT_MIN, INT_MIN, 10, 10}}, {INT_MAX, 0}, 150, 100, {INT_MIN, INT_MIN}},
};

INSTANTIATE_TEST_SUITE_P(Rows, PullBackTest, testing::ValuesIn(kPullBackRows),
                         [](const auto& info) { return std::string(info.param.Name); });

// The whole window, at each scale, with a panel along the bottom.
class ScaledWindowTest : public WindowTest, public testing::WithParamInterface<int> {
protected:
    // Screens, scale, timetable and clock have to stand before a test calls Start(). From 7:30 to
    // the 8:00 departure leaves 30 minutes, which the tray tests count on to be over their
    // threshold.
    void SetUp() override
    {
        WindowTest::SetUp();
        headless::SetScreens({kAbovePanel});
        headless::SetDpi(GetParam());
        Scale = At(GetParam());
        WriteTimetable("*8,00\r\n");
        headless::SetClock(7, 30);
    }

    static void ExpectWhollyOnTheScreen()
    {
        EXPECT_GE(Form1->Left(), 0);
        EXPECT_GE(Form1->Top(), 0);
        // Right() and Bottom() are the first pixels outside, so a window that ends exactly there
        // is still whole.
        EXPECT_LE(Form1->Left() + Form1->Width(), kAbovePanel.Right());
        EXPECT_LE(Form1->Top() + Form1->Height(), kAbovePanel.Bottom());
    }

    // Folded, then moved by the user down onto the panel's edge.
    void FoldAtTheBottomEdge() const
    {
        headless::Click(*Form1->Button1);
        ASSERT_EQ(Form1->Height(), Scale.Strip);
        // Folded, the strip just fits above the panel; unfolding from here without a move would
        // put Height - Strip, 28 pixels at 96 dpi, under it.
        Form1->SetTop(kAbovePanel.Bottom() - Scale.Strip);
    }

    TScale Scale{};
};

TEST_P(ScaledWindowTest, FarBeyondTheScreenOpensWholeAndTheSettingsKeepThePlace)
{
    WriteSettings({.Left = 5000, .Top = 3000, .ThresholdIndex = 1});
    Start();
    ASSERT_EQ(Form1->Width(), Scale.Width);
    ASSERT_EQ(Form1->Height(), Scale.Height);
    EXPECT_EQ(Form1->Left(), 1920 - Scale.Width);
    // Two steps meet here: the pull-back takes the top to 1050 - 100 = 950 at 96 dpi, and since
    // the 55 pixel window fits there, the placement rule leaves it.
    EXPECT_EQ(Form1->Top(), 1050 - tk::strip::Scaled(100, GetParam()));
    ExpectWhollyOnTheScreen();
    // Close() has to write the place the window was moved to, not the 5000 and 3000 it was given.
    const TWindowSettings shown{.Left = Form1->Left(), .Top = Form1->Top(), .ThresholdIndex = 1};
    Form1->Close();
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings(shown));
}

TEST_P(ScaledWindowTest, SavedWithTheStripOnThePanelsEdgeOpensWhole)
{
    WriteSettings({.Left = 1000, .Top = 1050 - Scale.Strip, .ThresholdIndex = 0});
    Start();
    EXPECT_EQ(Form1->Left(), 1000);
    EXPECT_EQ(Form1->Top(), 1050 - Scale.Height);
}

TEST_P(ScaledWindowTest, FoldedAtTheBottomAndBackUnfoldedFromTheTrayIsWhole)
{
    WriteSettings({.Left = 1000, .Top = 500, .ThresholdIndex = 0});
    Start();
    FoldAtTheBottomEdge();
    headless::UserSelect(*Form1->cbICON, 2);  // 30 minutes left: into the tray
    headless::FireTimers();
    ASSERT_FALSE(Form1->Visible());
    // The double click on the tray icon brings the window back unfolded, which is when its place
    // has to be worked out again.
    ASSERT_TRUE(headless::TrayMouse(tk::WM_LBUTTONDBLCLK));
    ASSERT_TRUE(Form1->Visible());
    EXPECT_EQ(Form1->Height(), Scale.Height);
    EXPECT_EQ(Form1->Top(), 1050 - Scale.Height);
    ExpectWhollyOnTheScreen();
    Form1->Close();
    EXPECT_EQ(ReadFile("dorvin.ini"),
              WriteWindowSettings({.Left = 1000, .Top = 1050 - Scale.Height, .ThresholdIndex = 0}));
}

TEST_P(ScaledWindowTest, FoldedAtTheBottomAndUnfoldedByASecondStartIsWhole)
{
    Start();
    FoldAtTheBottomEdge();
    // The claim fails because the first start holds the folder; as a side effect the running
    // window is unfolded.
    EXPECT_FALSE(App->ClaimProgramFolder());
    EXPECT_EQ(Form1->Height(), Scale.Height);
    ExpectWhollyOnTheScreen();
}

TEST_P(ScaledWindowTest, FoldedAtTheBottomAndUnfoldedByHandIsWhole)
{
    Start();
    FoldAtTheBottomEdge();
    // The height passed in is the unscaled one, while the window is expected at its scaled height,
    // above the panel.
    headless::UserResize(*Form1, TForm1::kUnfoldedHeight);
    EXPECT_EQ(Form1->Height(), Scale.Height);
    ExpectWhollyOnTheScreen();
}

TEST_P(ScaledWindowTest, ThePlaceFollowsAChangeOfScale)
{
    WriteSettings({.Left = 1920 - Scale.Width, .Top = 1050 - Scale.Height, .ThresholdIndex = 0});
    Start();
    ASSERT_EQ(Form1->Left(), 1920 - Scale.Width);
    // At 96 dpi the window starts in the corner at 1770, 995; doubled to 300 x 110 it has to move
    // to 1620, 940 at most to stay whole.
    headless::SetDpi(192);
    EXPECT_EQ(Form1->Width(), 300);
    ExpectWhollyOnTheScreen();
}

TEST_P(ScaledWindowTest, TheFoldedWindowCountsAsFoldedAtItsScale)
{
    // Folded has to be judged by the scaled strip: at 192 dpi the strip is 54 pixels high, twice
    // the 27 of 96 dpi. With the threshold already loaded, the click alone sends the window into
    // the tray, with no timer tick.
    WriteSettings({.ThresholdIndex = 2});
    Start();
    headless::Click(*Form1->Button1);  // 30 minutes left, "10分以上": into the tray
    EXPECT_FALSE(Form1->Visible());
    EXPECT_EQ(headless::TrayIconCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledWindowTest, testing::ValuesIn(kDpis),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace

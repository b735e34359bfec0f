#include <gtest/gtest.h>

#include <vector>

#include "Backend.h"

namespace {

TEST(TabOrderTest, ControlsChainInOrderAndEachHoldsOnePlace)
{
    tk::common::TTabOrder<int> order;
    EXPECT_EQ(order.First(), std::nullopt);
    EXPECT_EQ(order.Place(20, 1), (std::vector<int>{20}));
    EXPECT_EQ(order.Place(10, 0), (std::vector<int>{10, 20}));
    EXPECT_EQ(order.First(), 10);
    // Moved behind the other: it leaves its old place.
    EXPECT_EQ(order.Place(10, 2), (std::vector<int>{20, 10}));
    // A taken place goes to the newcomer.
    EXPECT_EQ(order.Place(30, 1), (std::vector<int>{30, 10}));
    EXPECT_EQ(order.First(), 30);
}

TEST(SizeLimitsTest, ZeroIsOpen)
{
    const tk::TSizeLimits limits{150, 150, 0, 55};
    EXPECT_EQ(limits.Width(80), 150);
    EXPECT_EQ(limits.Width(200), 150);
    EXPECT_EQ(limits.Height(1), 1);
    EXPECT_EQ(limits.Height(80), 55);
    EXPECT_EQ(tk::TSizeLimits{}.Height(-5), -5);
}

TEST(FitToTitleBarTest, AHeightBelowTheTitleBarShowsTheTitleBarAloneAndReadsAsAskedFor)
{
    struct Row {
        const char* name;
        int requested, titleBarOnly, applied;
    };
    const Row rows[] = {
        {"classic frame: 27 is the title bar alone", 27, 27, 27},
        {"tall caption and padded border", 27, 39, 39},
        {"unfolded, above the title bar", 55, 39, 55},
        {"just above the title bar", 40, 39, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const tk::common::TFittedHeight fit = tk::common::FitToTitleBar(row.requested, row.titleBarOnly);
        EXPECT_EQ(fit.Applied, row.applied);
        EXPECT_EQ(tk::common::ReportedHeight(fit, fit.Applied, fit.Applied - row.titleBarOnly),
                  row.requested);
    }
}

TEST(FitToTitleBarTest, AWindowResizedSinceAnswersWithItsOwnHeight)
{
    const tk::common::TFittedHeight folded = tk::common::FitToTitleBar(27, 39);
    EXPECT_EQ(tk::common::ReportedHeight(folded, 39, 0), 27);
    // Dragged open, or down into its title bar: no longer folded.
    EXPECT_EQ(tk::common::ReportedHeight(folded, 45, 6), 45);
    EXPECT_EQ(tk::common::ReportedHeight(folded, 41, 2), 41);
    EXPECT_EQ(tk::common::ReportedHeight(folded, 38, 0), 38);
    // Before any height is given the window answers with what it has.
    EXPECT_EQ(tk::common::ReportedHeight(tk::common::TFittedHeight{}, 50, 11), 50);
}

TEST(FitToTitleBarTest, AFoldedWindowShownAgainWithAOnePixelClientAreaIsStillFolded)
{
    // Wine, hiding the window into the notification area and showing it
    // again, gives the empty client area back the pixel an X window needs.
    const tk::common::TFittedHeight folded = tk::common::FitToTitleBar(27, 27);
    EXPECT_EQ(tk::common::ReportedHeight(folded, 28, 1), 27);
    // An unfolded window of that height has been dragged there: it answers
    // with its own height.
    const tk::common::TFittedHeight unfolded = tk::common::FitToTitleBar(55, 27);
    EXPECT_EQ(tk::common::ReportedHeight(unfolded, 28, 1), 28);
}

}  // namespace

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

}  // namespace

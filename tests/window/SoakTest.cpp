#include <gtest/gtest.h>

#include <string>

#include "Search.h"
#include "WindowFixture.h"

namespace {

namespace headless = tk::headless;

// A whole day of ticks, one every ten seconds, folded with a threshold: the
// title always matches the search, and the window is hidden exactly while
// more than the threshold is left.
TEST_F(WindowTest, ADayOfTicksAgreesWithTheSearchAndThePolicy)
{
    const std::string timetable =
        "Bus\r\n+4\r\n*5,32,52\r\n*6,05,17,29,41,53\r\n*7,02,11,20,38,56\r\n"
        "*8,05,23,41\r\n*9,00,30\r\n*12,00\r\n*17,00,10,40\r\n*22,00,30\r\n*23,25\r\n";
    WriteTimetable(timetable);
    headless::SetClock(0, 0);
    Start();
    headless::UserSelect(*Form1->cbICON, 2);  // "10分以上"
    headless::Click(*Form1->Button1);

    TTokenList tokens;
    SplitTokens(*TimetableText, tokens);
    int hidden = 0, shown = 0;
    for (int tick = 0; tick < 24 * 60 * 6; ++tick) {
        const int minuteOfDay = tick / 6;
        headless::SetClock(minuteOfDay / 60, minuteOfDay % 60);
        headless::FireTimers();
        const DepartureResult expected = FindNextDeparture(tokens, 4, minuteOfDay / 60, minuteOfDay % 60);
        ASSERT_EQ(Caption(), CaptionFor(expected)) << "at minute " << minuteOfDay;
        ASSERT_EQ(Form1->Height(), 27);
        if (expected.Found) {
            ASSERT_EQ(Form1->Visible(), expected.MinutesLeft <= 10) << "at minute " << minuteOfDay;
            ASSERT_EQ(headless::TrayIconCount(), Form1->Visible() ? 0 : 1);
        }
        (Form1->Visible() ? shown : hidden) += 1;
    }
    // Both states come up many times a day with this timetable.
    EXPECT_GT(hidden, 1000);
    EXPECT_GT(shown, 1000);
}

}  // namespace

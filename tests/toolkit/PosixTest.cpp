#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "PosixClock.h"

namespace {

// Sets TZ for the test and puts back what was there.
class TimeZoneTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = getenv("TZ")) FSaved = tz;
    }
    void TearDown() override
    {
        if (FSaved) {
            setenv("TZ", FSaved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
    }
    std::optional<std::string> FSaved;
};

TEST_F(TimeZoneTest, ClockFollowsAChangeOfTimeZone)
{
    // A minute may turn between the two readings; then read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        setenv("TZ", "UTC0", 1);
        const tk::TTimeOfDay utc = tk::posix::SystemTimeOfDay();
        setenv("TZ", "JST-9", 1);
        const tk::TTimeOfDay tokyo = tk::posix::SystemTimeOfDay();
        setenv("TZ", "UTC0", 1);
        const tk::TTimeOfDay back = tk::posix::SystemTimeOfDay();
        if (utc.Minute != tokyo.Minute || utc.Minute != back.Minute) continue;
        EXPECT_EQ(tokyo.Hour, (utc.Hour + 9) % 24);
        EXPECT_EQ(back.Hour, utc.Hour);
        return;
    }
    FAIL() << "the minute kept turning";
}

}  // namespace

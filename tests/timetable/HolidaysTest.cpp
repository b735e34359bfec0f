#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "Holidays.h"

namespace {

// The oracle: the government's published list, then a package's predicted
// days (the file's head says which package and version).
std::set<std::int64_t> PublishedHolidays()
{
    std::ifstream file(DORVIN_HOLIDAY_LIST);
    std::set<std::int64_t> days;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        TCivilDate date;
        if (std::sscanf(line.c_str(), "%d-%d-%d", &date.Year, &date.Month, &date.Day) == 3) {
            days.insert(DayNumber(date));
        }
    }
    return days;
}

std::string Iso(std::int64_t day)
{
    const TCivilDate d = DateOfDayNumber(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return text;
}

TEST(HolidaysTest, EveryDateFrom1955To2050AgreesWithThePublishedList)
{
    const std::set<std::int64_t> published = PublishedHolidays();
    ASSERT_GT(published.size(), 1400U) << "the list at " << DORVIN_HOLIDAY_LIST << " did not read";
    const std::int64_t first = DayNumber({1955, 1, 1});
    const std::int64_t last = DayNumber({2050, 12, 31});
    std::int64_t compared = 0;
    for (std::int64_t day = first; day <= last; ++day, ++compared) {
        EXPECT_EQ(IsNationalHoliday(day), published.contains(day)) << Iso(day);
    }
    std::printf("compared %lld dates, %zu of them holidays\n", static_cast<long long>(compared),
                published.size());
}

TEST(HolidaysTest, DayNumbersRoundTripAndKnowTheWeekday)
{
    EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(WeekdayOf(DayNumber({2026, 12, 18})), 5);  // a Friday
    EXPECT_EQ(WeekdayOf(DayNumber({1955, 1, 1})), kSaturday);
    EXPECT_EQ(WeekdayOf(DayNumber({1900, 1, 1})), kMonday);
    for (std::int64_t day = DayNumber({1600, 2, 27}); day < DayNumber({10000, 1, 1}); day += 97) {
        EXPECT_EQ(DayNumber(DateOfDayNumber(day)), day);
    }
    EXPECT_EQ(DateOfDayNumber(DayNumber({2100, 2, 28}) + 1), (TCivilDate{2100, 3, 1}));
    EXPECT_EQ(DateOfDayNumber(DayNumber({2024, 2, 28}) + 1), (TCivilDate{2024, 2, 29}));
}

// Past the lists: today's rules go on, the equinoxes with them.
TEST(HolidaysTest, LaterYearsKeepTodaysRules)
{
    for (const int year : {2051, 2099, 2100, 2150, 2500, 3000, 6000}) {
        int march = 0;
        int september = 0;
        int total = 0;
        for (std::int64_t day = DayNumber({year, 1, 1}); day < DayNumber({year + 1, 1, 1}); ++day) {
            if (!IsNationalHoliday(day)) continue;
            ++total;
            const TCivilDate d = DateOfDayNumber(day);
            march += d.Month == 3 ? 1 : 0;
            september += d.Month == 9 && d.Day > 19 ? 1 : 0;
        }
        EXPECT_GE(march, 1) << year;
        EXPECT_GE(september, 1) << year;
        EXPECT_GE(total, 16) << year;  // the sixteen named days, and any substitutes
    }
    EXPECT_TRUE(IsNationalHoliday(DayNumber({2099, 1, 12})));  // 成人の日, second Monday
    EXPECT_TRUE(IsNationalHoliday(DayNumber({2099, 2, 23})));  // 天皇誕生日
    EXPECT_TRUE(IsNationalHoliday(DayNumber({2099, 5, 6})));  // 憲法記念日 on a Sunday, moved on past 5 May
    EXPECT_FALSE(IsNationalHoliday(DayNumber({2099, 5, 7})));
}

// The equinoxes where the almanac's formula changes its constant (after
// 2099) and at the last year it is given for, worked out by hand from
// floor(C + 0.242194 (y - 1980) - floor((y - 1980) / 4)): the day itself
// is a holiday and the day after is not (none of these falls on a Sunday).
TEST(HolidaysTest, EquinoxesWhereTheFormulaChangesItsConstant)
{
    const TCivilDate equinoxes[] = {{2099, 3, 20}, {2099, 9, 23}, {2100, 3, 20},
                                    {2100, 9, 23}, {2150, 3, 21}, {2150, 9, 23}};
    for (const TCivilDate& date : equinoxes) {
        EXPECT_TRUE(IsNationalHoliday(DayNumber(date))) << Iso(DayNumber(date));
        EXPECT_FALSE(IsNationalHoliday(DayNumber(date) + 1)) << Iso(DayNumber(date) + 1);
    }
}

// Before the first year of the rules, the rules of today.
TEST(HolidaysTest, EarlierYearsTakeTodaysRules)
{
    EXPECT_TRUE(IsNationalHoliday(DayNumber({1950, 1, 9})));  // second Monday of January
    EXPECT_FALSE(IsNationalHoliday(DayNumber({1950, 1, 15})));
    EXPECT_TRUE(IsNationalHoliday(DayNumber({1950, 8, 11})));  // 山の日
}

}  // namespace

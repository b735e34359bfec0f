#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "Holidays.h"
#include "Search.h"
#include "ServiceDays.h"
#include "Timetable.h"

namespace {

// Each table's minutes tell it apart: the weekday's end in 0, Saturday's in
// 1, the holidays' in 2. A first line of free text keeps the walking line
// out of the tokens before the first hour line.
std::string Weekday(std::int32_t walk)
{
    return "Weekday\r\n+" + std::to_string(walk) + "\r\n*0,30\r\n*7,00\r\n*8,00\r\n*23,40\r\n";
}
std::string Saturday(std::int32_t walk)
{
    return "Saturday\r\n+" + std::to_string(walk) + "\r\n*0,31\r\n*7,01\r\n*23,41\r\n";
}
std::string Holiday(std::int32_t walk)
{
    return "Holiday\r\n+" + std::to_string(walk) + "\r\n*0,32\r\n*9,02\r\n*22,42\r\n";
}

const char* NameOf(TDayKind table)
{
    switch (table) {
    case TDayKind::Weekday: return "weekday";
    case TDayKind::Saturday: return "saturday";
    case TDayKind::Holiday: return "holiday";
    }
    return "?";
}

std::string Describe(const DepartureResult& r)
{
    if (!r.Found) return "not found";
    return std::string(NameOf(r.Table)) + " " + std::to_string(r.Hour) + ":" + r.MinuteToken + ", L " +
           std::to_string(r.MinutesLeft);
}

// The tables of one row, made from their texts; "" for a file not there.
class TTables {
public:
    TTables(const std::string& weekday, const std::string& saturday, const std::string& holiday)
    {
        Add(TDayKind::Weekday, weekday);
        Add(TDayKind::Saturday, saturday);
        Add(TDayKind::Holiday, holiday);
    }
    [[nodiscard]] const TDayTables& Get() const { return FTables; }

private:
    void Add(TDayKind kind, const std::string& text)
    {
        if (text.empty()) return;
        const auto k = static_cast<std::size_t>(kind);
        SplitTokens(text, FLists[k].emplace());
        std::int32_t walk = 0;
        FLists[k]->ForEach([&](std::string_view token) {
            if (!token.empty() && token[0] == '+') walk = ParseInteger(token).Value;
        });
        FTables.Tokens[k] = &*FLists[k];
        FTables.WalkMinutes[k] = walk;
    }
    std::array<std::optional<TTokenList>, kDayKinds> FLists;
    TDayTables FTables;
};

struct DayCase {
    const char* Name;
    const char* Files;  // W, S, H: dorvin.txt, dorvin-sat.txt, dorvin-hol.txt
    TCivilDate Date;
    int Hour, Minute;
    std::int32_t Walk;  // every file's walking line
    const char* Expected;
};
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.Name; }

const DayCase kDayCases[] = {
    {"FridayEveningTakesTheWeekdayNight", "WSH", {2026, 12, 18}, 23, 50, 0, "weekday 0:30, L 40"},
    {"SaturdayAtTwentyPastMidnightIsStillFriday", "WSH", {2026, 12, 19}, 0, 20, 0, "weekday 0:30, L 10"},
    {"AfterTheWeekdayNightComesSaturdaysTable", "WSH", {2026, 12, 19}, 0, 40, 0, "saturday 7:01, L 381"},
    {"SaturdayAt259", "WSH", {2026, 12, 19}, 2, 59, 0, "saturday 7:01, L 242"},
    {"SaturdayAt300", "WSH", {2026, 12, 19}, 3, 0, 0, "saturday 7:01, L 241"},
    {"SaturdayNightIntoSunday", "WSH", {2026, 12, 19}, 23, 50, 0, "saturday 0:31, L 41"},
    {"SubstituteHolidayMonday", "WSH", {2025, 2, 24}, 8, 30, 0, "holiday 9:02, L 32"},
    {"GoldenWeekMidorinoHi", "WSH", {2026, 5, 4}, 8, 0, 0, "holiday 9:02, L 62"},
    {"GoldenWeekSubstituteWednesdayNight", "WSH", {2026, 5, 6}, 23, 50, 0, "holiday 0:32, L 42"},
    {"GoldenWeekOverOnThursdayAtThree", "WSH", {2026, 5, 7}, 2, 0, 0, "weekday 7:00, L 300"},
    {"GoldenWeekWalkFromSaturdayToTuesdayNight", "WSH", {2026, 5, 2}, 23, 50, 3 * 1440, "holiday 0:32, L 42"},
    {"NewYearsEveIntoNewYearsDay", "WSH", {2026, 12, 31}, 23, 50, 60, "holiday 9:02, L 492"},
    {"NewYearsDayWithoutHolidayTableTakesSaturdays",
     "WS",
     {2026, 12, 31},
     23,
     50,
     60,
     "saturday 7:01, L 371"},
    {"LeapDayFridayNight", "WSH", {2020, 2, 28}, 23, 50, 0, "weekday 0:30, L 40"},
    {"LeapDaySaturdayNightIntoMarch", "WSH", {2020, 2, 29}, 23, 50, 0, "saturday 0:31, L 41"},
    {"LeapDayWalkIntoSundayFirstOfMarch", "WSH", {2020, 2, 29}, 3, 0, 1440, "holiday 9:02, L 362"},
    {"HolidayOnASaturdayIsAHoliday", "WSH", {2024, 11, 23}, 8, 0, 0, "holiday 9:02, L 62"},
    {"ThreeDayWalkAcrossAHolidayWeekend", "WSH", {2027, 1, 8}, 20, 0, 3 * 1440, "holiday 22:42, L 162"},
    {"ThreeDayWalkHolidayMondayTakesSaturdays", "WS", {2027, 1, 8}, 20, 0, 3 * 1440, "saturday 23:41, L 221"},
    {"ThreeDayWalkHolidayMondayTakesHolidays", "WH", {2027, 1, 8}, 20, 0, 3 * 1440, "holiday 22:42, L 162"},
    // dorvin.txt alone: the search of one table, whose walk comes back to
    // hour 20 after hours without a line.
    {"ThreeDayWalkWeekdayTableAlone", "W", {2027, 1, 8}, 20, 0, 3 * 1440, "not found"},
    {"SaturdayWithoutItsTableTakesTheWeekdays", "WH", {2026, 12, 19}, 7, 30, 0, "weekday 8:00, L 30"},
    {"SundayWithoutItsTableTakesSaturdays", "WS", {2026, 12, 20}, 7, 30, 0, "saturday 23:41, L 971"},
    {"SundayWithItsTableAlone", "WH", {2026, 12, 20}, 7, 30, 0, "holiday 9:02, L 92"},
    {"SundayWithTheWeekdayTableAlone", "W", {2026, 12, 20}, 7, 30, 0, "weekday 8:00, L 30"},
};

class DaySearchTest : public testing::TestWithParam<DayCase> {};

TEST_P(DaySearchTest, FindsTheDeparture)
{
    const DayCase& c = GetParam();
    const std::string files = c.Files;
    const TTables tables(Weekday(c.Walk), files.find('S') != std::string::npos ? Saturday(c.Walk) : "",
                         files.find('H') != std::string::npos ? Holiday(c.Walk) : "");
    EXPECT_EQ(Describe(FindNextDeparture(tables.Get(), c.Date, c.Hour, c.Minute)), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, DaySearchTest, testing::ValuesIn(kDayCases),
                         [](const testing::TestParamInfo<DayCase>& info) { return info.param.Name; });

// Each file's own walking line: the one of the table that counts now, for
// the whole search.
TEST(DaySearchWalkTest, TheTableThatCountsNowGivesTheWalk)
{
    const TTables tables(Weekday(0), Saturday(10), Holiday(20));
    EXPECT_EQ(Describe(FindNextDeparture(tables.Get(), {2026, 12, 19}, 0, 20)), "weekday 0:30, L 10");
    EXPECT_EQ(Describe(FindNextDeparture(tables.Get(), {2026, 12, 19}, 3, 0)), "saturday 7:01, L 231");
    // At 2:00 on Sunday Saturday's night is on, with Saturday's walk.
    EXPECT_EQ(Describe(FindNextDeparture(tables.Get(), {2026, 12, 20}, 2, 0)), "holiday 9:02, L 412");
    EXPECT_EQ(tables.Get().TableAt({2026, 12, 19}, 2), TDayKind::Weekday);
    EXPECT_EQ(tables.Get().TableAt({2026, 12, 19}, 3), TDayKind::Saturday);
    EXPECT_EQ(tables.Get().TableAt({2026, 12, 21}, 2), TDayKind::Holiday);  // Sunday's night
}

// Where one table's rules wrap around its own list, the days go on into the
// next day's table instead.
TEST(DaySearchWrapTest, TheNextDayIsJustTheNextDay)
{
    // Tokens before the first hour line are no departures: «+5» is no
    // minute of hour 8, and Sunday (Saturday's table) has 7:01.
    const TTables head(Weekday(0), "+5\r\n*7,01\r\n", "");
    EXPECT_EQ(Describe(FindNextDeparture(head.Get(), {2026, 12, 19}, 8, 0)), "saturday 7:01, L 1376");
    // A single hour line, and the hour before it has none: alone the search
    // would give up; here Sunday's 6:31 counts.
    const TTables single(Weekday(0), "*6,31\r\n", "");
    EXPECT_EQ(Describe(FindNextDeparture(single.Get(), {2026, 12, 19}, 6, 50)), "saturday 6:31, L 1421");
    // No minutes in any table: nothing, after bounded work.
    const TTables empty("*6\r\n", "*6\r\n", "*6\r\n");
    EXPECT_EQ(Describe(FindNextDeparture(empty.Get(), {2026, 12, 19}, 6, 50)), "not found");
    // Every other rule of one table holds: an empty token ends the hour, a
    // walking line right after an hour line is a minute of it, of two lines
    // of one hour the first counts.
    const TTables rules("*7,,58\r\n*8,10\r\n+15\r\n*8,55\r\n", "*0\r\n", "*0\r\n");
    EXPECT_EQ(Describe(FindNextDeparture(rules.Get(), {2026, 12, 18}, 7, 0)), "weekday 8:10, L 55");
    EXPECT_EQ(Describe(FindNextDeparture(rules.Get(), {2026, 12, 18}, 7, 56)), "weekday 8:+15, L 4");
    EXPECT_EQ(Describe(FindNextDeparture(rules.Get(), {2026, 12, 18}, 8, 1)), "weekday 8:10, L 4314");
}

// Near the 32-bit limits: a time, a target or a number of minutes left
// beyond them is never reached.
TEST(DaySearchBoundsTest, ThirtyTwoBitLimits)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const TTables beyond(Weekday(kMax), Saturday(kMax), Holiday(kMax));
    EXPECT_EQ(Describe(FindNextDeparture(beyond.Get(), {2026, 12, 18}, 12, 0)), "not found");
    const TTables huge("*7," + std::to_string(kMax) + ",00\r\n", "*7,01\r\n", "");
    EXPECT_EQ(Describe(FindNextDeparture(huge.Get(), {2026, 12, 18}, 8, 0)), "saturday 7:01, L 1381");
}

// The search hour by hour over the service days, as simple as it can be:
// the reference for the work-saving search, on times where a brute walk
// from just before the target finds the same (minutes 0..119).
DepartureResult WalkEveryHour(const TDayTables& tables, const TCivilDate& date, int hour, int minute)
{
    const std::int64_t today = DayNumber(date);
    auto tableOf = [&](std::int64_t d) {
        const std::int64_t hours = d - kServiceDayStartHour;
        const std::int64_t day = today + (hours >= 0 ? hours / 24 : -((-hours + 23) / 24));
        return tables.TableOf(day);
    };
    const std::int64_t target = std::int64_t{hour} * 60 + minute + tables.WalkOf(tableOf(hour));
    for (std::int64_t d = std::max<std::int64_t>(hour, target / 60 - 3);
         d < target / 60 + std::int64_t{60} * 24; ++d) {
        const TDayKind table = tableOf(d);
        const THourBlock& b = tables.TokensOf(table).Blocks()[static_cast<std::size_t>(d % 24)];
        if (!b.HasHeader) continue;
        for (std::size_t k = 0; k < b.Values.size(); ++k) {
            const std::int64_t time = d * 60 + b.Values[k];
            if (time >= target && time <= std::numeric_limits<std::int32_t>::max()) {
                return {true, static_cast<int>(d % 24),
                        tables.TokensOf(table).BlockToken(static_cast<int>(d % 24), k),
                        static_cast<std::int32_t>(time - target), table};
            }
        }
    }
    return {};
}

TEST(DaySearchModelTest, AgreesWithAWalkOfEveryHour)
{
    std::mt19937 random(41);
    std::string walkLine;
    auto table = [&](int lines) {
        std::string text = "Stop\r\n" + walkLine;
        for (int i = 0; i < lines; ++i) {
            text += "*" + std::to_string(random() % 24);
            for (unsigned m = random() % 4; m > 0; --m) text += "," + std::to_string(random() % 120);
            text += "\r\n";
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::int32_t walk = round % 3 == 0 ? static_cast<std::int32_t>(random() % 30000)
                                                 : static_cast<std::int32_t>(random() % 2000000000);
        walkLine = "+" + std::to_string(walk) + "\r\n";
        const TTables tables(table(1 + static_cast<int>(random() % 5)),
                             round % 4 == 1 ? "" : table(1 + static_cast<int>(random() % 3)),
                             round % 4 == 2 ? "" : table(1 + static_cast<int>(random() % 3)));
        const TCivilDate date =
            DateOfDayNumber(DayNumber({2000, 1, 1}) + static_cast<std::int64_t>(random() % 20000));
        const int hour = static_cast<int>(random() % 24);
        const int minute = static_cast<int>(random() % 60);
        if (tables.Get().OnlyWeekday()) continue;
        ASSERT_EQ(Describe(FindNextDeparture(tables.Get(), date, hour, minute)),
                  Describe(WalkEveryHour(tables.Get(), date, hour, minute)))
            << date.Year << "-" << date.Month << "-" << date.Day << " " << hour << ":" << minute << " walk "
            << walk;
    }
}

}  // namespace

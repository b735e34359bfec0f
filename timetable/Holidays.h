#pragma once

// Dates of the Gregorian calendar and Japan's national holidays, worked out
// by the rules of the law, so that no list needs updating.

#include <compare>
#include <cstdint>

struct TCivilDate {
    int Year = 1970;
    int Month = 1;  // 1..12
    int Day = 1;    // 1..31
    friend auto operator<=>(const TCivilDate&, const TCivilDate&) = default;
};

// Division rounded down, for days and hours before a zero.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01, negative before it, and back.
std::int64_t DayNumber(const TCivilDate& date);
TCivilDate DateOfDayNumber(std::int64_t day);

// 0 for Sunday to 6 for Saturday.
int WeekdayOf(std::int64_t day);
inline constexpr int kSunday = 0;
inline constexpr int kMonday = 1;
inline constexpr int kSaturday = 6;

// Whether the day is a national holiday: a named holiday (国民の祝日, the
// one-time days included), a substitute holiday (振替休日) or a citizens'
// holiday (国民の休日). The rules of each year from 1955 on; before it the
// rules in force now. Beyond the published equinoxes, the usual formula.
bool IsNationalHoliday(std::int64_t day);

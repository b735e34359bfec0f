#include "Holidays.h"

#include <algorithm>
#include <cmath>

namespace {

// Years before the first one the calendar knows are given today's rules.
constexpr int kFirstRulesYear = 1955;
constexpr int kTodaysRules = 9999;

int RulesYear(int year) { return year < kFirstRulesYear ? kTodaysRules : year; }

// Day of the month of the n-th Monday (Happy Monday days).
int NthMonday(int year, int month, int n)
{
    const int first = WeekdayOf(DayNumber({year, month, 1}));
    return 1 + (kMonday - first + 7) % 7 + 7 * (n - 1);
}

// Leap days the Gregorian calendar leaves out after 2100, which the
// formula's constant for 2100-2150 does not know of.
int CenturyLeapDaysSkippedAfter2100(int year)
{
    int skipped = 0;
    for (int century = 2200; century <= year; century += 100) skipped += century % 400 != 0 ? 1 : 0;
    return skipped;
}

// The usual formula for the equinox days, as the government's own almanac
// gives them; carried on past 2150 with the leap days the calendar skips,
// and kept to the days an equinox can fall on.
int EquinoxDay(int year, double before1980, double until2099, double until2150, int earliest, int latest)
{
    const double since1980 = year - 1980;
    double constant = until2099;
    std::int64_t leapDays = FloorDiv(year - 1980, 4);
    if (year < 1980) {
        constant = before1980;
        leapDays = (year - 1983) / 4;  // truncated, as the formula has it
    } else if (year > 2099) {
        constant = until2150 + CenturyLeapDaysSkippedAfter2100(year);
    }
    const double day = std::floor(constant + 0.242194 * since1980 - static_cast<double>(leapDays));
    return static_cast<int>(std::clamp(day, static_cast<double>(earliest), static_cast<double>(latest)));
}

int VernalEquinoxDay(int year) { return EquinoxDay(year, 20.8357, 20.8431, 21.8510, 19, 22); }
int AutumnalEquinoxDay(int year) { return EquinoxDay(year, 23.2588, 23.2488, 24.2488, 21, 25); }

// The days the holiday law and its special laws name, by the rules of the
// year (国民の祝日).
bool IsNamedHoliday(const TCivilDate& date)
{
    const int y = date.Year;
    const int r = RulesYear(y);
    const int d = date.Day;
    switch (date.Month) {
    case 1: return d == 1 || d == (r >= 2000 ? NthMonday(y, 1, 2) : 15);
    case 2: return (d == 11 && r >= 1967) || (d == 23 && r >= 2020) || (y == 1989 && d == 24);
    case 3: return d == VernalEquinoxDay(y);
    case 4: return d == 29 || (y == 1959 && d == 10);
    case 5: return d == 3 || d == 5 || (d == 4 && r >= 2007) || (y == 2019 && d == 1);
    case 6: return y == 1993 && d == 9;
    case 7:
        // Moved for the Olympic Games of 2020, held in 2021.
        if (y == 2020) return d == 23 || d == 24;
        if (y == 2021) return d == 22 || d == 23;
        if (r >= 2003) return d == NthMonday(y, 7, 3);
        return r >= 1996 && d == 20;
    case 8:
        if (y == 2020) return d == 10;
        if (y == 2021) return d == 8;
        return r >= 2016 && d == 11;
    case 9:
        if (d == AutumnalEquinoxDay(y)) return true;
        if (r >= 2003) return d == NthMonday(y, 9, 3);
        return r >= 1966 && d == 15;
    case 10:
        if (y == 2019 && d == 22) return true;
        if (y == 2020 || y == 2021) return false;
        if (r >= 2000) return d == NthMonday(y, 10, 2);
        return r >= 1966 && d == 10;
    case 11: return d == 3 || d == 23 || (y == 1990 && d == 12);
    case 12: return d == 23 && r >= 1989 && r <= 2018;
    default: return false;
    }
}

bool IsNamedHoliday(std::int64_t day) { return IsNamedHoliday(DateOfDayNumber(day)); }

// Substitute holidays began on 1973-04-12; until 2006 only the Monday after
// a Sunday holiday, since 2007 the first day after it that is no holiday.
const std::int64_t kSubstitutesFrom = DayNumber({1973, 4, 12});
const std::int64_t kCitizensHolidaysFrom = DayNumber({1985, 12, 27});
const std::int64_t kRulesOf2007 = DayNumber({2007, 1, 1});
const std::int64_t kFirstRulesDay = DayNumber({kFirstRulesYear, 1, 1});

bool RulesOf2007(std::int64_t day) { return day >= kRulesOf2007 || day < kFirstRulesDay; }

bool IsSubstituteHoliday(std::int64_t day)
{
    if (IsNamedHoliday(day)) return false;
    // A run of named holidays is at most a few days long.
    for (std::int64_t back = 1; back <= 7; ++back) {
        const std::int64_t earlier = day - back;
        if (!IsNamedHoliday(earlier)) return false;
        if (WeekdayOf(earlier) != kSunday) continue;
        if (RulesOf2007(earlier)) return true;
        return back == 1 && earlier >= kSubstitutesFrom;
    }
    return false;
}

// A day between two named holidays; until 2006 not a Sunday nor a
// substitute holiday.
bool IsCitizensHoliday(std::int64_t day)
{
    if (day < kCitizensHolidaysFrom && day >= kFirstRulesDay) return false;
    if (IsNamedHoliday(day) || !IsNamedHoliday(day - 1) || !IsNamedHoliday(day + 1)) return false;
    if (RulesOf2007(day)) return true;
    return WeekdayOf(day) != kSunday && !IsSubstituteHoliday(day);
}

}  // namespace

// Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t DayNumber(const TCivilDate& date)
{
    const std::int64_t y = std::int64_t{date.Year} - (date.Month <= 2 ? 1 : 0);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t m = date.Month;
    const std::int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.Day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

TCivilDate DateOfDayNumber(std::int64_t day)
{
    const std::int64_t z = day + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const auto d = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto y = static_cast<int>(yearOfEra + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d};
}

int WeekdayOf(std::int64_t day)
{
    // 1970-01-01 was a Thursday.
    return static_cast<int>(day + 4 - FloorDiv(day + 4, 7) * 7);
}

bool IsNationalHoliday(std::int64_t day)
{
    return IsNamedHoliday(day) || IsSubstituteHoliday(day) || IsCitizensHoliday(day);
}

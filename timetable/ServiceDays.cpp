/*
 * Turns a day number into its kind, and a kind into a table that exists.
 */
#include "ServiceDays.h"

TDayKind DayKindOf(std::int64_t day)
{
    const int weekday = WeekdayOf(day);
    if (weekday == kSunday || IsNationalHoliday(day)) return TDayKind::Holiday;
    return weekday == kSaturday ? TDayKind::Saturday : TDayKind::Weekday;
}

TDayKind TDayTables::TableFor(TDayKind kind) const
{
    if (kind == TDayKind::Holiday && !Has(TDayKind::Holiday)) kind = TDayKind::Saturday;
    // Must come second, so that a Holiday just turned Saturday can still fall to Weekday.
    if (kind == TDayKind::Saturday && !Has(TDayKind::Saturday)) kind = TDayKind::Weekday;
    return kind;
}

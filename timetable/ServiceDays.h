#pragma once

// Which timetable serves a day, and when a day's service begins.

#include <array>
#include <cstdint>

#include "Holidays.h"
#include "TokenList.h"

// The kinds of day, and the tables for them: dorvin.txt, dorvin-sat.txt and
// dorvin-hol.txt.
enum class TDayKind { Weekday, Saturday, Holiday };
inline constexpr std::size_t kDayKinds = 3;

// Japanese tables list the last departures after midnight under the hours
// 0, 1 and 2 of the day they belong to: a day's service runs from 3:00 to
// 3:00 the next morning.
inline constexpr int kServiceDayStartHour = 3;

// Sundays and national holidays are holidays, a holiday on a Saturday too.
TDayKind DayKindOf(std::int64_t day);

// The day whose service runs at `hour` o'clock of calendar day `day`.
inline std::int64_t ServiceDayOf(std::int64_t day, int hour)
{
    return hour < kServiceDayStartHour ? day - 1 : day;
}

// The tables present, each null where its file is absent; the weekday
// table is always there.
struct TDayTables {
    std::array<const TTokenList*, kDayKinds> Tokens{};
    std::array<std::int32_t, kDayKinds> WalkMinutes{};

    [[nodiscard]] bool Has(TDayKind kind) const { return Tokens[static_cast<std::size_t>(kind)] != nullptr; }
    [[nodiscard]] bool OnlyWeekday() const { return !Has(TDayKind::Saturday) && !Has(TDayKind::Holiday); }
    [[nodiscard]] const TTokenList& TokensOf(TDayKind table) const
    {
        return *Tokens[static_cast<std::size_t>(table)];
    }
    [[nodiscard]] std::int32_t WalkOf(TDayKind table) const
    {
        return WalkMinutes[static_cast<std::size_t>(table)];
    }

    // The table a kind of day takes: its own where it exists; a Sunday or
    // holiday else Saturday's, then the weekday's; a Saturday the weekday's.
    [[nodiscard]] TDayKind TableFor(TDayKind kind) const;
    // The table that serves service day `day`.
    [[nodiscard]] TDayKind TableOf(std::int64_t day) const { return TableFor(DayKindOf(day)); }
    // The table that counts at `hour` o'clock on `date`.
    [[nodiscard]] TDayKind TableAt(const TCivilDate& date, int hour) const
    {
        return OnlyWeekday() ? TDayKind::Weekday : TableOf(ServiceDayOf(DayNumber(date), hour));
    }
};

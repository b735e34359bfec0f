// The next departure over days served by different tables.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "Reachable.h"
#include "Search.h"

namespace {

constexpr int kHoursPerDay = 24;
// Walked hour by hour; beyond, each block's first day is worked out.
constexpr std::int64_t kWalkedHours = std::int64_t{2} * kHoursPerDay;
// Every table present serves some day within a few weeks (a weekday, a
// Saturday, a Sunday); the bound only keeps the work finite.
constexpr int kDaysToFindATable = 400;

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Hours are counted from midnight of today and never wrapped (d = 25 is
// 1 o'clock tomorrow), as in the search of one table. The running hours
// walked are the hours from now; the first days hour by hour, then, since
// the first reachable block in the walk's order wins, for each table and
// hour the first day on which its block is reachable and the table serves,
// found directly: at most 3 tables x 24 blocks x a few days, however far
// ahead the walk reaches.
class TDaySearch {
public:
    TDaySearch(const TDayTables& tables, const TCivilDate& date, int hour, int minute)
        : FTables(tables), FToday(DayNumber(date)), FStart(hour)
    {
        const TDayKind now = TableOfHour(hour);
        FTarget = std::int64_t{hour} * 60 + minute + tables.WalkOf(now);
    }

    DepartureResult Run()
    {
        const std::int64_t walkedEnd = FStart + kWalkedHours;
        for (std::int64_t d = FStart; d < walkedEnd; ++d) {
            if (auto found = Scan(TableOfHour(d), d)) return *found;
        }
        return JumpAhead(walkedEnd);
    }

private:
    const THourBlock& BlockOf(TDayKind table, std::int64_t d) const
    {
        return FTables.TokensOf(table).Blocks()[static_cast<std::size_t>(d % kHoursPerDay)];
    }

    // The table serving running hour d, remembered: the days looked at are
    // few and near one another.
    TDayKind TableOfHour(std::int64_t d)
    {
        const std::int64_t day = FToday + FloorDiv(d - kServiceDayStartHour, kHoursPerDay);
        TKnownDay& known = FKnown[static_cast<std::size_t>(day) % FKnown.size()];
        if (!known.Valid || known.Day != day) known = {true, day, FTables.TableOf(day)};
        return known.Table;
    }

    // The first departure of the block, in file order, reachable when the
    // block is scanned at running hour d.
    std::optional<DepartureResult> Scan(TDayKind table, std::int64_t d) const
    {
        const THourBlock& b = BlockOf(table, d);
        if (!b.HasHeader || b.Values.empty() || d * 60 + b.Max < FTarget) return std::nullopt;
        for (std::size_t k = 0; k < b.Values.size(); ++k) {
            const std::int64_t time = d * 60 + b.Values[k];
            if (Reachable(time, FTarget)) {
                const int blockIndex = static_cast<int>(d % kHoursPerDay);
                return DepartureResult{true, blockIndex, FTables.TokensOf(table).BlockToken(blockIndex, k),
                                       static_cast<std::int32_t>(time - FTarget), table};
            }
        }
        return std::nullopt;
    }

    // The first running hour from `from` on, at hour of day h, served by
    // `table`, at which a departure `value` minutes after the hour is
    // reachable.
    std::optional<std::int64_t> FirstHour(TDayKind table, int h, std::int64_t value, std::int64_t from)
    {
        std::int64_t d = std::max(from, CeilDiv(FTarget - value, 60));
        d += ((h - d % kHoursPerDay) % kHoursPerDay + kHoursPerDay) % kHoursPerDay;
        for (int day = 0; day < kDaysToFindATable; ++day, d += kHoursPerDay) {
            // Past 32 bits here, and later only further.
            if (!Reachable(d * 60 + value, FTarget)) return std::nullopt;
            if (TableOfHour(d) == table) return d;
        }
        return std::nullopt;
    }

    DepartureResult JumpAhead(std::int64_t from)
    {
        std::optional<DepartureResult> best;
        std::int64_t bestHour = 0;
        for (const TDayKind table : {TDayKind::Weekday, TDayKind::Saturday, TDayKind::Holiday}) {
            if (!FTables.Has(table)) continue;
            for (int h = 0; h < kHoursPerDay; ++h) {
                const THourBlock& b = BlockOf(table, h);
                if (!b.HasHeader || b.Values.empty()) continue;
                // The largest value gets there first, unless it overshoots
                // 32 bits; then each value on its own.
                std::optional<std::int64_t> d = FirstHour(table, h, b.Max, from);
                if (!d) {
                    for (const std::int32_t value : b.Values) {
                        const auto e = FirstHour(table, h, value, from);
                        if (e && (!d || *e < *d)) d = e;
                    }
                }
                if (!d || (best && *d >= bestHour)) continue;
                if (auto found = Scan(table, *d)) {
                    best = found;
                    bestHour = *d;
                }
            }
        }
        return best ? *best : DepartureResult{};
    }

    struct TKnownDay {
        bool Valid = false;
        std::int64_t Day = 0;
        TDayKind Table = TDayKind::Weekday;
    };

    const TDayTables& FTables;
    const std::int64_t FToday;
    const int FStart;
    std::int64_t FTarget = 0;
    std::array<TKnownDay, 64> FKnown{};
};

}  // namespace

DepartureResult FindNextDeparture(const TDayTables& tables, const TCivilDate& date, int hour, int minute)
{
    if (tables.OnlyWeekday())
        return FindNextDeparture(tables.TokensOf(TDayKind::Weekday), tables.WalkOf(TDayKind::Weekday), hour,
                                 minute);
    return TDaySearch(tables, date, hour, minute).Run();
}

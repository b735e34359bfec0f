#include "Search.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Reachable.h"
#include "Timetable.h"

namespace {

constexpr int kHoursPerDay = 24;
constexpr std::int64_t kMinutesPerDay = std::int64_t{24} * 60;
// Advances in a row without a minute token after which nothing can be found.
constexpr int kDryLimit = 25;
// After two turns of the clock the walk repeats itself every day.
constexpr int kSimulatedHours = 2 * kHoursPerDay;
// One search. The first 48 hours are walked step by step, exactly as the
// rule reads: hour to hour, block by block, with the wrap flag and the dry
// count. By then the walk either ended or repeats every day, each departure
// 1440 minutes later than the day before, so the day on which a departure
// first becomes reachable is worked out directly instead of walked to.
// The blocks and their values come with the token list, converted once.
class TSearch {
public:
    TSearch(const TTokenList& tokens, std::int32_t walkMinutes, int hour, int minute)
        : FTokens(tokens), FStart(hour), FTarget(std::int64_t{hour} * 60 + minute + walkMinutes)
    {
    }

    DepartureResult Run()
    {
        const int S = FStart;
        FHour = S;
        FDay = S;
        bool wrapped = false;
        if (!Block(FHour).HasHeader) {
            if (!Advance()) return {};
            wrapped = true;
        }
        for (;;) {
            while (!Block(FHour).HasHeader && FHour != S) {
                if (!Advance()) return {};
                wrapped = true;
            }
            if ((!Block(FHour).HasHeader || FHour == S) && wrapped) return {};
            if (FDay - S == kSimulatedHours) return JumpAhead();
            wrapped = false;
            const int block = Block(FHour).HasHeader ? FHour : kHeadBlock;
            if (auto found = Scan(block, FDay)) return *found;
            if (FDay - S >= kHoursPerDay) FSecondDay[FVisits++] = {block, FDay};
            if (!Advance()) return {};
        }
    }

private:
    struct TVisit {
        int Block;
        int Day;  // running hour of the visit on the second day
    };

    const THourBlock& Block(int index) const { return FTokens.Blocks()[static_cast<std::size_t>(index)]; }

    bool Advance()
    {
        FHour = (FHour + 1) % kHoursPerDay;
        ++FDay;
        return ++FDry < kDryLimit;
    }

    bool Reachable(std::int64_t time) const { return ::Reachable(time, FTarget); }

    // The first departure of the block, in file order, reachable when the
    // block is scanned at running hour `day`.
    std::optional<DepartureResult> Scan(int index, std::int64_t day)
    {
        const THourBlock& b = Block(index);
        if (!b.Values.empty()) FDry = 0;
        if (b.Values.empty() || day * 60 + b.Max < FTarget) return std::nullopt;
        for (std::size_t k = 0; k < b.Values.size(); ++k) {
            const std::int64_t time = day * 60 + b.Values[k];
            if (Reachable(time)) {
                return DepartureResult{true, static_cast<int>(day % kHoursPerDay),
                                       FTokens.BlockToken(index, k),
                                       static_cast<std::int32_t>(time - FTarget)};
            }
        }
        return std::nullopt;
    }

    // Whole days after the second day until the value first reaches the
    // target, if it is still within 32 bits then.
    std::optional<std::int64_t> DaysUntilReachable(std::int64_t timeOnSecondDay) const
    {
        const std::int64_t shortBy = FTarget - timeOnSecondDay;
        const std::int64_t days =
            shortBy <= kMinutesPerDay ? 1 : (shortBy + kMinutesPerDay - 1) / kMinutesPerDay;
        if (!Reachable(timeOnSecondDay + days * kMinutesPerDay)) return std::nullopt;
        return days;
    }

    // From the third day on, day k sees the blocks of the second day in the
    // same order, (k - 1) * 1440 minutes later.
    DepartureResult JumpAhead()
    {
        std::optional<std::int64_t> bestDays;
        const TVisit* best = nullptr;
        for (std::size_t v = 0; v < FVisits; ++v) {
            const TVisit& visit = FSecondDay[v];
            const THourBlock& b = Block(visit.Block);
            if (b.Values.empty()) continue;
            const std::int64_t base = std::int64_t{visit.Day} * 60;
            // The largest value gets there first, unless it overshoots 32 bits;
            // then each value of the block is tried on its own.
            std::optional<std::int64_t> days = DaysUntilReachable(base + b.Max);
            if (!days) {
                for (const std::int32_t value : b.Values) {
                    const auto d = DaysUntilReachable(base + value);
                    if (d && (!days || *d < *days)) days = d;
                }
            }
            if (days && (!bestDays || *days < *bestDays)) {
                bestDays = days;
                best = &visit;
            }
        }
        if (best == nullptr) return {};
        const auto found = Scan(best->Block, best->Day + *bestDays * kHoursPerDay);
        return found ? *found : DepartureResult{};
    }

    const TTokenList& FTokens;
    const int FStart;
    const std::int64_t FTarget;
    std::array<TVisit, kHoursPerDay> FSecondDay{};  // at most one visit an hour
    std::size_t FVisits = 0;
    int FHour = 0;
    int FDay = 0;
    int FDry = 0;
};

}  // namespace

DepartureResult FindNextDeparture(const TTokenList& tokens, std::int32_t walkMinutes, int hour, int minute)
{
    return TSearch(tokens, walkMinutes, hour, minute).Run();
}

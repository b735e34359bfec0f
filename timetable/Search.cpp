#include "Search.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "Timetable.h"

namespace {

constexpr int kHoursPerDay = 24;
constexpr std::int64_t kMinutesPerDay = std::int64_t{24} * 60;
// Advances in a row without a minute token after which nothing can be found.
constexpr int kDryLimit = 25;
// After two turns of the clock the walk repeats itself every day.
constexpr int kSimulatedHours = 2 * kHoursPerDay;
// Block index of the tokens at the head of the list, scanned when the
// start hour has no header of its own.
constexpr int kHeadBlock = kHoursPerDay;

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

bool Fits32(std::int64_t v) { return v >= kMin32 && v <= kMax32; }

// The hour h when `token` is exactly "*" + decimal h (0..23), else -1.
int HeaderHour(const std::string& token)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (token.size() == 2 && token[0] == '*' && digit(token[1])) return token[1] - '0';
    if (token.size() == 3 && token[0] == '*' && (token[1] == '1' || token[1] == '2') && digit(token[2])) {
        const int h = (token[1] - '0') * 10 + (token[2] - '0');
        return h < kHoursPerDay ? h : -1;
    }
    return -1;
}

// One search. The first 48 hours are walked step by step, exactly as the
// rule reads: hour to hour, block by block, with the wrap flag and the dry
// count. By then the walk either ended or repeats every day, each departure
// 1440 minutes later than the day before, so the day on which a departure
// first becomes reachable is worked out directly instead of walked to.
// Every block is converted once, when first scanned.
class TSearch {
public:
    TSearch(const TTokenList& tokens, std::int32_t walkMinutes, int hour, int minute)
        : FTokens(tokens), FStart(hour), FTarget(std::int64_t{hour} * 60 + minute + walkMinutes)
    {
        std::array<int, kHoursPerDay> headers;
        headers.fill(-1);
        int missing = kHoursPerDay;
        for (int i = 0; i < tokens.Count() && missing > 0; ++i) {
            const int h = HeaderHour(tokens[i]);
            if (h >= 0 && headers[static_cast<std::size_t>(h)] < 0) {
                headers[static_cast<std::size_t>(h)] = i;
                --missing;
            }
        }
        for (int h = 0; h < kHoursPerDay; ++h) {
            const int header = headers[static_cast<std::size_t>(h)];
            Block(h).HasHeader = header >= 0;
            Block(h).FirstToken = header + 1;
        }
        Block(kHeadBlock).FirstToken = 0;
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
            if (FDay - S >= kHoursPerDay) FSecondDay.push_back({block, FDay});
            if (!Advance()) return {};
        }
    }

private:
    struct TBlock {
        bool HasHeader = false;
        int FirstToken = 0;
        bool Converted = false;
        std::size_t FirstValue = 0;  // into FValues
        std::size_t Count = 0;
        std::int32_t Max = 0;
    };

    struct TVisit {
        int Block;
        int Day;  // running hour of the visit on the second day
    };

    TBlock& Block(int index) { return FBlocks[static_cast<std::size_t>(index)]; }

    bool Advance()
    {
        FHour = (FHour + 1) % kHoursPerDay;
        ++FDay;
        return ++FDry < kDryLimit;
    }

    // The run of tokens after the header that ParseInteger accepts.
    TBlock& Converted(int index)
    {
        TBlock& b = Block(index);
        if (b.Converted) return b;
        b.Converted = true;
        b.FirstValue = FValues.size();
        for (int i = b.FirstToken; i < FTokens.Count(); ++i) {
            const TIntegerParse value = ParseInteger(FTokens[i]);
            if (!value.Succeeded) break;
            if (b.Count == 0 || value.Value > b.Max) b.Max = value.Value;
            FValues.push_back(value.Value);
            ++b.Count;
        }
        return b;
    }

    // Out-of-range times, targets and results can never be reached.
    bool Reachable(std::int64_t time) const
    {
        return Fits32(time) && Fits32(FTarget) && time >= FTarget && Fits32(time - FTarget);
    }

    // The first departure of the block, in file order, reachable when the
    // block is scanned at running hour `day`.
    std::optional<DepartureResult> Scan(int index, std::int64_t day)
    {
        const TBlock& b = Converted(index);
        if (b.Count > 0) FDry = 0;
        if (b.Count == 0 || day * 60 + b.Max < FTarget) return std::nullopt;
        for (std::size_t k = 0; k < b.Count; ++k) {
            const std::int64_t time = day * 60 + FValues[b.FirstValue + k];
            if (Reachable(time)) {
                return DepartureResult{true, static_cast<int>(day % kHoursPerDay),
                                       FTokens[b.FirstToken + static_cast<int>(k)],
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
        for (const TVisit& visit : FSecondDay) {
            const TBlock& b = Block(visit.Block);
            if (b.Count == 0) continue;
            const std::int64_t base = std::int64_t{visit.Day} * 60;
            // The largest value gets there first, unless it overshoots 32 bits;
            // then each value of the block is tried on its own.
            std::optional<std::int64_t> days = DaysUntilReachable(base + b.Max);
            if (!days) {
                for (std::size_t k = 0; k < b.Count; ++k) {
                    const auto d = DaysUntilReachable(base + FValues[b.FirstValue + k]);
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
    std::array<TBlock, kHoursPerDay + 1> FBlocks{};
    std::vector<std::int32_t> FValues;
    std::vector<TVisit> FSecondDay;
    int FHour = 0;
    int FDay = 0;
    int FDry = 0;
};

}  // namespace

DepartureResult FindNextDeparture(const TTokenList& tokens, std::int32_t walkMinutes, int hour, int minute)
{
    return TSearch(tokens, walkMinutes, hour, minute).Run();
}

#include "Placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// In 64 bits: a position read from the settings file may be any int, and
// its far edge must not overflow.
struct TSpan {
    std::int64_t Start;
    std::int64_t Length;
};

// Where [start, start + length) must begin to lie within [low, high); none
// when it is longer than the range.
std::optional<std::int64_t> Within(TSpan span, std::int64_t low, std::int64_t high)
{
    if (span.Length > high - low) return std::nullopt;
    return std::clamp(span.Start, low, high - span.Length);
}

}  // namespace

TPlace PlaceStripOnScreens(int left, int top, int width, int height, const std::vector<tk::TRect>& workAreas)
{
    const TSpan across{left, width};
    const TSpan down{top, height};
    std::optional<TPlace> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const tk::TRect& area : workAreas) {
        const auto x = Within(across, area.Left, area.Right);
        const auto y = Within(down, area.Top, area.Bottom);
        if (!x || !y) continue;
        // Each move may reach 2^32, its square 2^64: compared in double.
        const auto dx = static_cast<double>(*x - left);
        const auto dy = static_cast<double>(*y - top);
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = TPlace{static_cast<int>(*x), static_cast<int>(*y)};
        }
    }
    if (best) return *best;
    if (workAreas.empty()) return {left, top};
    return {workAreas.front().Left, workAreas.front().Top};
}

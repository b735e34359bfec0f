/*
 * Serves box labels and a bounds-checked minutes lookup from one constant table.
 */
#include "Thresholds.h"

#include "WindowTexts.h"

using namespace window_texts;

namespace {

// "OFF" must stay first: ReturnAsAsked selects item 0 to stop the tray policy.
constexpr TThresholdItem kItems[] = {
    {kThresholdOff, std::nullopt},
    {kThreshold30, 30},
    {kThreshold10, 10},
    {kThreshold5, 5},
};

}  // namespace

std::span<const TThresholdItem> ThresholdItems() { return kItems; }

std::optional<std::int32_t> ThresholdOf(int index)
{
    // With four rows, 3 gives 5 minutes and 4 gives none.
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(kItems)) return std::nullopt;
    return kItems[static_cast<std::size_t>(index)].Minutes;
}

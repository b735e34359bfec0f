#pragma once

// The items of the threshold box cbICON, in order: what each one reads and
// the threshold it chooses. Filling the box and the tray policy both read
// this table, and the item index is the position in it.

#include <cstdint>
#include <optional>
#include <span>

struct TThresholdItem {
    const char* Label;  // code page 932
    // More minutes left than this, and the folded window waits in the
    // notification area; none for "OFF".
    std::optional<std::int32_t> Minutes;
};

std::span<const TThresholdItem> ThresholdItems();

// The threshold chosen by item `index`: none for "OFF", for -1 (no item)
// and for any index outside the table.
std::optional<std::int32_t> ThresholdOf(int index);

#pragma once

// What the common code keeps for every backend; included by backends only,
// never by the window code. See Forms.h for the contract.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Forms.h"

namespace tk::common {

// Every form alive, in the order they were made; each form is in it from
// its construction to its destruction.
const std::vector<TForm*>& Forms();
// The live form with the window system's handle `handle`, or null.
TForm* FormByHandle(std::uintptr_t handle);

// What a copy's claim of its program folder came to.
enum class TFolderClaimOutcome {
    Held,        // this process holds the folder
    HandedOver,  // another process holds it and has been told of this start
    Unanswered,  // another process holds the folder but did not answer in time
    Failed,      // neither could be done: run as if alone
};

// The name under which a copy of the program claims its folder: "dorvin-"
// and a hash of the folder's bytes, the same in every build, short enough
// for any name space the system has.
std::string FolderClaimName(std::string_view folder);

// The controls of one form by tab order; a control holds one place, and a
// place one control. The backend links the controls in the order given.
template <class TControl>
class TTabOrder {
public:
    // Gives `control` the place `order`; returns every control in tab order.
    std::vector<TControl> Place(TControl control, int order)
    {
        std::erase_if(FPlaces, [&](const auto& place) { return place.second == control; });
        FPlaces[order] = control;
        std::vector<TControl> chain;
        for (const auto& [place, placed] : FPlaces) chain.push_back(placed);
        return chain;
    }
    // The control that takes the focus when the form is activated.
    [[nodiscard]] std::optional<TControl> First() const
    {
        if (FPlaces.empty()) return std::nullopt;
        return FPlaces.begin()->second;
    }

private:
    std::map<int, TControl> FPlaces;
};

}  // namespace tk::common

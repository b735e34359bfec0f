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

#include "BoxText.h"
#include "Forms.h"

namespace tk::common {

// Every form alive, in the order they were made; each form is in it from
// its construction to its destruction.
const std::vector<TForm*>& Forms();
// The live form with the window system's handle `handle`, or null.
TForm* FormByHandle(std::uintptr_t handle);
// Dispatches `event` of every form alive now, for news that concerns all
// (the clock); a form ended by an earlier handler is passed over.
void DispatchToEveryForm(TNotifyEvent TForm::*event);

// What a copy's claim of its program folder came to.
enum class TFolderClaimOutcome {
    Held,        // this process holds the folder
    HandedOver,  // another process holds it and has been told of this start
    Unanswered,  // another process holds the folder but did not answer in time
    Failed,      // neither could be done: run as if alone
    Taken,       // another user holds every name the claim could take
};

// The name under which a copy of the program claims its folder: "dorvin-"
// and a hash of the bytes that identify the folder (the system's own
// identity of it, not the path it was reached by), the same in every build,
// short enough for any name space the system has.
std::string FolderClaimName(std::string_view folderIdentity);

// Whether a start goes on after its claim of the folder came to `outcome`:
// where this copy holds the folder, or no claim could be made. A start whose
// folder is held by a copy that does not answer shows a box that names the
// folder as the system does, and ends rather than run beside it, since both
// would write dorvin.ini; so does a start whose every claim another user took.
bool StartsAfterClaim(TFolderClaimOutcome outcome, const std::string& nativeFolder);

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

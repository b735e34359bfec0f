#pragma once

// What the common code keeps for every backend; included by backends only,
// never by the window code. See Forms.h for the contract.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Forms.h"

namespace tk::common {

// Every form alive, in the order they were made; each form is in it from
// its construction to its destruction.
const std::vector<TForm*>& Forms();
// The live form with the window system's handle `handle`, or null.
TForm* FormByHandle(std::uintptr_t handle);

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

// A height asked for that the window system's title bar alone does not fit
// in: the window shows its title bar alone, and while it keeps exactly that
// height it answers with the height asked for, so that a fold to a height
// lower than the system's title bar still reads as that height.
struct TFittedHeight {
    int Applied = 0;             // the outer height given to the window
    int Reported = 0;            // what the window answers while it is Applied high
    bool TitleBarAlone = false;  // Applied is the title bar's height alone
};

// `titleBarOnly`: the outer height of the window with no client area.
constexpr TFittedHeight FitToTitleBar(int requested, int titleBarOnly)
{
    return {std::max(requested, titleBarOnly), requested, requested <= titleBarOnly};
}

// A window the user has resized since answers with its own height. One given
// its title bar alone that still shows no more than a pixel below it answers
// as asked: Wine gives such a window back the 1 px client area an X window
// needs each time it is shown again.
constexpr int ReportedHeight(const TFittedHeight& fit, int actual, int clientHeight)
{
    const bool stillTitleBarAlone = fit.TitleBarAlone && actual > fit.Applied && clientHeight <= 1;
    return actual == fit.Applied || stillTitleBarAlone ? fit.Reported : actual;
}

}  // namespace tk::common

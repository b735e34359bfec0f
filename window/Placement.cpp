#include "Placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "StripLayout.h"
#include "Unit1.h"

namespace {

// In 64 bits: a place read from the settings file may be any int, and its
// far edge, or a move to it, must not overflow.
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

// The nearest place where `box` lies wholly on one of the work areas, if
// any can hold it.
std::optional<TPlace> Nearest(const tk::TRect& box, const std::vector<tk::TRect>& workAreas)
{
    const TSpan across{box.Left, box.Width};
    const TSpan down{box.Top, box.Height};
    std::optional<TPlace> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const tk::TRect& area : workAreas) {
        // The far edges, start and length summed, in 64 bits as well.
        const auto x = Within(across, area.Left, std::int64_t{area.Left} + area.Width);
        const auto y = Within(down, area.Top, std::int64_t{area.Top} + area.Height);
        if (!x || !y) continue;
        // Each move may reach 2^32, its square 2^64: compared in double.
        const auto dx = static_cast<double>(*x - box.Left);
        const auto dy = static_cast<double>(*y - box.Top);
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            // Within an area's edges, which are ints.
            best = TPlace{static_cast<int>(*x), static_cast<int>(*y)};
        }
    }
    return best;
}

int ClampedToInt(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

TPlace PlaceWindowOnScreens(const tk::TRect& window, int stripHeight, const std::vector<tk::TRect>& workAreas)
{
    if (workAreas.empty()) return {window.Left, window.Top};
    if (auto whole = Nearest(window, workAreas)) return *whole;
    if (auto strip = Nearest({window.Left, window.Top, window.Width, stripHeight}, workAreas)) return *strip;
    return {workAreas.front().Left, workAreas.front().Top};
}

TPlace PullBackBeyondScreens(TPlace saved, int backLeft, int backTop, const std::vector<tk::TRect>& workAreas)
{
    if (workAreas.empty()) return saved;
    // The far edges, start and length summed, in 64 bits.
    const auto farEdge = [](int start, int length) { return std::int64_t{start} + length; };
    std::int64_t right = farEdge(workAreas.front().Left, workAreas.front().Width);
    std::int64_t bottom = farEdge(workAreas.front().Top, workAreas.front().Height);
    for (const tk::TRect& area : workAreas) {
        right = std::max(right, farEdge(area.Left, area.Width));
        bottom = std::max(bottom, farEdge(area.Top, area.Height));
    }
    TPlace place = saved;
    if (saved.Left > right) place.Left = ClampedToInt(right - backLeft);
    if (saved.Top > bottom) place.Top = ClampedToInt(bottom - backTop);
    return place;
}

// --- the countdown window on the screens ---------------------------------

void TForm1::ClampToScreen()
{
    constexpr int kPullBackTop = 100;
    const TPlace place =
        PullBackBeyondScreens({Left(), Top()}, Scaled(kWidth), Scaled(kPullBackTop), tk::ScreenWorkAreas());
    if (place.Left != Left()) SetLeft(place.Left);
    if (place.Top != Top()) SetTop(place.Top);
}

void TForm1::KeepWindowOnScreen()
{
    // Width, height and strip in the same pixels as the place and the areas.
    const TPlace place = PlaceWindowOnScreens({Left(), Top(), Width(), Height()}, Scaled(tk::strip::kHeight),
                                              tk::ScreenWorkAreas());
    if (place.Left != Left()) SetLeft(place.Left);
    if (place.Top != Top()) SetTop(place.Top);
}

void TForm1::SetHeightOnScreen(int height)
{
    SetHeight(height);
    KeepWindowOnScreen();
}

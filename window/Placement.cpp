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

// The nearest place where a box of `width` x `height` at (left, top) lies
// wholly on one of the work areas, if any can hold it.
std::optional<TPlace> Nearest(int left, int top, int width, int height,
                              const std::vector<tk::TRect>& workAreas)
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

TPlace PlaceWindowOnScreens(const TWindowBox& window, const std::vector<tk::TRect>& workAreas)
{
    if (workAreas.empty()) return {window.Left, window.Top};
    if (auto whole = Nearest(window.Left, window.Top, window.Width, window.Height, workAreas)) return *whole;
    if (auto strip = Nearest(window.Left, window.Top, window.Width, window.StripHeight, workAreas))
        return *strip;
    return {workAreas.front().Left, workAreas.front().Top};
}

TPlace PullBackBeyondScreens(TPlace saved, int backLeft, int backTop, const std::vector<tk::TRect>& workAreas)
{
    if (workAreas.empty()) return saved;
    int right = workAreas.front().Right;
    int bottom = workAreas.front().Bottom;
    for (const tk::TRect& area : workAreas) {
        right = std::max(right, area.Right);
        bottom = std::max(bottom, area.Bottom);
    }
    TPlace place = saved;
    if (saved.Left > right) place.Left = ClampedToInt(std::int64_t{right} - backLeft);
    if (saved.Top > bottom) place.Top = ClampedToInt(std::int64_t{bottom} - backTop);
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
    const TPlace place = PlaceWindowOnScreens({Left(), Top(), Width(), Height(), Scaled(tk::strip::kHeight)},
                                              tk::ScreenWorkAreas());
    if (place.Left != Left()) SetLeft(place.Left);
    if (place.Top != Top()) SetTop(place.Top);
}

void TForm1::SetHeightOnScreen(int height)
{
    SetHeight(height);
    KeepWindowOnScreen();
}

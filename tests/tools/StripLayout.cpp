// Prints the window's layout, its place before any settings and the
// threshold box's items for the end-to-end driver, one value a line: a
// name, then numbers. Sizes are outer sizes at 96 dpi; boxes are left, top,
// width and height in window pixels, the controls' in the row under the
// strip.
// Usage: strip_layout

#include <iostream>
#include <string_view>

#include "StripLayout.h"
#include "Thresholds.h"
#include "Unit1.h"
#include "WindowSettings.h"

namespace {

void Print(std::string_view name, const tk::TRect& box)
{
    std::cout << name << ' ' << box.Left << ' ' << box.Top << ' ' << box.Width << ' ' << box.Height << '\n';
}

}  // namespace

int main()
{
    const tk::strip::TGeometry geometry = tk::strip::Geometry(TForm1::kWidth, 96);
    std::cout << "width " << TForm1::kWidth << '\n'
              << "unfolded_height " << TForm1::kUnfoldedHeight << '\n'
              << "folded_height " << tk::strip::kHeight << '\n'
              << "strip_height " << geometry.Height << '\n'
              << "edge_height " << geometry.EdgeHeight << '\n';
    Print("icon", geometry.Icon);
    Print("caption", geometry.CaptionAlone);
    Print("close_box", geometry.CloseBox);
    Print("threshold_box", TForm1::kThresholdBox);
    Print("go_button", TForm1::kGoBox);
    std::cout << "default_position " << TWindowSettings{}.Left << ' ' << TWindowSettings{}.Top << '\n';
    // The threshold box's items in order: the minutes each chooses, -1 for "OFF".
    std::cout << "threshold_minutes";
    for (const TThresholdItem& item : ThresholdItems()) std::cout << ' ' << item.Minutes.value_or(-1);
    std::cout << '\n';
    return 0;
}

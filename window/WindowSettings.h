#pragma once

// What dorvin.ini holds: one decimal line per setting, in the order of
// kSettingLines, each ended by CR LF. The program reads it at start-up and
// writes it whole on close; the tests, the fuzzer and the end-to-end
// driver's settings_ini tool build their files from here, so that a new
// setting is added in this one place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kSettingsFileName[] = "dorvin.ini";
// Far more than any file the program writes (a few numbers): a larger one
// is refused before it is read, so that it costs neither time nor memory.
inline constexpr std::size_t kLargestSettingsFile = std::size_t{64} * 1024;

// The values, each at what the program has without a file: the window's
// place as laid out and no threshold chosen.
struct TWindowSettings {
    std::int32_t Left = 202;
    std::int32_t Top = 171;
    // The threshold box's item (Thresholds.h); -1 for none.
    std::int32_t ThresholdIndex = -1;

    bool operator==(const TWindowSettings&) const = default;
};

// One line of the file.
struct TSettingLine {
    // The setting's name where a tool or a test names it (never in the file).
    std::string_view Name;
    std::int32_t TWindowSettings::*Value;
    // A file written before the line existed lacks it: such a file reads as
    // before, with the line's value from TWindowSettings{}. The first lines
    // are in every file ever written and stay required.
    bool HasDefault;
};

inline constexpr std::array<TSettingLine, 3> kSettingLines{{
    {"left", &TWindowSettings::Left, false},
    {"top", &TWindowSettings::Top, false},
    {"threshold", &TWindowSettings::ThresholdIndex, false},
}};

// Every file ever written holds these lines; a missing one is an error.
inline constexpr std::size_t kRequiredSettingLines = 3;

namespace settings_detail {
constexpr bool OnlyLaterLinesHaveDefaults()
{
    for (std::size_t i = 0; i < kSettingLines.size(); ++i) {
        if ((i < kRequiredSettingLines) == kSettingLines[i].HasDefault) return false;
    }
    return true;
}
}  // namespace settings_detail
static_assert(settings_detail::OnlyLaterLinesHaveDefaults(),
              "the first three lines are required and each later line needs a default");

// What a reading of the file came to: the values of the lines read, in
// order, up to the first wrong or missing one; from there on the values of
// `start`. Error is empty where every line was read, else the box's text
// naming the file, the line and what to do.
struct TSettingsRead {
    TWindowSettings Settings;
    std::string Error;
};

// The file's bytes read by the integer rule (Timetable.h), line by line;
// lines beyond the settings' are ignored.
TSettingsRead ReadWindowSettings(std::string_view content, const TWindowSettings& start = {});

// The file's bytes for `settings`, as the program writes them.
std::string WriteWindowSettings(const TWindowSettings& settings);

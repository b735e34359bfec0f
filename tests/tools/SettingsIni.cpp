// Prints dorvin.ini as the program writes it, for the end-to-end driver:
// each setting at its default but those named.
// Usage: settings_ini [name=value]...   (names as in WindowSettings.h,
// values decimal), e.g. settings_ini left=300 top=200 threshold=-1

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <system_error>

#include "WindowSettings.h"

namespace {

// Sets the setting `argument` names; false where it names none or its value
// is no decimal number.
bool Set(TWindowSettings& settings, std::string_view argument)
{
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = argument.substr(0, equals);
    const std::string_view text = argument.substr(equals + 1);
    for (const TSettingLine& line : kSettingLines) {
        if (line.Name != name) continue;
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return false;
        settings.*line.Value = value;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    TWindowSettings settings;
    for (int i = 1; i < argc; ++i) {
        if (!Set(settings, argv[i])) {
            std::cerr << "settings_ini: not name=value of a setting: " << argv[i] << "\nsettings:";
            for (const TSettingLine& line : kSettingLines) std::cerr << ' ' << line.Name;
            std::cerr << '\n';
            return 2;
        }
    }
    std::cout << WriteWindowSettings(settings) << std::flush;
    return std::cout ? 0 : 1;
}

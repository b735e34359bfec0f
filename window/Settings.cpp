// The settings file "dorvin.ini": window position and threshold choice,
// three decimal lines, read at start-up and written on close.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files.h"
#include "Timetable.h"
#include "Unit1.h"
#include "WindowTexts.h"

using namespace window_texts;

namespace {

constexpr char kSettingsFileName[] = "dorvin.ini";
// How far a position beyond the desktop's right or bottom edge is pulled back.
constexpr int kPullBackLeft = 150;
constexpr int kPullBackTop = 100;
// A wrong line is quoted in the error box up to this many bytes.
constexpr std::size_t kQuotedBytes = 40;

class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SettingsPath() { return tk::Application->ProgramFolder() + kSettingsFileName; }

std::string Quoted(const std::string& line)
{
    return line.size() <= kQuotedBytes ? line : tk::LeadingCharacters(line, kQuotedBytes) + "...";
}

// Line `number` (from 1) read by the integer rule; anything else stops the
// reading with an error that tells the user what to do.
std::int32_t StrictInteger(const std::vector<std::string>& lines, int number)
{
    const std::string prefix = std::string(kSettingsFileName) + " " + std::to_string(number);
    if (lines.size() < static_cast<std::size_t>(number)) {
        throw ESettingsError(prefix + kSettingsMissingLine);
    }
    const std::string& line = lines[static_cast<std::size_t>(number - 1)];
    const TIntegerParse parsed = ParseInteger(line);
    if (!parsed.Succeeded) throw ESettingsError(prefix + kSettingsBadNumber + "\r" + Quoted(line));
    return parsed.Value;
}

bool Intersects(const tk::TRect& a, const tk::TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

void TForm1::LoadWindowSettings()
{
    const std::string path = SettingsPath();
    if (!tk::FileExists(path)) return;
    const std::vector<std::string> lines = SplitLines(tk::ReadWholeFile(path));
    SetLeft(StrictInteger(lines, 1));
    SetTop(StrictInteger(lines, 2));
    const int index = StrictInteger(lines, 3);
    if (index != cbICON->ItemIndex()) cbICON->SetItemIndex(index);
}

void TForm1::ClampToScreen()
{
    const std::vector<tk::TRect> screens = tk::ScreenRects();
    if (screens.empty()) return;
    int right = screens.front().Right;
    int bottom = screens.front().Bottom;
    for (const tk::TRect& screen : screens) {
        right = std::max(right, screen.Right);
        bottom = std::max(bottom, screen.Bottom);
    }
    // Beyond the right or bottom edge of the whole desktop: pull back.
    if (right < Left()) SetLeft(right - kPullBackLeft);
    if (bottom < Top()) SetTop(bottom - kPullBackTop);

    // A title bar on no screen at all (its monitor unplugged, say) could
    // never be grabbed again: bring it onto the primary screen.
    const tk::TRect titleBar{Left(), Top(), Left() + Width(), Top() + kFoldedHeight};
    const bool onSomeScreen = std::any_of(screens.begin(), screens.end(),
                                          [&](const tk::TRect& s) { return Intersects(titleBar, s); });
    if (onSomeScreen) return;
    const tk::TRect& primary = screens.front();
    SetLeft(std::clamp(Left(), primary.Left, std::max(primary.Left, primary.Right - Width())));
    SetTop(std::clamp(Top(), primary.Top, std::max(primary.Top, primary.Bottom - kFoldedHeight)));
}

void TForm1::SaveWindowSettings()
{
    const std::string content = std::to_string(Left()) + "\r\n" + std::to_string(Top()) + "\r\n" +
                                std::to_string(cbICON->ItemIndex()) + "\r\n";
    tk::ReplaceWholeFile(SettingsPath(), content);
}

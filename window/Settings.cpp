// The settings file "dorvin.ini" (WindowSettings.h) and the window: read at
// start-up and applied, written on close.

#include <optional>
#include <stdexcept>
#include <string>

#include "Files.h"
#include "Unit1.h"
#include "WindowSettings.h"
#include "WindowTexts.h"

using namespace window_texts;

namespace {

// Carries the window's place and threshold choice between the form and the disk, with
// TWindowSettings as the go-between both ways. Loading starts from the form's current values, so a
// setting that could not be read keeps what the form has. Failures leave as exceptions, which
// FormCreate, FormClose and FormEndSession catch.
class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SettingsPath() { return tk::Application->ProgramFolder() + kSettingsFileName; }

}  // namespace

TWindowSettings TForm1::CurrentWindowSettings() const
{
    TWindowSettings settings;
    settings.Left = Left();
    settings.Top = Top();
    settings.ThresholdIndex = cbICON->ItemIndex();
    return settings;
}

void TForm1::ApplyWindowSettings(const TWindowSettings& settings)
{
    if (settings.Left != Left()) SetLeft(settings.Left);
    if (settings.Top != Top()) SetTop(settings.Top);
    if (settings.ThresholdIndex != cbICON->ItemIndex()) cbICON->SetItemIndex(settings.ThresholdIndex);
}

void TForm1::LoadWindowSettings()
{
    const std::string path = SettingsPath();
    // A missing file is no error: the window keeps the place its constructor gave it.
    if (!tk::FileExists(path)) return;
    const std::optional<std::string> content = tk::ReadFileWithin(path, kLargestSettingsFile);
    if (!content) throw ESettingsError(kSettingsFileName + std::string(kSettingsTooLarge));
    // The lines before a wrong one still count.
    const TSettingsRead read = ReadWindowSettings(*content, CurrentWindowSettings());
    ApplyWindowSettings(read.Settings);
    if (!read.Error.empty()) throw ESettingsError(read.Error);
}

void TForm1::SaveWindowSettings()
{
    tk::ReplaceWholeFile(SettingsPath(), WriteWindowSettings(CurrentWindowSettings()));
}

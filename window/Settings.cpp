// The settings file "dorvin.ini": window position and threshold choice,
// three decimal lines, read at start-up and written on close.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Cp932Text.h"
#include "Files.h"
#include "Timetable.h"
#include "Unit1.h"
#include "WindowTexts.h"

using namespace window_texts;

namespace {

constexpr char kSettingsFileName[] = "dorvin.ini";
// Far more than any file the program writes (three numbers): a larger one is
// refused before it is read, so that it costs neither time nor memory.
constexpr std::size_t kLargestSettingsFile = std::size_t{64} * 1024;
// A wrong line is quoted in the error box up to this many bytes.
constexpr std::size_t kQuotedBytes = 40;

class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SettingsPath() { return tk::Application->ProgramFolder() + kSettingsFileName; }

bool IsTrailByte932(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// The rows of double-byte characters that code page 932 fills; the others
// (0x85, 0x86, 0xEB, 0xEC, 0xEF and the user-defined 0xF0 to 0xF9) hold
// nothing a font shows.
bool IsCharacterRow(unsigned char b)
{
    return (b >= 0x81 && b <= 0x84) || (b >= 0x87 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) ||
           (b >= 0xED && b <= 0xEE) || (b >= 0xFA && b <= 0xFC);
}

// The line as it is, with what cannot be seen made visible: it stands
// between brackets, so that blanks at its ends show, and each byte that is
// no printable character (a control byte, a UTF-8 byte-order mark, a broken
// or empty double-byte character) shows as <XX>.
std::string Visible(std::string_view line)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string shown = kQuoteOpen;
    auto hex = [&](std::size_t from, std::size_t count) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (std::size_t k = from; k < from + count; ++k) {
            const auto b = static_cast<unsigned char>(line[k]);
            (((shown += '<') += kDigits[b >> 4U]) += kDigits[b & 0x0FU]) += '>';
        }
    };
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (line.substr(i).starts_with(kByteOrderMark)) {
            hex(i, kByteOrderMark.size());
            i += kByteOrderMark.size();
        } else if (tk::IsCp932LeadByte(b) && i + 1 < line.size() &&
                   IsTrailByte932(static_cast<unsigned char>(line[i + 1]))) {
            if (IsCharacterRow(b)) {
                shown.append(line, i, 2);
            } else {
                hex(i, 2);
            }
            i += 2;
        } else {
            if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
                shown += line[i];
            } else {
                hex(i, 1);
            }
            ++i;
        }
    }
    return shown + kQuoteClose;
}

std::string Quoted(const std::string& line)
{
    return line.size() <= kQuotedBytes ? Visible(line)
                                       : Visible(tk::LeadingCharacters(line, kQuotedBytes)) + "...";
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

}  // namespace

void TForm1::LoadWindowSettings()
{
    const std::string path = SettingsPath();
    if (!tk::FileExists(path)) return;
    const std::optional<std::string> content = tk::ReadFileWithin(path, kLargestSettingsFile);
    if (!content) throw ESettingsError(kSettingsFileName + std::string(kSettingsTooLarge));
    const std::vector<std::string> lines = SplitLines(*content);
    SetLeft(StrictInteger(lines, 1));
    SetTop(StrictInteger(lines, 2));
    const int index = StrictInteger(lines, 3);
    if (index != cbICON->ItemIndex()) cbICON->SetItemIndex(index);
}

void TForm1::SaveWindowSettings()
{
    const std::string content = std::to_string(Left()) + "\r\n" + std::to_string(Top()) + "\r\n" +
                                std::to_string(cbICON->ItemIndex()) + "\r\n";
    tk::ReplaceWholeFile(SettingsPath(), content);
}

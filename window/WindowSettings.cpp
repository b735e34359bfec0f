#include "WindowSettings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Cp932Text.h"
#include "Timetable.h"
#include "WindowTexts.h"

using namespace window_texts;

namespace {

// A wrong line is quoted in the error box up to this many bytes.
constexpr std::size_t kQuotedBytes = 40;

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

}  // namespace

TSettingsRead ReadWindowSettings(std::string_view content, const TWindowSettings& start)
{
    const std::vector<std::string> lines = SplitLines(content);
    TSettingsRead read{start, {}};
    for (std::size_t i = 0; i < kSettingLines.size(); ++i) {
        const TSettingLine& setting = kSettingLines[i];
        const std::string prefix = std::string(kSettingsFileName) + " " + std::to_string(i + 1);
        if (i >= lines.size()) {
            if (setting.HasDefault) {
                read.Settings.*setting.Value = TWindowSettings{}.*setting.Value;
                continue;
            }
            read.Error = prefix + kSettingsMissingLine;
            return read;
        }
        const TIntegerParse parsed = ParseInteger(lines[i]);
        if (!parsed.Succeeded) {
            read.Error = prefix + kSettingsBadNumber + "\r" + Quoted(lines[i]);
            return read;
        }
        read.Settings.*setting.Value = parsed.Value;
    }
    return read;
}

std::string WriteWindowSettings(const TWindowSettings& settings)
{
    std::string content;
    for (const TSettingLine& setting : kSettingLines)
        content += std::to_string(settings.*setting.Value) + "\r\n";
    return content;
}

#include "Timetable.h"

#include <algorithm>
#include <array>
#include <new>

#include "TimetableMessages.h"

std::unique_ptr<TTokenList> TimetableTokens;
std::shared_ptr<const std::string> TimetableText = std::make_shared<const std::string>();
std::int32_t WalkMinutes = 0;
std::optional<TTimetable> SaturdayTimetable;
std::optional<TTimetable> HolidayTimetable;

namespace {

constexpr char kCR = '\r';
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Calls line(text) for each line: cut at CR LF, a lone CR or a lone LF, up to
// the first zero byte; a terminator at the very end adds no empty line.
template <class Line>
void ForEachLine(std::string_view text, Line line)
{
    text = text.substr(0, text.find('\0'));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        line(text.substr(start, end - start));
        if (end < text.size()) {
            const bool cr = text[end] == '\r';
            ++end;
            if (cr && end < text.size() && text[end] == '\n') ++end;
        }
        start = end;
    }
}

// UTF-16, with a byte-order mark or without one: then the ASCII characters
// that fill a timetable leave a zero byte on the same side of their pairs.
// A zero that ends text in the code page stands alone.
bool IsUtf16(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 4096) / 2;
    std::array<std::size_t, 2> zeros{};
    for (std::size_t i = 0; i < pairs * 2; ++i) zeros[i % 2] += bytes[i] == '\0' ? 1U : 0U;
    const std::size_t most = std::max(zeros[0], zeros[1]);
    const std::size_t least = std::min(zeros[0], zeros[1]);
    return most >= 2 && most * 2 >= pairs && least * 8 <= most;
}

// Whether the text is its own lines joined: each ended by CR LF, no other
// CR or LF, no zero byte. Files written on Windows mostly are.
bool IsJoined(std::string_view bytes)
{
    if (!bytes.empty() && !bytes.ends_with("\r\n")) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0' || (c == '\n' && (i == 0 || bytes[i - 1] != '\r')) ||
            (c == '\r' && bytes[i + 1] != '\n')) {
            return false;
        }
    }
    return true;
}

std::string JoinedLines(std::string_view bytes)
{
    std::size_t size = 0;
    ForEachLine(bytes, [&](std::string_view line) { size += line.size() + 2; });
    std::string text;
    text.reserve(size);
    ForEachLine(bytes, [&](std::string_view line) {
        text += line;
        text += "\r\n";
    });
    return text;
}

bool HoldsLeadByte(std::string_view text, const std::function<bool(unsigned char)>& isLeadByte)
{
    std::array<bool, 256> lead{};
    for (std::size_t b = 0; b < lead.size(); ++b) lead[b] = isLeadByte(static_cast<unsigned char>(b));
    return std::any_of(text.begin(), text.end(), [&](char c) { return lead[static_cast<unsigned char>(c)]; });
}

// One file read and checked, not yet in use. Text is set also for a file
// refused for a double-byte character.
struct TReadTable {
    bool Present = true;
    bool Passed = false;
    std::shared_ptr<const std::string> Text;
    std::optional<TTokenList> Tokens;
    std::int32_t Walk = 0;
};

// The box about one file: dorvin.txt's as they always were, the others'
// with the file's name before the texts that do not name it.
std::string AboutFile(const std::string& fileName, const std::string& text)
{
    return fileName == kTimetableFileName ? text : fileName + kCR + text;
}

TReadTable CheckTimetable(const TTimetableHost& host, const std::string& fileName, std::string content)
{
    using namespace timetable_messages;

    TReadTable read;
    std::string_view bytes = content;
    if (IsUtf16(bytes)) {
        host.ShowMessage(fileName + kUtf16Line1 + kCR + kUtf16Line2);
        return read;
    }
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());

    // The first line is free text, such as the name of the line or stop.
    bool first = true;
    ForEachLine(bytes, [&](std::string_view line) {
        if (!first && !line.empty() && line[0] != '+' && line[0] != '*') {
            host.ShowMessage(AboutFile(fileName, std::string(kBadLineStart) + kCR + std::string(line)));
            host.RequestEnd();
        }
        first = false;
    });

    // The file's bytes are held once: either taken as the text or dropped
    // as soon as the text is made.
    read.Text = std::make_shared<const std::string>(
        bytes.size() == content.size() && IsJoined(bytes) ? std::move(content) : JoinedLines(bytes));
    content = std::string();
    if (HoldsLeadByte(*read.Text, host.IsLeadByte)) {
        host.ShowMessage(AboutFile(fileName, kDoubleByteFound));
        return read;
    }

    read.Tokens.emplace(read.Text);
    read.Tokens->ForEach([&](std::string_view token) {
        if (!token.empty() && token[0] == '+') read.Walk = ParseInteger(token).Value;
    });
    read.Passed = true;
    return read;
}

// Only dorvin.txt is required. Running out of memory while a file is read
// or checked makes it a file too large; one that is not there is not named.
TReadTable ReadTimetable(const TTimetableHost& host, const std::string& fileName, bool required)
{
    using namespace timetable_messages;
    bool exists = false;
    try {
        std::string content;
        const std::string path = host.ProgramFolder + fileName;
        exists = host.FileExists(path);
        if (!exists && !required) {
            TReadTable absent;
            absent.Present = false;
            return absent;
        }
        if (!exists) {
            // Started from a menu, the user cannot know which folder that is.
            host.ShowMessageWithPath(std::string(kMissingFileLine1) + kCR + kMissingFileLine2 + kCR,
                                     host.ProgramFolder);
            host.RequestEnd();
        } else {
            content = host.ReadWholeFile(path);
        }
        return CheckTimetable(host, fileName, std::move(content));
    } catch (const std::bad_alloc&) {
        if (!exists && !required) throw;
        throw ETimetableTooLarge(fileName + kTooLarge);
    } catch (const std::length_error&) {
        if (!exists && !required) throw;
        throw ETimetableTooLarge(fileName + kTooLarge);
    }
}

// dorvin.txt's text is kept even when a double-byte character refused it.
bool WeekdayPassed(TReadTable& read)
{
    if (!read.Passed && read.Text) TimetableText = std::move(read.Text);
    return read.Passed;
}

void UseWeekdayTable(TReadTable& read)
{
    *TimetableTokens = std::move(*read.Tokens);
    TimetableText = std::move(read.Text);
    WalkMinutes = read.Walk;
}

std::optional<TTimetable> TableOf(TReadTable& read)
{
    if (!read.Present) return std::nullopt;
    return TTimetable{std::move(*read.Tokens), read.Walk};
}

int HexDigitValue(unsigned char b)
{
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

TIntegerParse Failed(std::uint32_t pattern)
{
    return {false, static_cast<std::int32_t>(pattern)};  // modular since C++20
}

}  // namespace

TIntegerParse ParseInteger(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i == n) return Failed(0);

    const auto first = static_cast<unsigned char>(text[i]);
    std::size_t prefix = 0;
    if (first == '$' || first == 'x' || first == 'X') {
        prefix = 1;
    } else if (first == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        prefix = 2;
    }

    std::uint32_t value = 0;
    if (prefix != 0) {
        i += prefix;
        if (i == n) return Failed(0);
        for (; i < n; ++i) {
            const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
            if (digit < 0 || value > 0x0FFFFFFFu) return Failed(value);
            value = value * 16u + static_cast<std::uint32_t>(digit);
        }
        return {true, static_cast<std::int32_t>(value)};
    }

    const bool negative = first == '-';
    if (first == '+' || first == '-') ++i;
    if (i == n) return Failed(0);
    const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < '0' || b > '9' || value > 214748364u) return Failed(value);
        value = value * 10u + (b - '0');
        if (value > limit) return Failed(value);
    }
    return {true, static_cast<std::int32_t>(negative ? 0u - value : value)};
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

void SplitTokens(std::string_view text, TTokenList& tokens)
{
    tokens = TTokenList(std::make_shared<const std::string>(text));
}

bool LoadTimetable(const TTimetableHost& host)
{
    TReadTable weekday = ReadTimetable(host, kTimetableFileName, true);
    if (!WeekdayPassed(weekday)) return false;
    UseWeekdayTable(weekday);
    return true;
}

bool LoadTimetables(const TTimetableHost& host, std::string& refused)
{
    const char* reading = kTimetableFileName;
    try {
        TReadTable weekday = ReadTimetable(host, reading, true);
        if (!WeekdayPassed(weekday)) {
            refused = reading;
            return false;
        }
        reading = kSaturdayFileName;
        TReadTable saturday = ReadTimetable(host, reading, false);
        if (saturday.Present && !saturday.Passed) {
            refused = reading;
            return false;
        }
        reading = kHolidayFileName;
        TReadTable holiday = ReadTimetable(host, reading, false);
        if (holiday.Present && !holiday.Passed) {
            refused = reading;
            return false;
        }
        UseWeekdayTable(weekday);
        SaturdayTimetable = TableOf(saturday);
        HolidayTimetable = TableOf(holiday);
        return true;
    } catch (...) {
        refused = reading;
        throw;
    }
}

bool LoadTimetables(const TTimetableHost& host)
{
    std::string refused;
    return LoadTimetables(host, refused);
}

TDayTables LoadedDayTables()
{
    TDayTables tables;
    tables.Tokens = {TimetableTokens.get(), SaturdayTimetable ? &SaturdayTimetable->Tokens : nullptr,
                     HolidayTimetable ? &HolidayTimetable->Tokens : nullptr};
    tables.WalkMinutes = {WalkMinutes, SaturdayTimetable ? SaturdayTimetable->WalkMinutes : 0,
                          HolidayTimetable ? HolidayTimetable->WalkMinutes : 0};
    return tables;
}

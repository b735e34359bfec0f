#include "Timetable.h"

#include "TimetableMessages.h"

std::unique_ptr<TTokenList> TimetableTokens;
std::string TimetableText;
std::int32_t WalkMinutes = 0;

namespace {

constexpr char kCR = '\r';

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

bool IsSpaceOrControl(unsigned char b) { return b >= 0x01 && b <= 0x20; }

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
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size()) {
            const bool cr = text[end] == '\r';
            ++end;
            if (cr && end < text.size() && text[end] == '\n') ++end;
        }
        start = end;
    }
    return lines;
}

void SplitTokens(std::string_view text, TTokenList& tokens)
{
    tokens.Clear();
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    const std::size_t n = text.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsSpaceOrControl(at(p))) ++p;
    };

    skipBlanks();
    while (p < n) {
        std::string token;
        if (text[p] == '"') {
            bool closed = false;
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        token += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                token += text[p++];
            }
            // An unclosed quote takes the rest of the text but its last byte.
            if (!closed && !token.empty()) token.pop_back();
        } else {
            const std::size_t start = p;
            while (p < n && at(p) > 0x20 && text[p] != ',') ++p;
            token.assign(text.substr(start, p - start));
        }
        tokens.Add(std::move(token));
        skipBlanks();
        if (p < n && text[p] == ',') {
            ++p;
            skipBlanks();
        }
    }
}

bool LoadTimetable(const TTimetableHost& host)
{
    using namespace timetable_messages;

    std::vector<std::string> lines;
    const std::string path = host.ProgramFolder + kTimetableFileName;
    if (!host.FileExists(path)) {
        host.ShowMessage(std::string(kMissingFileLine1) + kCR + kMissingFileLine2);
        host.RequestEnd();
    } else {
        lines = SplitLines(host.ReadWholeFile(path));
    }

    // The first line is free text, such as the name of the line or stop.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.empty() && line[0] != '+' && line[0] != '*') {
            host.ShowMessage(std::string(kBadLineStart) + kCR + line);
            host.RequestEnd();
        }
    }

    TimetableText.clear();
    for (const std::string& line : lines) {
        TimetableText += line;
        TimetableText += "\r\n";
    }
    for (const char c : TimetableText) {
        if (host.IsLeadByte(static_cast<unsigned char>(c))) {
            host.ShowMessage(kDoubleByteFound);
            return false;
        }
    }

    SplitTokens(TimetableText, *TimetableTokens);

    WalkMinutes = 0;
    for (const std::string& token : TimetableTokens->Items()) {
        if (!token.empty() && token[0] == '+') WalkMinutes = ParseInteger(token).Value;
    }
    return true;
}

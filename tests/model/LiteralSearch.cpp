#include "LiteralSearch.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Timetable.h"

namespace {

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
bool Fits32(std::int64_t v) { return v >= kMin32 && v <= kMax32; }

unsigned char LowerAscii(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

int IndexOf(const std::vector<std::string>& tokens, std::string_view text)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (SameTextIgnoringCase(tokens[i], text)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int LiteralIndexOf(const TTokenList& tokens, std::string_view text) { return IndexOf(tokens.Items(), text); }

DepartureResult LiteralFindNextDeparture(const TTokenList& list, std::int32_t walkMinutes, int hour,
                                         int minute)
{
    // Indexed as the rule reads: a position in the list of every token.
    const std::vector<std::string> tokens = list.Items();
    const int count = static_cast<int>(tokens.size());
    DepartureResult notFound{};
    const std::int64_t S = hour;
    const std::int64_t target = S * 60 + minute + walkMinutes;
    if (!Fits32(target)) return notFound;  // no departure can ever be reached

    // Once every convertible token lies beyond 32 bits however early in its
    // block, nothing more can be reached: the literal walk would go on for
    // ever, and its answer is "not found".
    std::int64_t smallestValue = kMax32 + 1;
    for (const auto& t : tokens) {
        if (const auto p = ParseInteger(t); p.Succeeded)
            smallestValue = std::min<std::int64_t>(smallestValue, p.Value);
    }

    // After two days every block the walk will ever scan has been scanned;
    // once even the smallest minute scanned lies beyond 32 bits, nothing
    // more can be reached either.
    std::int64_t smallestScanned = kMax32 + 1;

    std::int64_t h = S;
    std::int64_t d = S;
    bool f = false;
    int c = 0;
    auto header = [&](std::int64_t hh) {
        std::string name = "*";
        name += std::to_string(hh);  // not "*" + ...: GCC 12 warns falsely on that when optimising
        return IndexOf(tokens, name);
    };
    int a = header(h);
    auto advance = [&] {
        h = (h + 1) % 24;
        d = d + 1;
        a = header(h);
        c = c + 1;
        return c < 25;
    };

    // The start hour has no header: move on, marking the wrap.
    if (a == -1) {
        if (!advance()) return notFound;
        f = true;
    }
    for (;;) {
        // Skip hours without header, up to the start hour.
        while (a == -1 && h != S) {
            if (!advance()) return notFound;
            f = true;
        }
        // Back at the start hour through an hour without header: give up.
        if ((a == -1 || h == S) && f) return notFound;
        if (d * 60 + smallestValue > kMax32) return notFound;
        if (d - S >= 48 && d * 60 + smallestScanned > kMax32) return notFound;
        // Scan the block: the first reachable departure in file order wins.
        f = false;
        for (;;) {
            a = a + 1;
            if (a >= count) break;
            const auto at = static_cast<std::size_t>(a);
            const TIntegerParse p = ParseInteger(tokens[at]);
            if (!p.Succeeded) break;
            c = 0;
            smallestScanned = std::min<std::int64_t>(smallestScanned, p.Value);
            const std::int64_t time = d * 60 + p.Value;
            const std::int64_t left = time - (S * 60 + minute) - walkMinutes;
            if (!Fits32(time) || !Fits32(left) || time < target) continue;
            return {true, static_cast<int>(h), tokens[at], static_cast<std::int32_t>(left)};
        }
        if (!advance()) return notFound;
    }
}

/*
 * Cuts a text into tokens by the comma-text rule and notes where the run of integers at the list's
 * head and after each hour header lies. Building a list walks the text once to find and measure
 * the blocks, then reads each block again to convert it. Both passes, and later lookups, rest on
 * the cursor standing at a token's start or at the end between calls.
 */
#include "TokenList.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Timetable.h"

namespace {

bool IsSpaceOrControl(unsigned char b) { return b >= 0x01 && b <= 0x20; }

// The hour h when `token` is exactly "*" + decimal h (0..23), else -1.
int HeaderHour(std::string_view token)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (token.size() == 2 && token[0] == '*' && digit(token[1])) return token[1] - '0';
    if (token.size() == 3 && token[0] == '*' && (token[1] == '1' || token[1] == '2') && digit(token[2])) {
        const int h = (token[1] - '0') * 10 + (token[2] - '0');
        // "*24" to "*29" pass the digit test but are no hours; 24 would land on the head block.
        return h < kHeadBlock ? h : -1;
    }
    return -1;
}

}  // namespace

TTokenCursor::TTokenCursor(std::string_view text, std::size_t from) : FText(text), FPos(from)
{
    SkipBlanks();
}

void TTokenCursor::SkipBlanks()
{
    while (FPos < FText.size() && IsSpaceOrControl(static_cast<unsigned char>(FText[FPos]))) ++FPos;
}

// Must not be called once AtEnd() holds, as the first byte is read unchecked.
std::string_view TTokenCursor::Next()
{
    const std::size_t n = FText.size();
    std::string_view token;
    if (FText[FPos] == '"') {
        const std::size_t start = ++FPos;
        bool doubled = false;
        bool closed = false;
        while (FPos < n) {
            if (FText[FPos] == '"') {
                if (FPos + 1 < n && FText[FPos + 1] == '"') {
                    doubled = true;
                    FPos += 2;
                    continue;
                }
                closed = true;
                break;
            }
            ++FPos;
        }
        token = FText.substr(start, FPos - start);
        if (closed) ++FPos;
        if (doubled) {
            // The view returned points into this buffer, so the next call may overwrite it.
            FUnquoted.clear();
            for (std::size_t i = 0; i < token.size(); ++i) {
                FUnquoted += token[i];
                if (token[i] == '"') ++i;  // the pair stands for one
            }
            token = FUnquoted;
        }
        // An unclosed quote takes the rest of the text but its last byte.
        if (!closed && !token.empty()) token.remove_suffix(1);
    } else {
        const std::size_t start = FPos;
        while (FPos<n&& static_cast<unsigned char>(FText[FPos])> 0x20 && FText[FPos] != ',') ++FPos;
        token = FText.substr(start, FPos - start);
    }
    SkipBlanks();
    // Only one comma is taken, so "a,,b" gives "a", an empty token and "b", while "a," gives just
    // "a".
    if (FPos < n && FText[FPos] == ',') {
        ++FPos;
        SkipBlanks();
    }
    return token;
}

TTokenList::TTokenList() : FText(std::make_shared<const std::string>()) {}

// The cut at the first zero byte is needed: the cursor would neither skip such a byte nor move
// past it.
TTokenList::TTokenList(std::shared_ptr<const std::string> text)
    : FText(std::move(text)), FLength(std::min(FText->size(), FText->find('\0')))
{
    // First where each block starts and how long it is, then its values,
    // so that each takes no more memory than it needs.
    std::array<std::size_t, kHeadBlock + 1> lengths{};
    TTokenCursor cursor(Text());
    FBlocks[kHeadBlock].FirstByte = cursor.Position();
    // The block being measured, or -1 for none. In "*7,05,40,*8" the token "*7" closes the empty
    // head block and opens hour 7, which counts two tokens until "*8" closes it.
    int collecting = kHeadBlock;
    std::size_t count = 0;
    while (!cursor.AtEnd()) {
        const std::string_view token = cursor.Next();
        if (++count > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw std::length_error("too many tokens");
        }
        if (collecting >= 0) {
            if (ParseInteger(token).Succeeded) {
                ++lengths[static_cast<std::size_t>(collecting)];
                continue;
            }
            collecting = -1;
        }
        const int hour = HeaderHour(token);
        // A repeated header opens nothing, so the integers after it belong to no block.
        if (hour >= 0 && !FBlocks[static_cast<std::size_t>(hour)].HasHeader) {
            FBlocks[static_cast<std::size_t>(hour)].HasHeader = true;
            FBlocks[static_cast<std::size_t>(hour)].FirstByte = cursor.Position();
            collecting = hour;
        }
    }
    FCount = static_cast<int>(count);

    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
        THourBlock& block = FBlocks[b];
        block.Values.reserve(lengths[b]);
        TTokenCursor values(Text(), block.FirstByte);
        for (std::size_t i = 0; i < lengths[b]; ++i) {
            const std::int32_t value = ParseInteger(values.Next()).Value;
            // The first value always replaces the initial 0, so -5 and -3 give -3.
            if (i == 0 || value > block.Max) block.Max = value;
            block.Values.push_back(value);
        }
    }
}

// Walks from the block's start; `index` must be below the size of its Values. The result is a copy
// because the token may lie in the local cursor's buffer.
std::string TTokenList::BlockToken(int block, std::size_t index) const
{
    TTokenCursor cursor(Text(), FBlocks[static_cast<std::size_t>(block)].FirstByte);
    for (std::size_t i = 0; i < index; ++i) cursor.Next();
    return std::string(cursor.Next());
}

std::vector<std::string> TTokenList::Items() const
{
    std::vector<std::string> items;
    ForEach([&](std::string_view token) { items.emplace_back(token); });
    return items;
}

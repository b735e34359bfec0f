#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads the tokens of a text one after the other by the comma-text rule:
// commas, blanks and control bytes separate tokens, double quotes make a
// quoted token. The text holds no zero byte.
class TTokenCursor {
public:
    // Starts at byte `from`, which must be 0 or where a token starts.
    explicit TTokenCursor(std::string_view text, std::size_t from = 0);
    [[nodiscard]] bool AtEnd() const { return FPos >= FText.size(); }
    // Where the next token starts.
    [[nodiscard]] std::size_t Position() const { return FPos; }
    // The next token, valid until the next call; moves past its separator.
    std::string_view Next();

private:
    void SkipBlanks();
    std::string_view FText;
    std::size_t FPos = 0;
    std::string FUnquoted;  // a quoted token with doubled quotes, undoubled
};

// What the search needs of a token list, noted once when the list is made:
// for each hour the first header "*h" and the run of tokens after it that
// ParseInteger accepts, and the same run at the head of the list.
struct THourBlock {
    bool HasHeader = false;
    std::size_t FirstByte = 0;         // where the block's first token starts
    std::vector<std::int32_t> Values;  // the converted tokens, in order
    std::int32_t Max = 0;              // the largest of them
};
inline constexpr int kHeadBlock = 24;  // index of the block at the head of the list
using THourBlocks = std::array<THourBlock, kHeadBlock + 1>;

// The tokens of one text (code page 932), indexed from 0; empty tokens and
// duplicates are kept. The list holds the text, which it may share with
// others, and reads the tokens from it, so the bytes are held once.
class TTokenList {
public:
    TTokenList();
    // Throws std::length_error past INT_MAX tokens.
    explicit TTokenList(std::shared_ptr<const std::string> text);

    void Clear() { *this = TTokenList(); }
    [[nodiscard]] int Count() const { return FCount; }
    [[nodiscard]] const THourBlocks& Blocks() const { return FBlocks; }
    // The token `index` places into the block `block`, as written.
    [[nodiscard]] std::string BlockToken(int block, std::size_t index) const;

    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (TTokenCursor cursor(Text()); !cursor.AtEnd();) visit(cursor.Next());
    }
    // Every token, copied: for checks, not for the program's own use.
    [[nodiscard]] std::vector<std::string> Items() const;

private:
    // The text up to its first zero byte, which ends it.
    [[nodiscard]] std::string_view Text() const { return std::string_view(*FText).substr(0, FLength); }

    std::shared_ptr<const std::string> FText;
    std::size_t FLength = 0;
    int FCount = 0;
    THourBlocks FBlocks{};
};

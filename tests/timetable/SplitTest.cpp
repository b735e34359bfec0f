/*
 * Checks the two ways of cutting a timetable's text: into lines, and into tokens by the comma-text
 * rule. Both are run from tables of texts and expected pieces, with emphasis on empty pieces,
 * unusual line ends, quotes and zero bytes. The last test covers the plain lookup that the search
 * and loading tests rely on to find tokens.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "LiteralSearch.h"
#include "Timetable.h"

namespace {

using Strings = std::vector<std::string>;

struct LinesCase {
    const char* Name;
    std::string Text;
    Strings Lines;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.Name; }

class SplitLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesTest, CutsAtEveryTerminator) { EXPECT_EQ(SplitLines(GetParam().Text), GetParam().Lines); }

// CR LF counts as one terminator, but LF CR as two, so "a\n\rb" has an empty line in the middle. A
// terminator ends a line and does not start another: "a\nb\n" has two lines, not three.
const LinesCase kLineCases[] = {
    {"Empty", "", {}},
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"LoneLf", "a\nb\n", {"a", "b"}},
    {"LoneCr", "a\rb\r", {"a", "b"}},
    {"Mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
    {"LastLineWithoutTerminator", "a\nb", {"a", "b"}},
    {"EmptyLinesKept", "a\n\n\r\n\rb", {"a", "", "", "", "b"}},
    {"LfCrIsTwoTerminators", "a\n\rb", {"a", "", "b"}},
    {"OnlyTerminator", "\r\n", {""}},
    {"ZeroByteEndsText", std::string("a\nb\0c\nd", 7), {"a", "b"}},
    {"ZeroByteFirst", std::string("\0a", 2), {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, SplitLinesTest, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TokensCase {
    const char* Name;
    std::string Text;
    Strings Tokens;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const TokensCase& c, std::ostream* os) { *os << c.Name; }

class SplitTokensTest : public testing::TestWithParam<TokensCase> {};

TEST_P(SplitTokensTest, FollowsTheCommaTextRule)
{
    TTokenList tokens;
    // Fills the list first, so that a split which appended instead of replacing would show "left"
    // and "over" in the result.
    SplitTokens("left over", tokens);
    SplitTokens(GetParam().Text, tokens);
    EXPECT_EQ(tokens.Items(), GetParam().Tokens);
}

// A comma with nothing before it gives an empty token, so ",,," gives three, while the one after
// "05" in "*7,05," merely ends that token. A quoted token may end without a separator: "a"b gives
// a and b. An unclosed quote takes the rest of the text, line ends included, less its last byte,
// and doubled quotes in it become one: "a""b ends up as a and one quote.
const TokensCase kTokenCases[] = {
    {"Timetable", "+5\r\n*7,05,20,41\r\n*8,00,30\r\n", {"+5", "*7", "05", "20", "41", "*8", "00", "30"}},
    {"BlanksAroundCommas", "*7, 05 ,20,\r\n", {"*7", "05", "20"}},
    {"EmptyTokenBetweenCommas", "*7,,30\r\n", {"*7", "", "30"}},
    {"BlanksBetweenCommas", "*7, ,30\r\n", {"*7", "", "30"}},
    {"LeadingComma", ",*7,05\r\n", {"", "*7", "05"}},
    {"CommaAtLineEndAddsNothing", "*7,05,\r\n*8\r\n", {"*7", "05", "*8"}},
    {"BlanksSeparate", "Bus 12\r\n", {"Bus", "12"}},
    {"ControlBytesSeparate",
     "a\tb\x01"
     "c",
     {"a", "b", "c"}},
    {"HighBytesBelongToToken", "\xB1\xB2,\xFF", {"\xB1\xB2", "\xFF"}},
    {"Quoted", "\"a b\",c", {"a b", "c"}},
    {"QuotedWithDoubledQuote", "\"a\"\"b\" c", {"a\"b", "c"}},
    {"QuotedEmpty", "\"\",x", {"", "x"}},
    {"QuoteRunsToNextQuote", "\"a\"b", {"a", "b"}},
    {"UnclosedQuoteTakesRestButLastByte", "*7,\"05\r\n*8,10\r\n", {"*7", "05\r\n*8,10\r"}},
    {"UnclosedQuoteDoubledQuotesCollapse", "\"a\"\"b", {"a\""}},
    {"UnclosedQuoteOneByte", "x,\"a", {"x", ""}},
    {"LoneQuote", "\"", {""}},
    {"AllCommas", ",,,", {"", "", ""}},
    {"CommasThenText", ",,a", {"", "", "a"}},
    {"Empty", "", {}},
    {"BlanksOnly", " \r\n\t", {}},
    {"ZeroByteEnds", std::string("a,b\0c", 5), {"a", "b"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, SplitTokensTest, testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TokenListTest, LookupFindsFirstEntryIgnoringCase)
{
    TTokenList tokens;
    SplitTokens("Bus,*7,,bus,*7", tokens);
    ASSERT_EQ(tokens.Items(), (std::vector<std::string>{"Bus", "*7", "", "bus", "*7"}));
    // Of two equal entries the first counts, and -1 means that there is none. "*07" does not match
    // "*7", since the text is compared and not the number.
    EXPECT_EQ(LiteralIndexOf(tokens, "*7"), 1);
    EXPECT_EQ(LiteralIndexOf(tokens, "BUS"), 0);
    EXPECT_EQ(LiteralIndexOf(tokens, ""), 2);
    EXPECT_EQ(LiteralIndexOf(tokens, "*07"), -1);
}

}  // namespace

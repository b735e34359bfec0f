/*
 * Checks the conversion of a token to a 32-bit integer against a table of texts. A row gives the
 * expected success and the expected value, and both are compared even when the conversion fails,
 * because the walking time is taken from such partial values.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Timetable.h"

namespace {

// Value is what remains when conversion stops, so it matters for rows that do not succeed too.
struct ParseCase {
    const char* Name;
    std::string Text;
    bool Succeeded;
    std::int32_t Value;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.Name; }

class ParseIntegerTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntegerTest, GivesValueAndSuccess)
{
    const ParseCase& c = GetParam();
    const TIntegerParse p = ParseInteger(c.Text);
    EXPECT_EQ(p.Succeeded, c.Succeeded) << "text «" << c.Text << "»";
    EXPECT_EQ(p.Value, c.Value) << "text «" << c.Text << "»";
}

// A failed conversion keeps what it had read, without applying a minus: "-7a" gives 7. One past
// the range wraps, so "2147483648" gives the smallest integer. "-2147483649" reaches 2147483649,
// which as 32 bits is -2147483647, and again no sign is applied. Far beyond the range the next
// digit is refused: eleven nines stop at 999999999. Hex takes eight digits after leading zeros, so
// "$123456789" stops at 0x12345678.
const ParseCase kCases[] = {
    {"LeadingZero", "05", true, 5},
    {"TwoLeadingZeros", "007", true, 7},
    {"Negative", "-5", true, -5},
    {"PlusSign", "+5", true, 5},
    {"Zero", "0", true, 0},
    {"DollarHex", "$1E", true, 30},
    {"XHex", "x1E", true, 30},
    {"ZeroXHexMixedCase", "0X1e", true, 30},
    {"HexLeadingZerosDoNotCount", "$000000001", true, 1},
    {"HexAllBitsIsMinusOne", "$FFFFFFFF", true, -1},
    {"SmallestInt", "-2147483648", true, -2147483647 - 1},
    {"LargestInt", "2147483647", true, 2147483647},
    {"LeadingBlanksSkipped", "  5", true, 5},
    {"LeadingBlankBeforeHex", " $10", true, 16},
    {"Empty", "", false, 0},
    {"BlanksOnly", "   ", false, 0},
    {"TrailingBlank", "5 ", false, 5},
    {"JustAbovePositiveRange", "2147483648", false, -2147483647 - 1},
    {"PlusAbovePositiveRange", "+2147483648", false, -2147483647 - 1},
    {"PlusTwoAbovePositiveRange", "+2147483649", false, -2147483647},
    {"BelowNegativeRange", "-2147483649", false, -2147483647},
    {"DecimalDigitRefusedPastLimit", "+99999999999", false, 999999999},
    {"HexBeyond32Bits", "$123456789", false, 0x12345678},
    {"SignBeforeDollarHex", "+$10", false, 0},
    {"SignBeforeZeroXHex", "+0x10", false, 0},
    {"DoubleZeroBeforeX", "00x10", false, 0},
    {"HexPrefixOnly", "$", false, 0},
    {"ZeroXOnly", "0x", false, 0},
    {"SignOnly", "+", false, 0},
    {"MinusOnly", "-", false, 0},
    {"Letters", "abc", false, 0},
    {"HourHeader", "*8", false, 0},
    {"PlusDigitsThenLetter", "+12x", false, 12},
    {"MinusDigitsThenLetterKeepsNoSign", "-7a", false, 7},
    {"HexThenNonHex", "$1G", false, 1},
    {"WalkWithUnit", "+5min", false, 5},
    {"NulByte", std::string("5\0", 2), false, 5},
    {"HighByte", "5\xB1", false, 5},
};

INSTANTIATE_TEST_SUITE_P(Rows, ParseIntegerTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// The title strip's rule, with a measurer whose widths are known: a
// single-byte character is half the font's pixel size wide, a double-byte
// one the whole size, "|" a pixel at any size.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "Cp932.h"
#include "Forms.h"
#include "StripLayout.h"

namespace {

using tk::strip::TPart;

// Two bytes in CP932, so the fake measures it as one double-byte character: 10 px in a caption cut
// at 10 pixels.
const std::string kEllipsis = Cp932(u8"…");

// Stands in for a font. It counts its calls and the bytes it is handed, so that a test can bound
// the work of the layout as well as check its result.
struct TFakeMeasure {
    int Calls = 0;
    std::size_t Bytes = 0;

    int operator()(std::string_view text, int pixels)
    {
        ++Calls;
        Bytes += text.size();
        int halves = 0;
        int ones = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A lead byte at the end of the text means that a character was cut between its two
            // bytes. The skip keeps the second byte from being counted again: it may have the
            // value of an ASCII character, such as 0x5C.
            if (tk::IsLeadByte(static_cast<unsigned char>(text[i]))) {
                EXPECT_LT(i + 1, text.size()) << "a double-byte character measured in halves";
                halves += 2;
                ++i;
            } else if (text[i] == '|') {
                ++ones;
            } else {
                ++halves;
            }
        }
        // Rounds up once for the whole text, not for each character: 23 letters at 11 pixels are
        // 253 half pixels, so (253 + 1) / 2 = 127 px, where rounding each letter to 6 px would
        // give 138.
        return (halves * pixels + 1) / 2 + ones;
    }
};

tk::strip::TTitleLayout LayOut(const std::string& caption, TFakeMeasure& fake, int width = 150, int dpi = 96,
                               int pixels = 12)
{
    return tk::strip::LayOutTitle(tk::strip::Geometry(width, dpi), pixels, caption,
                                  [&fake](std::string_view text, int size) { return fake(text, size); });
}

TEST(StripGeometryTest, PartsAt96And144Dpi)
{
    // A rectangle is left, top, width, height. Both captions end at 133, two pixels short of the
    // close box, and the box reaches the strip's right end: 135 + 15 = 150. The cross has 4 px on
    // either side and 10 above and below.
    const tk::strip::TGeometry at96 = tk::strip::Geometry(150, 96);
    EXPECT_EQ(at96.Height, 27);
    EXPECT_EQ(at96.EdgeHeight, 4);
    EXPECT_EQ(at96.SmallestPixels, 10);
    EXPECT_EQ(at96.Icon, (tk::TRect{2, 5, 16, 16}));
    EXPECT_EQ(at96.CaptionBesideIcon, (tk::TRect{21, 0, 112, 27}));
    EXPECT_EQ(at96.CaptionAlone, (tk::TRect{2, 0, 131, 27}));
    EXPECT_EQ(at96.CloseBox, (tk::TRect{135, 0, 15, 27}));
    EXPECT_EQ(at96.Cross, (tk::TRect{139, 10, 7, 7}));

    // One and a half times, halves rounded up: 225 x 41 with the same parts.
    const tk::strip::TGeometry at144 = tk::strip::Geometry(225, 144);
    EXPECT_EQ(at144.Height, 41);
    EXPECT_EQ(at144.EdgeHeight, 6);
    EXPECT_EQ(at144.SmallestPixels, 15);
    EXPECT_EQ(at144.Icon, (tk::TRect{3, 8, 24, 24}));
    // The expected left is 225 - 23 = 202, which keeps the box's right edge on the strip's.
    // Scaling 135 by itself gives 202.5, and rounded up to 203 the box would stick out by a pixel.
    EXPECT_EQ(at144.CloseBox, (tk::TRect{202, 0, 23, 41}));
    EXPECT_EQ(at144.CaptionAlone, (tk::TRect{3, 0, 196, 41}));
    EXPECT_EQ(at144.CaptionBesideIcon.Left, 32);
    EXPECT_EQ(at144.CaptionBesideIcon.Right(), at144.CaptionAlone.Right());
}

// The room at 150 px and 96 dpi: 112 px beside the icon, 131 without it.
struct FitCase {
    // Also the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Name;
    std::string Caption;
    bool WithIcon;
    int Pixels;
    std::string Shown;  // what is drawn where the caption is cut
};

// GoogleTest finds this by the argument's type and prints the row's name in place of its bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.Name; }

const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// An empty Shown means that the caption is drawn whole. Where it is cut, the ellipsis counts
// towards the room: at 10 pixels 24 letters and the ellipsis take 120 + 10 = 130 of 131 px, and a
// 25th letter would make 135.
const FitCase kFitCases[] = {
    {"FitsBesideTheIcon", kLetters.substr(0, 18), true, 12, ""},               // 108 px
    {"ExactFitBesideTheIcon", kLetters.substr(0, 18) + "||||", true, 12, ""},  // 112 px
    {"APixelTooManyForTheIcon", kLetters.substr(0, 18) + "|||||", false, 12, ""},
    {"FitsOnlyWithoutTheIcon", kLetters.substr(0, 21), false, 12, ""},            // 126 px
    {"ExactFitWithoutTheIcon", kLetters.substr(0, 21) + "|||||", false, 12, ""},  // 131 px
    {"Needs11Pixels", kLetters.substr(0, 23), false, 11, ""},                     // 138, then 127
    {"Needs10Pixels", kLetters.substr(0, 26), false, 10, ""},                     // 143, then 130
    {"ExactFitAt10Pixels", kLetters + "|", false, 10, ""},                        // 131 at 10
    {"OneCharacterTooMany", kLetters + "A", false, 10, kLetters.substr(0, 24) + kEllipsis},
    {"APixelTooManyAt10Pixels", kLetters + "||", false, 10, kLetters.substr(0, 24) + kEllipsis},
    // "ソ" ends in 0x5C, "\": no cut lands between its bytes. 5 + 11 x 10 + 10 px.
    {"DoubleByteNeverSplit", "A" + Cp932(u8"ソソソソソソソソソソソソソソ"), false, 10,
     "A" + Cp932(u8"ソソソソソソソソソソソ") + kEllipsis},
    {"DoubleByteAtTheEdge", Cp932(u8"ああああああああああああああ"), false, 10,
     Cp932(u8"ああああああああああああ") + kEllipsis},
};

class StripFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(StripFitTest, IconThenPixelsThenTheEnd)
{
    const FitCase& c = GetParam();
    TFakeMeasure fake;
    const tk::strip::TTitleLayout layout = LayOut(c.Caption, fake);
    const tk::strip::TGeometry geometry = tk::strip::Geometry(150, 96);

    EXPECT_EQ(layout.Pixels, c.Pixels);
    EXPECT_EQ(layout.Icon.Empty(), !c.WithIcon);
    EXPECT_EQ(layout.Caption, c.WithIcon ? geometry.CaptionBesideIcon : geometry.CaptionAlone);
    EXPECT_EQ(layout.CloseBox, geometry.CloseBox);
    EXPECT_EQ(layout.Cut, !c.Shown.empty());
    EXPECT_EQ(layout.Text, c.Shown.empty() ? c.Caption : c.Shown);
    EXPECT_LE(fake(layout.Text, layout.Pixels), layout.Caption.Width);
}

INSTANTIATE_TEST_SUITE_P(Rows, StripFitTest, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StripFitTest, AFontBelowTheSmallestSizeIsKeptAndCut)
{
    TFakeMeasure fake;
    // The smallest size, 10 pixels at 96 dpi, limits how far a font is reduced; it does not
    // enlarge one that starts below it. A 31st letter would make 124 + 8 = 132 px, one too many.
    const tk::strip::TTitleLayout layout = LayOut(kLetters + kLetters, fake, 150, 96, 8);
    EXPECT_TRUE(layout.Cut);
    EXPECT_EQ(layout.Pixels, 8);
    EXPECT_EQ(layout.Text, (kLetters + kLetters).substr(0, 30) + kEllipsis);  // 120 + 8 px
}

TEST(StripFitTest, ScaledLayoutFitsTheSameCaption)
{
    TFakeMeasure fake;
    // At 17 pixels the letters are 391 half pixels, rounded up to 196: exactly the width of the
    // caption without the icon at 144 dpi.
    const tk::strip::TTitleLayout layout = LayOut(kLetters.substr(0, 23), fake, 225, 144, 18);
    EXPECT_FALSE(layout.Cut);
    EXPECT_EQ(layout.Pixels, 17);  // 207 px of 196 at 18 px, 196 at 17
}

// A caption of ten million characters costs what a short one costs: the
// rule measures only as much of its beginning as the strip could show.
TEST(StripFitTest, AHugeCaptionCostsABoundedNumberOfMeasurements)
{
    std::string huge;
    huge.resize(10'000'000, '0');
    TFakeMeasure fake;
    const tk::strip::TTitleLayout layout = LayOut(huge, fake);
    EXPECT_TRUE(layout.Cut);
    EXPECT_EQ(layout.Pixels, 10);
    EXPECT_EQ(layout.Text, std::string(24, '0') + kEllipsis);
    EXPECT_LE(fake.Calls, 16);
    // 4192 bytes: for 16 calls, two bytes for each pixel of the room of 131. A single measurement
    // of the whole caption would be ten million.
    EXPECT_LE(fake.Bytes, 16U * 2 * 131);

    // The same with double-byte characters, whose bytes each look like a
    // character of their own to a walk by bytes.
    const std::string table = Cp932(u8"表");
    std::string wide;
    for (int i = 0; i < 5'000'000; ++i) wide += table;
    TFakeMeasure wideFake;
    const tk::strip::TTitleLayout wideLayout = LayOut(wide, wideFake);
    // 24 bytes are twelve characters: 120 px, and 10 for the ellipsis.
    EXPECT_EQ(wideLayout.Text, wide.substr(0, std::size_t{24}) + kEllipsis);
    EXPECT_LE(wideFake.Calls, 16);
}

struct HitCase {
    const char* Name;
    int WindowHeight;
    int X;
    int Y;
    TPart Part;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.Name; }

// At 96 dpi the strip has rows 0 to 26, and the lower edge is the window's last four: 51 to 54 at
// a height of 55. A folded window is as high as the strip, so the edge lies over rows 23 to 26 and
// wins over both caption and close box.
const HitCase kHitCases[] = {
    {"TopLeftCorner", 55, 0, 0, TPart::Caption},
    {"LastCaptionColumn", 55, 134, 0, TPart::Caption},
    {"FirstCloseBoxColumn", 55, 135, 0, TPart::CloseBox},
    {"CloseBoxLastPixel", 55, 149, 26, TPart::CloseBox},
    {"LastStripRow", 55, 0, 26, TPart::Caption},
    {"FirstControlRow", 55, 0, 27, TPart::Controls},
    {"UnderTheCloseBox", 55, 149, 27, TPart::Controls},
    {"LastControlRow", 55, 75, 50, TPart::Controls},
    {"FirstEdgeRow", 55, 75, 51, TPart::LowerEdge},
    {"LastEdgeRow", 55, 149, 54, TPart::LowerEdge},
    {"FoldedCaptionAboveTheEdge", 27, 0, 22, TPart::Caption},
    {"FoldedCloseBoxAboveTheEdge", 27, 140, 22, TPart::CloseBox},
    {"FoldedEdgeUnderTheCaption", 27, 0, 23, TPart::LowerEdge},
    {"FoldedEdgeUnderTheCloseBox", 27, 140, 26, TPart::LowerEdge},
};

class StripHitTest : public testing::TestWithParam<HitCase> {};

TEST_P(StripHitTest, PartAtThePoint)
{
    const HitCase& c = GetParam();
    EXPECT_EQ(tk::strip::HitTest(tk::strip::Geometry(150, 96), c.WindowHeight, c.X, c.Y), c.Part);
}

INSTANTIATE_TEST_SUITE_P(Rows, StripHitTest, testing::ValuesIn(kHitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StripHitTest, ScaledPartsAt144Dpi)
{
    const tk::strip::TGeometry g = tk::strip::Geometry(225, 144);
    // The strip's last row is 40 and the edge is six high: it starts at 83 - 6 = 77, or at 41 - 6
    // = 35 when folded.
    EXPECT_EQ(tk::strip::HitTest(g, 83, 201, 40), TPart::Caption);
    EXPECT_EQ(tk::strip::HitTest(g, 83, 202, 40), TPart::CloseBox);
    EXPECT_EQ(tk::strip::HitTest(g, 83, 202, 41), TPart::Controls);
    EXPECT_EQ(tk::strip::HitTest(g, 83, 0, 76), TPart::Controls);
    EXPECT_EQ(tk::strip::HitTest(g, 83, 0, 77), TPart::LowerEdge);
    EXPECT_EQ(tk::strip::HitTest(g, 41, 0, 35), TPart::LowerEdge);
}

}  // namespace

/*
 * Checks the round trip of dorvin.ini: read at start-up, applied to the window's place and
 * threshold, written back when the program closes or the session ends. The window tests lay out
 * the folder, screens and clock first, because Start() reads them, then look at Form1, the message
 * boxes and the file left behind. A second group calls ReadWindowSettings and WriteWindowSettings
 * directly, without a window. WriteWindowSettings also supplies the expected bytes for the window
 * tests, so its own output is pinned once against literal text. The last group covers text typed
 * into the threshold box.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "AllocationWatch.h"
#include "WindowFixture.h"

// Failures show the values, not their bytes.
static void PrintTo(const TWindowSettings& s, std::ostream* os)
{
    *os << "{" << s.Left << ", " << s.Top << ", " << s.ThresholdIndex << "}";
}

namespace {

namespace fs = std::filesystem;
namespace headless = tk::headless;

class SettingsTest : public WindowTest {
protected:
    // Counts just the boxes marked as errors, so notices of another kind do not disturb a test.
    static int ErrorBoxes()
    {
        int errors = 0;
        for (const auto& box : Boxes()) errors += box.IsError ? 1 : 0;
        return errors;
    }
};

// Ini is the raw file; Left, Top and Index are what the window shows after the start, and Error
// says whether one error box or none is expected.
struct LoadCase {
    const char* Name;
    std::string Ini;
    int Left, Top, Index;
    bool Error;
};

// dorvin.ini's size limit, and good lines with further lines after them up
// to `size` bytes.
constexpr std::size_t kLargestSettings = std::size_t{64} * 1024;
std::string Padded(std::string lines, std::size_t size)
{
    // The blanks land after the last CR LF and so form a fourth line, which the reader ignores;
    // the size is then the one thing that can get the file refused. Lines longer than size would
    // be cut.
    lines.resize(size, ' ');
    return lines;
}

// Names the row in test output instead of dumping its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.Name; }

class LoadSettingsTest : public SettingsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsTest, AppliesWhatTheFileHoldsAndKeepsCountingDown)
{
    const LoadCase& c = GetParam();
    WriteTimetable(kSampleTimetable);
    WriteFile("dorvin.ini", c.Ini);
    Start();
    EXPECT_EQ(Form1->Left(), c.Left);
    EXPECT_EQ(Form1->Top(), c.Top);
    EXPECT_EQ(Form1->cbICON->ItemIndex(), c.Index);
    // One box at most: reading stops at the first bad line instead of reporting each.
    EXPECT_EQ(ErrorBoxes(), c.Error ? 1 : 0);
    // Whatever the file held, the countdown runs.
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと15分)"));
    // The file holds no folded state, so the window opens at its full height.
    EXPECT_EQ(Form1->Height(), 55);
}

// Pull-back and placement work in turn. 5000, 3000 lies beyond the edges and becomes 1770, 980,
// where the window fits. 1919, 1079 and even 1920, 1080 are not beyond, so the placement rule
// alone moves them, to 1920 - 150 = 1770 and 1080 - 55 = 1025. A bad line keeps the values before
// it: "300", "4 00" gives left 300 with the design's top 171 and no threshold. An index the list
// does not have is no error; it selects nothing.
const LoadCase kLoadCases[] = {
    {"Saved", "202\r\n171\r\n2\r\n", 202, 171, 2, false},
    // Beyond the right and bottom edges: pulled back by 150 and 100, where
    // the whole window shows.
    {"BeyondTheScreenIsPulledBack", "5000\r\n3000\r\n1\r\n", 1770, 980, 1, false},
    // Only the whole window on the screen counts as on it.
    {"OnlyTheFirstPixelOnTheScreen", "1919\r\n1079\r\n0\r\n", 1770, 1025, 0, false},
    {"WhollyOffTheScreenIsBroughtBack", "1920\r\n1080\r\n0\r\n", 1770, 1025, 0, false},
    {"PartlyOffTheTopLeft", "-40\r\n-20\r\n0\r\n", 0, 0, 0, false},
    {"IndexOutOfRangeSelectsNothing", "202\r\n171\r\n7\r\n", 202, 171, -1, false},
    {"MinusOneKeepsNothingSelected", "202\r\n171\r\n-1\r\n", 202, 171, -1, false},
    {"Hexadecimal", "$64\r\n0x64\r\n3\r\n", 100, 100, 3, false},
    {"FurtherLinesIgnored", "300\r\n400\r\n1\r\nextra\r\n", 300, 400, 1, false},
    {"LfOnly", "300\n400\n1", 300, 400, 1, false},
    {"TooFewLinesKeepsWhatWasApplied", "300\r\n400\r\n", 300, 400, -1, true},
    {"NotANumberKeepsTheDesignPosition", "abc\r\n400\r\n1\r\n", 202, 171, -1, true},
    {"SecondLineBad", "300\r\n4 00\r\n1\r\n", 300, 171, -1, true},
    {"Empty", "", 202, 171, -1, true},
    {"HugeNumber", "99999999999\r\n171\r\n1\r\n", 202, 171, -1, true},
    {"Binary", std::string("\x01\xFF\x00\x80", 4), 202, 171, -1, true},
    // The largest file read, and one byte more: refused before it is read.
    {"LargestFileRead", Padded("300\r\n400\r\n1\r\n", kLargestSettings), 300, 400, 1, false},
    {"OneBytePastTheLargest", Padded("300\r\n400\r\n1\r\n", kLargestSettings + 1), 202, 171, -1, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, LoadSettingsTest, testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SettingsTest, ErrorBoxNamesTheFileTheLineAndWhatToDo)
{
    WriteTimetable(kSampleTimetable);
    WriteFile("dorvin.ini", "abc\r\n");
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    // The file name and line number are plain ASCII and stay outside Cp932, which turns the
    // Japanese text into the code page the boxes use. The CR puts the quoted line on a row of its
    // own.
    EXPECT_EQ(Boxes()[0].Text,
              "dorvin.ini 1" + Cp932(u8"行目が整数ではありません。直すか、dorvin.iniを削除してください:") +
                  "\r" + Cp932(u8"「abc」"));
    EXPECT_EQ(Boxes()[0].Title, "dorvin");
}

// Line is given in the file's raw bytes, Shown in UTF-8; the test converts Shown before comparing.
struct QuotedLineCase {
    const char* Name;
    std::string Line;
    std::u8string Shown;
};

void PrintTo(const QuotedLineCase& c, std::ostream* os) { *os << c.Name; }

class QuotedLineTest : public SettingsTest, public testing::WithParamInterface<QuotedLineCase> {};

// The wrong line is shown as it is, with what cannot be seen made visible.
TEST_P(QuotedLineTest, ShowsTheLineWithBlanksAndOddBytesVisible)
{
    WriteTimetable(kSampleTimetable);
    // The line under test comes first and the two after it are good, so the one box is about this
    // line.
    WriteFile("dorvin.ini", GetParam().Line + "\r\n171\r\n1\r\n");
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string& text = Boxes()[0].Text;
    // Keeps what follows the first CR, the quoted line alone. Without a CR, npos + 1 wraps to 0
    // and the whole text is compared, which fails the test.
    EXPECT_EQ(text.substr(text.find('\r') + 1), Cp932(GetParam().Shown));
}

// Some byte strings are split in two literals because a hex escape takes in each hex digit after
// it: "\xBF" followed directly by 300 would be one oversized escape. 0x81 opens a double-byte
// character, but neither "1" nor 0x7F can follow it, so it is shown as <81> and the "1" stays
// readable. In the last row 39 digits and a two-byte character make 41 bytes; the cut at 40 would
// fall inside the character, so 39 digits remain.
const QuotedLineCase kQuotedLineCases[] = {
    {"TrailingBlank", "300 ", u8"「300 」"},
    {"LeadingBlanks", "  3 0", u8"「  3 0」"},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "300",
     u8"「<EF><BB><BF>300」"},
    {"ControlBytes", "\t300\x7F", u8"「<09>300<7F>」"},
    {"FullWidthDigits", Cp932(u8"３００"), u8"「３００」"},
    {"HalfWidthKatakana", "\xB1\xB2", u8"「ｱｲ」"},
    {"LeadByteAtTheEnd", "300\x81", u8"「300<81>」"},
    {"LeadByteWithoutTrailByte",
     "\x81"
     "1\x81\x7F",
     u8"「<81>1<81><7F>」"},
    {"NoCharacterInThatRow",
     "\xF0\x40"
     "1",
     u8"「<F0><40>1」"},
    {"FortyBytesShownWhole", std::string(40, '9'), u8"「9999999999999999999999999999999999999999」"},
    {"FortyOneBytesCutAfterForty", std::string(41, '9'), u8"「9999999999999999999999999999999999999999」..."},
    // The cut never splits a character: one across it goes whole.
    {"DoubleByteAcrossTheCut", std::string(39, '9') + Cp932(u8"ア"),
     u8"「999999999999999999999999999999999999999」..."},
};

INSTANTIATE_TEST_SUITE_P(Rows, QuotedLineTest, testing::ValuesIn(kQuotedLineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SettingsTest, NoFileKeepsTheLayoutAndWritesOnClose)
{
    WriteTimetable(kSampleTimetable);
    Start();
    EXPECT_EQ(Form1->Left(), 202);
    EXPECT_EQ(Form1->Top(), 171);
    Form1->Close();
    // A default TWindowSettings holds the design's own place and no selected threshold, so closing
    // an untouched window writes exactly that.
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings(TWindowSettings{}));
}

TEST_F(SettingsTest, UnreadableFileIsReportedAndTheCountdownRuns)
{
    WriteTimetable(kSampleTimetable);
    // A FIFO exists but is no regular file, and a plain open for reading waits until someone
    // writes to it. Start-up has to report it instead of hanging there.
    ASSERT_EQ(mkfifo((Folder / "dorvin.ini").c_str(), 0600), 0);
    Start();
    EXPECT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと15分)"));
}

TEST_F(SettingsTest, AHugeFileIsRefusedAtOnceWithoutBeingRead)
{
    // A sparse gigabyte: the box says so, nothing of it is read into memory,
    // and the next close writes a good file.
    WriteTimetable(kSampleTimetable);
    // The first three lines are good, so 300 would be applied if the file were read; the left of
    // 202 below shows that the size alone refused it.
    WriteSettings({.Left = 300, .Top = 400, .ThresholdIndex = 1});
    // Growing the file to 2^30 bytes fills it with zeros that most file systems do not store.
    fs::resize_file(Folder / "dorvin.ini", std::uintmax_t{1} << 30U);
    {
        // The watch lives for the start alone, in a scope of its own, so the comparisons after it
        // do not count.
        const TAllocationWatch watch;
        Start();
        // 4 * 64 KB = 256 KB leaves room for the ordinary start-up, yet lies far below the file's
        // gigabyte.
        EXPECT_LT(watch.Bytes(), kLargestSettings * 4);
    }
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(Boxes().back().Text,
              Cp932(u8"dorvin.iniは64KBより大きいため、読みません。直すか、dorvin.iniを削除してください。"));
    EXPECT_EQ(Form1->Left(), 202);
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと15分)"));
    Form1->Close();
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings(TWindowSettings{}));
}

TEST_F(SettingsTest, CloseWritesTheValuesOfTheMomentEvenFoldedInTheTray)
{
    WriteTimetable("*8,00\r\n");
    // Chosen to lie wholly on the screen, so no placement changes it and the same values must come
    // back.
    const TWindowSettings saved{.Left = 1500, .Top = 900, .ThresholdIndex = 2};
    WriteSettings(saved);
    headless::SetClock(7, 30);
    Start();
    headless::Click(*Form1->Button1);  // 30 minutes left: into the tray
    ASSERT_FALSE(Form1->Visible());
    Form1->Close();
    // The hidden, folded window still has its place and threshold, and these are written as they
    // stand.
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings(saved));

    // The next start: threshold back, window unfolded.
    App.reset();
    // The headless state starts afresh, so the program's path and the clock are set again before
    // the second start. The folder and the dorvin.ini just written carry over.
    headless::Reset();
    headless::SetExeName((Folder / "dorvin").string());
    headless::SetClock(7, 30);
    Start();
    EXPECT_EQ(Form1->cbICON->ItemIndex(), 2);
    EXPECT_EQ(Form1->Height(), 55);
    EXPECT_TRUE(Form1->Visible());
}

TEST_F(SettingsTest, IndexOutOfRangeIsWrittenBackAsMinusOne)
{
    WriteTimetable(kSampleTimetable);
    WriteSettings({.Left = 10, .Top = 20, .ThresholdIndex = 7});
    Start();
    Form1->Close();
    // The window turns 7 into "nothing selected" and writes that. The file functions do no such
    // check: ReadsBackWhatItWrites gets its 7 back.
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings({.Left = 10, .Top = 20, .ThresholdIndex = -1}));
}

TEST_F(SettingsTest, BrokenFileIsReplacedByAGoodOneOnClose)
{
    WriteTimetable(kSampleTimetable);
    WriteFile("dorvin.ini", "300\r\nxyz\r\n");
    Start();
    Form1->Close();
    // What was applied is what gets saved: 300 from the good first line, the design's 171 for the
    // bad second one, and -1.
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings({.Left = 300, .Top = 171, .ThresholdIndex = -1}));
}

TEST_F(SettingsTest, WriteFailureIsShownButTheProgramStillCloses)
{
    WriteTimetable("*8,00\r\n");
    // The settings are kept through a link into a folder that is a file:
    // the file the new settings go to first cannot be created.
    WriteFile("plain", "old\r\n");
    // "plain" is a regular file, so no path through it can be opened or created, whatever rights
    // the test runs with.
    fs::create_symlink("plain/dorvin.ini", Folder / "dorvin.ini");
    headless::SetClock(7, 30);
    Start();
    headless::UserSelect(*Form1->cbICON, 2);
    // Puts the icon in the tray first, so that its removal by the failing close can be seen.
    headless::Click(*Form1->Button1);
    ASSERT_EQ(headless::TrayIconCount(), 1);
    // Start-up goes through the same link, so its own boxes are counted first and the close is
    // judged by the one it adds.
    const int errorsBefore = ErrorBoxes();
    Form1->Close();
    EXPECT_EQ(ErrorBoxes(), errorsBefore + 1);
    EXPECT_NE(Boxes().back().Text.find("dorvin.ini"), std::string::npos);
    // The failed save must not cut the closing short: icon, program and timetable are all given up
    // as in a normal close.
    EXPECT_EQ(headless::TrayIconCount(), 0);
    EXPECT_TRUE(App->Terminated());
    EXPECT_EQ(TimetableTokens, nullptr);
    // Neither the file behind the link nor the link itself is replaced by the attempt.
    EXPECT_EQ(ReadFile("plain"), "old\r\n");
    EXPECT_EQ(fs::read_symlink(Folder / "dorvin.ini"), "plain/dorvin.ini");
}

TEST_F(SettingsTest, LeftoverTemporaryFileIsHarmlessAndLeftAlone)
{
    WriteTimetable(kSampleTimetable);
    const TWindowSettings saved{.Left = 10, .Top = 20, .ThresholdIndex = 1};
    WriteSettings(saved);
    WriteFile("dorvin.ini.new", "half-writ");
    Start();
    EXPECT_EQ(Form1->Left(), 10);
    Form1->Close();
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings(saved));
    // Never reused: it may be another program's.
    EXPECT_EQ(ReadFile("dorvin.ini.new"), "half-writ");
    // The timetable, dorvin.ini and the leftover: a fourth entry would be a temporary file the
    // save had not cleaned up.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 3);
}

TEST_F(SettingsTest, SessionEndSavesAndRemovesTheIconWithoutClosing)
{
    WriteTimetable("*8,00\r\n");
    // 31 minutes before the departure, enough for the chosen threshold to send the folded window
    // into the tray.
    headless::SetClock(7, 29);
    Start();
    headless::UserSelect(*Form1->cbICON, 1);
    headless::Click(*Form1->Button1);
    ASSERT_FALSE(Form1->Visible());
    // No Close() is called: the session's end has to save, remove the icon and end the program by
    // itself. The untouched place is saved as the design's.
    headless::EndSession();
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings({.ThresholdIndex = 1}));
    EXPECT_EQ(headless::TrayIconCount(), 0);
    EXPECT_TRUE(App->Terminated());
}

TEST_F(SettingsTest, RequestedEndDuringStartUpWritesNothing)
{
    // The second line begins with neither * nor +, so the timetable is refused and the start ends
    // before the message loop runs.
    WriteTimetable("Bus\r\nbad line\r\n");
    Start();
    EXPECT_FALSE(headless::RunRecord().LoopRunning);
    // Had the aborted start saved, it would have created a file the user never asked for and, with
    // one present, put it at risk.
    EXPECT_FALSE(fs::exists(Folder / "dorvin.ini"));
}

// The file on its own, without a window.

// The bytes the program has always written: each value a decimal line ended
// by CR LF, in the order left, top, threshold.
TEST(WindowSettingsFileTest, WritesEachValueAsADecimalLine)
{
    // Literal bytes on purpose: elsewhere the expected file comes from WriteWindowSettings itself,
    // so a changed format would show here and not there.
    EXPECT_EQ(WriteWindowSettings(TWindowSettings{}), "202\r\n171\r\n-1\r\n");
    // 2147483648 does not fit an int, so the lowest int is written as -2147483647 - 1.
    EXPECT_EQ(WriteWindowSettings({.Left = -2147483647 - 1, .Top = 2147483647, .ThresholdIndex = 3}),
              "-2147483648\r\n2147483647\r\n3\r\n");
}

TEST(WindowSettingsFileTest, ReadsBackWhatItWrites)
{
    // Differs from the written sets in each field, so a value that was merely kept from the start
    // would show as a mismatch.
    const TWindowSettings start{.Left = 1, .Top = 2, .ThresholdIndex = 3};
    for (const TWindowSettings& written :
         {TWindowSettings{}, TWindowSettings{.Left = 0, .Top = 0, .ThresholdIndex = 0},
          TWindowSettings{.Left = -2147483647 - 1, .Top = 2147483647, .ThresholdIndex = 7}}) {
        const TSettingsRead read = ReadWindowSettings(WriteWindowSettings(written), start);
        EXPECT_EQ(read.Error, "");
        EXPECT_EQ(read.Settings, written);
    }
}

struct PartialCase {
    const char* Name;
    std::string Content;
    TWindowSettings Settings;
    std::string Error;
};

void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.Name; }

class PartialReadTest : public testing::TestWithParam<PartialCase> {};

// The lines before a wrong or missing one count; from it on the values
// stay as they were before the reading.
TEST_P(PartialReadTest, KeepsTheLinesBeforeTheFirstWrongOne)
{
    // 1, 2, 3 stand for the values held before the reading; wherever they reappear in the result,
    // the file's line was not applied.
    const TSettingsRead read =
        ReadWindowSettings(GetParam().Content, {.Left = 1, .Top = 2, .ThresholdIndex = 3});
    EXPECT_EQ(read.Settings, GetParam().Settings);
    EXPECT_EQ(read.Error, GetParam().Error);
}

// Ends in a full stop, as there is no line to quote, where kNotANumber ends in a colon. Both must
// stay above kPartialCases: they are built at start-up in the order they are defined, and the
// table copies them.
const std::string kMissing = Cp932(u8"行目がありません。直すか、dorvin.iniを削除してください。");
const std::string kNotANumber = Cp932(u8"行目が整数ではありません。直すか、dorvin.iniを削除してください:");

// A CR LF ends a line and does not begin another: "4", "5" has no third line, while one more CR LF
// makes an empty third line, which is reported as not a number and quoted as an empty pair of
// brackets.
const PartialCase kPartialCases[] = {
    {"Empty", "", {.Left = 1, .Top = 2, .ThresholdIndex = 3}, "dorvin.ini 1" + kMissing},
    {"FirstLineBad",
     "x\r\n5\r\n6\r\n",
     {.Left = 1, .Top = 2, .ThresholdIndex = 3},
     "dorvin.ini 1" + kNotANumber + "\r" + Cp932(u8"「x」")},
    {"SecondLineBad",
     "4\r\nx\r\n6\r\n",
     {.Left = 4, .Top = 2, .ThresholdIndex = 3},
     "dorvin.ini 2" + kNotANumber + "\r" + Cp932(u8"「x」")},
    {"ThirdLineMissing", "4\r\n5\r\n", {.Left = 4, .Top = 5, .ThresholdIndex = 3}, "dorvin.ini 3" + kMissing},
    {"ThirdLineEmpty",
     "4\r\n5\r\n\r\n",
     {.Left = 4, .Top = 5, .ThresholdIndex = 3},
     "dorvin.ini 3" + kNotANumber + "\r" + Cp932(u8"「」")},
    {"FurtherLinesIgnored", "4\r\n5\r\n6\r\nx\r\n", {.Left = 4, .Top = 5, .ThresholdIndex = 6}, ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, PartialReadTest, testing::ValuesIn(kPartialCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Left and Top are the expected place, SavedLeft and SavedTop what dorvin.ini holds.
struct ScreensCase {
    const char* Name;
    std::vector<tk::TRect> Screens;
    int SavedLeft, SavedTop;
    int Left, Top;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.Name; }

class MultiScreenTest : public SettingsTest, public testing::WithParamInterface<ScreensCase> {};

// The same rules as for plain numbers, here through the file and a real start. 5000, 3000 on two
// screens is pulled back to 3840 - 150 = 3690 and 1080 - 100 = 980, and fits. From 1850 the second
// screen is 70 pixels away and the first 80, so it goes to 1920. On a screen 40 high the strip
// alone fits, at 40 - 27 = 13.
TEST_P(MultiScreenTest, PutsTheWholeWindowOnOneWorkAreaTheShortestWay)
{
    const ScreensCase& c = GetParam();
    // Set before the start, because the window is placed while it opens.
    headless::SetScreens(c.Screens);
    WriteTimetable(kSampleTimetable);
    WriteSettings({.Left = c.SavedLeft, .Top = c.SavedTop, .ThresholdIndex = 0});
    Start();
    EXPECT_EQ(Form1->Left(), c.Left);
    EXPECT_EQ(Form1->Top(), c.Top);
}

const tk::TRect kMain{0, 0, 1920, 1080};
const tk::TRect kRight{1920, 0, 1920, 1080};
const tk::TRect kLeftOfMain{-1280, 0, 1280, 1024};
// 1280 x 720 less a 30 pixel panel along the bottom.
const tk::TRect kSmallAbovePanel{0, 0, 1280, 690};

// The window is 150 x 55, its strip 150 x 27.
const ScreensCase kScreenCases[] = {
    {"OnTheSecondScreen", {kMain, kRight}, 2500, 100, 2500, 100},
    {"OnAScreenLeftOfThePrimary", {kMain, kLeftOfMain}, -1000, 200, -1000, 200},
    {"InTheBottomRightCorner", {kMain}, 1770, 1025, 1770, 1025},
    {"StripInTheBottomRightCorner", {kMain}, 1770, 1053, 1770, 1025},
    {"BeyondBothScreens", {kMain, kRight}, 5000, 3000, 3690, 980},
    {"ScreenUnplugged", {kMain}, -2000, 100, 0, 100},
    {"FarAboveEveryScreen", {kMain}, 500, -500, 500, 0},
    {"OnlyTheCloseBoxOnScreen", {kMain}, -130, -15, 0, 0},
    {"PartlyUnderThePanel", {kSmallAbovePanel}, 1265, 688, 1130, 635},
    {"NoScreenHoldsTheWindowButTheStrip", {{0, 0, 1280, 40}}, 500, 30, 500, 13},
    {"AcrossTwoScreensGoesToTheNearer", {kMain, kRight}, 1850, 100, 1920, 100},
    {"FarthestNumbers", {kMain}, 2147483647, -2147483647 - 1, 1770, 0},
    {"NoScreenHoldsTheStrip", {{0, 0, 100, 20}}, 500, 500, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, MultiScreenTest, testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

namespace headless = tk::headless;

// As in the Windows drop-down, a typed text selects no item, even one that
// reads like an item: no threshold applies and -1 is saved.
struct TypedCase {
    const char* Name;
    std::u8string Typed;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.Name; }

// Builds on WindowTest directly, as it needs no count of error boxes.
class TypedThresholdTest : public WindowTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedThresholdTest, SelectsNoItemAndSavesMinusOne)
{
    WriteTimetable("*8,00\r\n");
    headless::SetClock(7, 10);  // 50 minutes left: above every threshold
    Start();
    // A real selection comes first, so the -1 after typing is a change and not the state the box
    // began in.
    headless::UserSelect(*Form1->cbICON, 2);
    headless::UserType(*Form1->cbICON, Cp932(GetParam().Typed));
    EXPECT_EQ(Form1->cbICON->ItemIndex(), -1);
    // The typed text stays in the box; just the selection is gone.
    EXPECT_EQ(Form1->cbICON->Text(), Cp932(GetParam().Typed));
    headless::Click(*Form1->Button1);
    EXPECT_TRUE(Form1->Visible());  // folded, but no threshold applies
    EXPECT_EQ(headless::TrayIconCount(), 0);
    Form1->Close();
    std::ifstream ini(Folder / "dorvin.ini", std::ios::binary);
    // The extra brackets around the first iterator keep the line from being parsed as a function
    // declaration. Binary mode leaves the CR LF pairs as written.
    const std::string saved((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, WriteWindowSettings({.ThresholdIndex = -1}));
}

// Includes the selected item's own text: typing it again does not select it. Clearing the box
// counts as typing too.
const TypedCase kTypedCases[] = {
    {"TextOfTheSelectedItem", u8"10分以上"},
    {"TextOfAnotherItem", u8"30分以上"},
    {"AnyText", u8"15分"},
    {"Nothing", u8""},
};

INSTANTIATE_TEST_SUITE_P(Rows, TypedThresholdTest, testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

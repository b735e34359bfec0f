/*
 * Drives LoadTimetable and LoadTimetables against timetable files written into a temporary program
 * folder and checks what they leave behind. A test writes raw bytes, loads through a host whose
 * callbacks record message boxes and requests to end, then compares those records with the globals
 * TimetableTokens, TimetableText and WalkMinutes. The later fixture adds the Saturday and holiday
 * timetables, which are globals too. Because the loaders work on globals, the fixtures must put
 * them into a known state before each test. Other tests feed random bytes, very large files and
 * failing allocations, to show that a load either takes effect whole or leaves the timetable in
 * use alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AllocationWatch.h"
#include "Cp932.h"
#include "Files.h"
#include "Forms.h"
#include "LiteralSearch.h"
#include "ProgramFolder.h"
#include "Search.h"
#include "Timetable.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class LoadTimetableTest : public testing::Test {
protected:
    // Leaves values no load in these tests produces, so a test can tell "set to nothing" from "not
    // touched": a load of an empty file gives "" and 0, while an abandoned one leaves the -99.
    void SetUp() override
    {
        TimetableTokens = std::make_unique<TTokenList>();
        TimetableText = std::make_shared<const std::string>("stale");
        WalkMinutes = -99;
    }
    // The text and the walk need no reset, since the next SetUp overwrites both.
    void TearDown() override { TimetableTokens.reset(); }

    void WriteTimetable(const std::string& bytes) const { FProgram.WriteTimetable(bytes); }

    // Both callbacks capture this, so a host must not be used after its fixture is gone. Messages
    // pile up over several loads in one test; a test that loads again clears FMessages itself
    // where that matters.
    TTimetableHost Host()
    {
        return PlatformTimetableHost(
            FProgram.WithSeparator(), [this](const std::string& text) { FMessages.push_back(text); },
            [this] { ++FEndRequests; });
    }
    bool Load() { return LoadTimetable(Host()); }

    TTempProgramFolder FProgram{"dorvin-load"};
    Strings FMessages;
    int FEndRequests = 0;
};

TEST_F(LoadTimetableTest, ReadsTokensTextAndWalkingTime)
{
    // The line ends are mixed and the last line has none. The text must come out with CR LF after
    // every line, the last included, while the tokens are the same as for tidy input.
    WriteTimetable("+5\r\n*7,05,20,41\n*8,00,30");
    EXPECT_TRUE(Load());
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"+5", "*7", "05", "20", "41", "*8", "00", "30"}));
    EXPECT_EQ(*TimetableText, "+5\r\n*7,05,20,41\r\n*8,00,30\r\n");
    EXPECT_EQ(WalkMinutes, 5);
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(FEndRequests, 0);
}

TEST_F(LoadTimetableTest, MissingFileNamesTheFolderAsTheBoxShowsIt)
{
    // The folder's name comes from the system in UTF-8; the box shows code
    // page 932, and what that lacks as "?".
    const TTempProgramFolder program{"dorvin-時刻表é"};
    const std::string folder = program.WithSeparator();
    Strings messages;
    EXPECT_TRUE(LoadTimetable(PlatformTimetableHost(
        folder, [&](const std::string& text) { messages.push_back(text); }, [] {})));
    // The folder is the last part of the message, after the last CR. The three kanji exist in code
    // page 932 and are converted; the é does not, so exactly one "?" stands in its place.
    ASSERT_EQ(messages.size(), 1u);
    const std::string unique = folder.substr(folder.rfind('-'));  // mkdtemp's "-XXXXXX/"
    EXPECT_EQ(messages[0].substr(messages[0].rfind('\r') + 1), Cp932(u8"/tmp/dorvin-時刻表") + "?" + unique);
}

TEST_F(LoadTimetableTest, MissingFileAsksToPrepareItAndRequestsTheEnd)
{
    fs::create_directory(FProgram.Path() / "dorvin.txt");  // a folder of that name is no file
    // A missing file is not a failed load: the result is true, the stale text and walk give way to
    // an empty timetable, and the end is asked for through the host.
    EXPECT_TRUE(Load());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0], Cp932(u8"dorvin.txtが見つかりません。") + "\r" +
                                Cp932(u8"dorvin.exeと同じフォルダ内に準備してください。") + "\r" +
                                FProgram.WithSeparator());
    EXPECT_EQ(FEndRequests, 1);
    EXPECT_EQ(TimetableTokens->Count(), 0);
    EXPECT_EQ(*TimetableText, "");
    EXPECT_EQ(WalkMinutes, 0);
}

TEST_F(LoadTimetableTest, EveryOffendingLineGetsItsOwnMessageButLoadingGoesOn)
{
    // The first line is free text, so the first "Bus 12" passes, and so does the empty line. The
    // leading space makes " *7,05" an offender, and the second "Bus 12" is one because it is no
    // longer first. That makes two boxes and two requests to end, yet the tokens of both lines are
    // kept.
    WriteTimetable("Bus 12\r\n *7,05\r\n\r\n+5\r\nBus 12\r\n*8,10\r\n");
    EXPECT_TRUE(Load());
    const std::string head = Cp932(u8"行頭は必ず* or +で始まる必要があります:") + "\r";
    EXPECT_EQ(FMessages, (Strings{head + " *7,05", head + "Bus 12"}));
    EXPECT_EQ(FEndRequests, 2);
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"Bus", "12", "*7", "05", "+5", "Bus", "12", "*8", "10"}));
    EXPECT_EQ(WalkMinutes, 5);
}

TEST_F(LoadTimetableTest, DoubleByteCharacterAnywhereAbandonsLoading)
{
    // The free first line is excused from the line-start rule but not from this one. The text is
    // already replaced when the check fails, so only tokens and walk show that loading stopped.
    WriteTimetable(Cp932(u8"バス停\r\n") + "+5\r\n*7,05\r\n");
    EXPECT_FALSE(Load());
    EXPECT_EQ(FMessages, (Strings{Cp932(u8"初期ファイルに全角文字が含まれています!")}));
    EXPECT_EQ(FEndRequests, 0);
    EXPECT_EQ(TimetableTokens->Count(), 0);
    EXPECT_EQ(WalkMinutes, -99);  // untouched: start-up leaves it at 0
    EXPECT_EQ(*TimetableText, Cp932(u8"バス停\r\n") + "+5\r\n*7,05\r\n");
}

TEST_F(LoadTimetableTest, HalfWidthKatakanaPasses)
{
    // These three bytes are single-byte characters in code page 932, so the check for double-byte
    // characters must not go by the high bit alone.
    WriteTimetable("\xCA\xDE\xBD 12\r\n*7,05\r\n");  // ﾊﾞｽ 12
    EXPECT_TRUE(Load());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"\xCA\xDE\xBD", "12", "*7", "05"}));
}

TEST_F(LoadTimetableTest, EmptyFileHasNothingAndSaysNothing)
{
    WriteTimetable("");
    EXPECT_TRUE(Load());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(TimetableTokens->Count(), 0);
    EXPECT_EQ(*TimetableText, "");
    EXPECT_EQ(WalkMinutes, 0);
}

TEST_F(LoadTimetableTest, ZeroByteEndsTheText)
{
    // The explicit length of 24 carries the bytes past the zero into the file; without it the
    // string would stop there. "Bus" would be an offending line, so the lack of messages shows
    // that nothing after the zero is checked. The cut line still gets its CR LF.
    WriteTimetable(std::string("+5\r\n*7,05\0garbage\r\nBus\r\n", 24));
    EXPECT_TRUE(Load());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(*TimetableText, "+5\r\n*7,05\r\n");
}

struct WalkCase {
    const char* Name;
    std::string File;
    std::int32_t Walk;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.Name; }

// Takes the fixture's clean globals and temporary folder for each row and adds the row as the
// parameter.
class WalkingTimeTest : public LoadTimetableTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkingTimeTest, LastWalkingTokenDecides)
{
    WriteTimetable(GetParam().File);
    EXPECT_TRUE(Load());
    EXPECT_EQ(WalkMinutes, GetParam().Walk);
}

// The last token starting with "+" counts even if it holds no number: "+5" then "+" gives 0, not
// 5. A number followed by letters keeps its leading digits. 2147483648 is one past the 32-bit
// maximum and wraps to the minimum, written as -2147483647 - 1 because the positive literal does
// not fit an int.
const WalkCase kWalkCases[] = {
    {"None", "*7,05\r\n", 0},
    {"LastWins", "+5\r\n+10\r\n", 10},
    {"FailedConversionKeepsDigits", "+5min\r\n", 5},
    {"PlusAlone", "+5\r\n+\r\n", 0},
    {"WalkingLineAfterHourLine", "*7,05\r\n+41\r\n", 41},
    {"WalkingTokenInFirstLine", "+7 Bus\r\n", 7},
    {"WrapsPastPositiveRange", "+2147483648\r\n", -2147483647 - 1},
    {"HexIsNoWalkingTime", "+$10\r\n", 0},
};

// The lambda makes each row's Name part of the test's name, so names must be unique within the
// table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, WalkingTimeTest, testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoadTimetableTest, UnreadableFileRaisesAnErrorNamingTheFile)
{
    // A FIFO exists as a file but is no timetable; reading it must neither
    // block nor pass.
    ASSERT_EQ(mkfifo((FProgram.Path() / "dorvin.txt").c_str(), 0600), 0);
    // Only EFileError is caught, so an exception of another type fails the test as well. FAIL
    // returns from the test when Load comes back normally.
    try {
        Load();
        FAIL() << "no error raised";
    } catch (const tk::EFileError& error) {
        EXPECT_NE(std::string(error.what()).find("dorvin.txt"), std::string::npos) << error.what();
    }
    // The error travels as an exception only; the loader shows no box of its own for it.
    EXPECT_TRUE(FMessages.empty());
}

// Whatever the bytes, loading and searching end, stay in bounds and give
// sane answers.
TEST_F(LoadTimetableTest, HostileBytesNeverBreakTheEngine)
{
    // A fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    const char kAlphabet[] = "*+,\"$xX0123456789 \r\n\t\0\xB1\xFF-";
    // Subtracting 1 drops the literal's closing zero but keeps the zero byte inside it, which a
    // plain conversion from the array would have cut at.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    const std::vector<std::string> shapes = {
        std::string(1'000'000, '7') + "\r\n",        // a million-byte line
        "*7,\"05,10\r\n*8,20",                       // unterminated quote
        "+5\r*7,05\r*8,10\r",                        // lone CRs
        std::string(50'000, ',') + "\r\n*7,05\r\n",  // first line all commas
        std::string("*7,05\0\0\0*8", 10),            // NULs
    };
    // Rounds 0 to 4 use the shapes above. The other 295 use 0 to 399 random bytes, about a quarter
    // of them from all 256 values and the rest from the alphabet, so that many files resemble real
    // timetables closely enough to get past the first checks.
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        if (round < static_cast<int>(shapes.size())) {
            bytes = shapes[static_cast<std::size_t>(round)];
        } else {
            const std::size_t size = random() % 400;
            for (std::size_t i = 0; i < size; ++i) {
                bytes += (random() % 4 == 0) ? static_cast<char>(random() % 256)
                                             : alphabet[random() % alphabet.size()];
            }
        }
        WriteTimetable(bytes);
        TimetableTokens->Clear();
        FMessages.clear();
        // A refused file is a proper answer for such bytes, and there is then nothing to search.
        if (!Load()) continue;
        // Tries hours 0, 5, 10, 15 and 20 at minute 59, the last minute of the hour, where the
        // search has to look on into later hours.
        for (int hour = 0; hour < 24; hour += 5) {
            const DepartureResult r = FindNextDeparture(*TimetableTokens, WalkMinutes, hour, 59);
            if (!r.Found) continue;
            EXPECT_GE(r.MinutesLeft, 0);
            EXPECT_GE(r.Hour, 0);
            EXPECT_LT(r.Hour, 24);
            // The minute handed back must be a token of the list itself, not something made up
            // from damaged input.
            EXPECT_GE(LiteralIndexOf(*TimetableTokens, r.MinuteToken), 0);
        }
    }
}

TEST_F(LoadTimetableTest, FiftyMegabyteFileLoadsAndSearches)
{
    // A free first line of 50 MB in kilobyte words, then a real timetable.
    std::string bytes;
    // Word and space make 1024 bytes, so the loop ends after 48829 words with 50,000,896 bytes.
    const std::string word(1023, 'w');
    while (bytes.size() < 50'000'000) bytes += word + ' ';
    bytes += "\r\n+3\r\n*7,05,59\r\n";
    WriteTimetable(bytes);
    ASSERT_TRUE(Load());
    EXPECT_EQ(WalkMinutes, 3);
    // At 7:40 with 3 minutes to walk, 05 is past and 59 is the next departure: 59 - 40 - 3 leaves
    // 16 minutes.
    const DepartureResult r = FindNextDeparture(*TimetableTokens, WalkMinutes, 7, 40);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.MinuteToken, "59");
    EXPECT_EQ(r.MinutesLeft, 16);
}

// Writes each 16-bit unit as two bytes in the order asked for and adds no byte order mark; callers
// put one in front if they want it. "5" becomes 35 00 in little-endian and 00 35 in big-endian
// order.
std::string Utf16(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t c : text) {
        const auto high = static_cast<char>(c >> 8U), low = static_cast<char>(c & 0xFFU);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

struct EncodingCase {
    const char* Name;
    std::string File;
    bool Utf16;  // else the sample's tokens are read
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.Name; }

class EncodingTest : public LoadTimetableTest, public testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingTest, Utf16IsNamedAndZeroBytesOfTheCodePageEndTheText)
{
    WriteTimetable(GetParam().File);
    // UTF-16 is refused outright with advice on how to save the file, and without a request to
    // end. Zero bytes in code page text only end the text, and loading succeeds.
    if (GetParam().Utf16) {
        EXPECT_FALSE(Load());
        EXPECT_EQ(FMessages, (Strings{Cp932(u8"dorvin.txtがUTF-16で保存されています。") + "\r" +
                                      Cp932(u8"Shift-JIS(ANSI)で保存し直してください。")}));
        EXPECT_EQ(TimetableTokens->Count(), 0);
        EXPECT_EQ(WalkMinutes, -99);  // untouched: start-up leaves it at 0
    } else {
        EXPECT_TRUE(Load());
        EXPECT_TRUE(FMessages.empty());
        EXPECT_EQ(TimetableTokens->Items(), (Strings{"+5", "*7", "05"}));
    }
    EXPECT_EQ(FEndRequests, 0);
}

const std::u16string_view kSample16 = u"+5\r\n*7,05\r\n";
// Zero bytes alone do not make a file UTF-16: the last three rows hold them after ordinary text
// and must load. In the Japanese heading the first four characters have no zero byte at all; the
// first one comes at offset 9, in the space. Strings with zeros inside need their lengths, 10 and
// 15 here, or they would be cut short.
const EncodingCase kEncodingCases[] = {
    {"LittleEndianWithMark", "\xFF\xFE" + Utf16(kSample16, false), true},
    {"BigEndianWithMark", "\xFE\xFF" + Utf16(kSample16, true), true},
    {"LittleEndianWithoutMark", Utf16(kSample16, false), true},
    {"BigEndianWithoutMark", Utf16(kSample16, true), true},
    {"JapaneseHeadingWithoutMark", Utf16(u"京急バス 12系統\r\n+5\r\n*7,05\r\n", false), true},
    {"CodePageTextEndedByAZero", std::string("+5\r\n*7,05\0", 10), false},
    {"CodePageTextPaddedWithZeros", "+5\r\n*7,05\r\n" + std::string(64, '\0'), false},
    {"CodePageTextThenOtherBytes", std::string("+5\r\n*7,05\r\n\0\x01\0\x02", 15), false},
};

INSTANTIATE_TEST_SUITE_P(Rows, EncodingTest, testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoadTimetableTest, Utf8ByteOrderMarkAtTheStartIsSkipped)
{
    // In code page 932 the byte EF leads a double-byte character, so a mark left in place would
    // make the whole file be refused.
    WriteTimetable("\xEF\xBB\xBF+5\r\n*7,05\r\n");
    EXPECT_TRUE(Load());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"+5", "*7", "05"}));
    EXPECT_EQ(WalkMinutes, 5);
    EXPECT_EQ(*TimetableText, "+5\r\n*7,05\r\n");

    // The rest is checked as ever: the line rule, and UTF-8 characters,
    // which are not single-byte; a mark later in the file is no mark.
    WriteTimetable(
        "\xEF\xBB\xBF"
        "Bus\r\nbad\r\n");
    // "Bus" is still the first line once the mark is gone and so stays free; only "bad" is
    // reported.
    EXPECT_TRUE(Load());
    EXPECT_EQ(FMessages, (Strings{Cp932(u8"行頭は必ず* or +で始まる必要があります:") + "\rbad"}));
    FMessages.clear();
    // The first file has UTF-8 katakana right after the mark, the second has the mark's bytes
    // behind "Bus". Both are refused like any double-byte text, so the mark is skipped at the very
    // start only.
    for (const std::string file : {"\xEF\xBB\xBF"
                                   "\xE3\x83\x90\xE3\x82\xB9\r\n+5\r\n",
                                   "Bus\xEF\xBB\xBF\r\n+5\r\n"}) {
        WriteTimetable(file);
        EXPECT_FALSE(Load());
        EXPECT_EQ(FMessages, (Strings{Cp932(u8"初期ファイルに全角文字が含まれています!")}));
        FMessages.clear();
    }
}

// Whichever allocation fails, the timetable in use stays whole: the one
// before, here, or at start-up none at all with walk 0.
TEST_F(LoadTimetableTest, RunningOutOfMemoryAnywhereChangesNothingAndSaysTheFileIsTooLarge)
{
    WriteTimetable("+5\r\n*7,05\r\n");
    ASSERT_TRUE(Load());
    const Strings tokensBefore = TimetableTokens->Items();
    // Keeping the pointer lets the loop check that the very same text object is still in use, not
    // just an equal copy.
    const std::shared_ptr<const std::string> textBefore = TimetableText;
    // LF line ends, so that the text is made anew rather than taken as read.
    WriteTimetable("Bus\n+9\n*7,10,20\n*8,30\n");
    // Made before any watch exists, so the allocations for the callbacks and the folder name are
    // not among those made to fail.
    const TTimetableHost host = Host();
    std::size_t failAt = 0;
    // Each round lets a later allocation fail. The first round in which none failed has covered
    // the whole load, and that round is also the one that puts the new timetable into use.
    for (;; ++failAt) {
        bool failed = false;
        bool loaded = false;
        std::string error;
        {
            // The inner block ends the watch before the checks below, whose own allocations must
            // not fail. Failed has to be read before that.
            TAllocationWatch watch(failAt, 0);
            try {
                loaded = LoadTimetable(host);
            } catch (const ETimetableTooLarge& tooLarge) {
                error = tooLarge.what();
            }
            failed = watch.Failed();
        }
        if (!failed) {
            EXPECT_TRUE(loaded);
            break;
        }
        EXPECT_EQ(error, Cp932(u8"dorvin.txtが大きすぎて読み込めません。")) << "allocation " << failAt;
        EXPECT_EQ(TimetableTokens->Items(), tokensBefore) << "allocation " << failAt;
        EXPECT_EQ(TimetableText, textBefore) << "allocation " << failAt;
        EXPECT_EQ(*TimetableText, "+5\r\n*7,05\r\n") << "allocation " << failAt;
        EXPECT_EQ(WalkMinutes, 5) << "allocation " << failAt;
    }
    EXPECT_GT(failAt, 5u);  // the load allocates often enough to have tested something
    // Comes from the last, undisturbed round: after all the failures the same host and file still
    // load completely.
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"Bus", "+9", "*7", "10", "20", "*8", "30"}));
    EXPECT_EQ(WalkMinutes, 9);
}

// The file's bytes are held once, and the tokens take no memory of their
// own beyond their blocks' values: all that loading asks for stays well
// within three times the file, whatever the line ends.
TEST_F(LoadTimetableTest, LoadingAsksForLittleMoreMemoryThanTheFile)
{
    // Both line ends are measured because CR LF text can be taken as read, while LF text has to be
    // built anew and so costs more.
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        std::string bytes = "Bus";
        bytes.append(lineEnd).append("+5").append(lineEnd);
        for (int hour = 0; bytes.size() < 1'000'000; hour = (hour + 1) % 24) {
            bytes += "*" + std::to_string(hour) + ",05,10,15,20,25,30,35,40,45,50,55" + lineEnd;
        }
        WriteTimetable(bytes);
        // Built ahead of the watch so that only the load itself is counted.
        const TTimetableHost host = Host();
        TAllocationWatch watch;
        ASSERT_TRUE(LoadTimetable(host));
        EXPECT_LE(watch.Bytes(), 3 * bytes.size()) << "with line ends of " << lineEnd.size() << " bytes";
    }
}

}  // namespace

// dorvin-sat.txt and dorvin-hol.txt beside dorvin.txt.
class LoadTimetablesTest : public LoadTimetableTest {
protected:
    // The base class knows nothing of these two globals, so a timetable left by an earlier test
    // would otherwise count as loaded here.
    void SetUp() override
    {
        LoadTimetableTest::SetUp();
        SaturdayTimetable.reset();
        HolidayTimetable.reset();
    }
    void TearDown() override
    {
        SaturdayTimetable.reset();
        HolidayTimetable.reset();
        LoadTimetableTest::TearDown();
    }
    bool LoadAll() { return LoadTimetables(Host()); }
    void Write(const std::string& name, const std::string& bytes) const { FProgram.WriteFile(name, bytes); }
};

TEST_F(LoadTimetablesTest, ReadsEachPresentFileWithItsOwnWalk)
{
    WriteTimetable("+5\r\n*7,05\r\n");
    Write(kSaturdayFileName, "Sat\r\n+8\r\n*8,01\r\n");
    EXPECT_TRUE(LoadAll());
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"+5", "*7", "05"}));
    EXPECT_EQ(WalkMinutes, 5);
    ASSERT_TRUE(SaturdayTimetable);
    EXPECT_EQ(SaturdayTimetable->Tokens.Items(), (Strings{"Sat", "+8", "*8", "01"}));
    EXPECT_EQ(SaturdayTimetable->WalkMinutes, 8);
    // An absent extra file leaves a null pointer and shows no box, unlike a missing dorvin.txt,
    // which is reported.
    EXPECT_FALSE(HolidayTimetable);
    const TDayTables tables = LoadedDayTables();
    EXPECT_TRUE(tables.Has(TDayKind::Saturday));
    EXPECT_FALSE(tables.Has(TDayKind::Holiday));
    // With no holiday file, holidays run by the Saturday table, not straight by the weekday one.
    EXPECT_EQ(tables.TableFor(TDayKind::Holiday), TDayKind::Saturday);

    // A file without a walking line walks 0 minutes; one no longer there is gone.
    fs::remove(FProgram.Path() / kSaturdayFileName);
    Write(kHolidayFileName, "*9,02\r\n");
    EXPECT_TRUE(LoadAll());
    EXPECT_FALSE(SaturdayTimetable);
    ASSERT_TRUE(HolidayTimetable);
    EXPECT_EQ(HolidayTimetable->WalkMinutes, 0);
}

// A missing Saturday or holiday file must not change anything for a user who has only dorvin.txt:
// even a Sunday then uses the weekday table.
TEST_F(LoadTimetablesTest, WithoutTheNewFilesOnlyDorvinTxtCounts)
{
    WriteTimetable("+5\r\n*7,05\r\n");
    EXPECT_TRUE(LoadAll());
    EXPECT_TRUE(LoadedDayTables().OnlyWeekday());
    EXPECT_EQ(LoadedDayTables().TableAt({2026, 12, 20}, 12), TDayKind::Weekday);  // a Sunday
}

// One fault in one of the extra files. Loads tells a fault that stops the load from one that is
// only reported; the latter also asks for the end, which EndRequests counts.
struct RefusedCase {
    const char* Name;
    const char* File;
    std::string Bytes;
    bool Loads;  // else start-up stops, with nothing in use
    std::string Box;
    int EndRequests;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class RefusedFileTest : public LoadTimetablesTest, public testing::WithParamInterface<RefusedCase> {};

// The same faults as in dorvin.txt, handled the same way, each box naming
// its file.
TEST_P(RefusedFileTest, BoxNamesTheFile)
{
    const RefusedCase& c = GetParam();
    WriteTimetable("+5\r\n*7,05\r\n");
    Write(c.File, c.Bytes);
    // Receives the name of the file that stopped the load and stays empty when the load goes
    // through, even if a box was shown.
    std::string refused;
    EXPECT_EQ(LoadTimetables(Host(), refused), c.Loads);
    EXPECT_EQ(refused, c.Loads ? "" : c.File);
    // Exactly one box is expected, so the sound dorvin.txt adds none.
    EXPECT_EQ(FMessages, (Strings{c.Box}));
    EXPECT_EQ(FEndRequests, c.EndRequests);
    if (!c.Loads) {
        // Not even dorvin.txt is in use: a wrong table must not count.
        EXPECT_EQ(TimetableTokens->Count(), 0);
        // The walk of 5 from dorvin.txt was not taken over, so nothing is put into use until every
        // file has passed.
        EXPECT_EQ(WalkMinutes, -99);
        EXPECT_FALSE(SaturdayTimetable);
        EXPECT_FALSE(HolidayTimetable);
    }
}

// Messages that do not mention a file get its name and a CR in front; the UTF-16 message has the
// name in its own wording. The double-byte heading stands in the free first line and is refused
// all the same.
const RefusedCase kRefusedCases[] = {
    {"DoubleByteInSaturdays", kSaturdayFileName, Cp932(u8"土曜\r\n") + "*7,01\r\n", false,
     "dorvin-sat.txt\r" + Cp932(u8"初期ファイルに全角文字が含まれています!"), 0},
    {"Utf16InHolidays", kHolidayFileName, "\xFF\xFE" + Utf16(u"*9,02\r\n", false), false,
     Cp932(u8"dorvin-hol.txtがUTF-16で保存されています。") + "\r" +
         Cp932(u8"Shift-JIS(ANSI)で保存し直してください。"),
     0},
    {"BadLineInHolidays", kHolidayFileName, "Sun\r\nBus 12\r\n*9,02\r\n", true,
     "dorvin-hol.txt\r" + Cp932(u8"行頭は必ず* or +で始まる必要があります:") + "\rBus 12", 1},
};

INSTANTIATE_TEST_SUITE_P(Rows, RefusedFileTest, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoadTimetablesTest, UnreadableFileRaisesAnErrorNamingItAndChangesNothing)
{
    WriteTimetable("+5\r\n*7,05\r\n");
    // dorvin.txt before it is sound, so the empty token list below shows that an exception in a
    // later file also keeps the earlier one out of use.
    ASSERT_EQ(mkfifo((FProgram.Path() / kHolidayFileName).c_str(), 0600), 0);
    std::string refused;
    try {
        LoadTimetables(Host(), refused);
        FAIL() << "no error raised";
    } catch (const tk::EFileError& error) {
        EXPECT_NE(std::string(error.what()).find(kHolidayFileName), std::string::npos) << error.what();
    }
    // The name must be set before the file is read, or it would be lost when the exception leaves
    // the function.
    EXPECT_EQ(refused, kHolidayFileName);
    EXPECT_EQ(TimetableTokens->Count(), 0);
}

TEST_F(LoadTimetablesTest, RunningOutOfMemoryNamesTheFileBeingReadAndChangesNothing)
{
    WriteTimetable("+5\r\n*7,05\r\n");
    // Puts a timetable into use first, without a holiday file, so that each failed round has a
    // state to be compared with.
    ASSERT_TRUE(LoadAll());
    Write(kHolidayFileName, "Sun\n+9\n*9,02,20\n");
    const TTimetableHost host = Host();
    // A set, because many allocations fail with the same text. What matters is which texts occur
    // at all, not how often.
    std::set<std::string> errors;
    for (std::size_t failAt = 0;; ++failAt) {
        bool failed = false;
        bool loaded = false;
        {
            TAllocationWatch watch(failAt, 0);
            try {
                loaded = LoadTimetables(host);
            } catch (const ETimetableTooLarge& tooLarge) {
                errors.insert(tooLarge.what());
            } catch (const std::bad_alloc&) {
                // A failure outside the reading of a file comes through as a plain bad_alloc,
                // since there is no file to name yet.
                errors.insert("before a file is known to be there");
            }
            failed = watch.Failed();
        }
        if (!failed) {
            EXPECT_TRUE(loaded);
            break;
        }
        // Holds even when the failure came in the holiday file, after dorvin.txt had been read:
        // tables are exchanged together or not at all.
        EXPECT_EQ(TimetableTokens->Items(), (Strings{"+5", "*7", "05"})) << "allocation " << failAt;
        EXPECT_FALSE(HolidayTimetable) << "allocation " << failAt;
    }
    // dorvin-sat.txt is not there, and never named.
    EXPECT_EQ(errors, (std::set<std::string>{"before a file is known to be there",
                                             Cp932(u8"dorvin.txtが大きすぎて読み込めません。"),
                                             Cp932(u8"dorvin-hol.txtが大きすぎて読み込めません。")}));
    // The holiday timetable appears only with the final round, in which no allocation failed.
    ASSERT_TRUE(HolidayTimetable);
    EXPECT_EQ(HolidayTimetable->WalkMinutes, 9);
}

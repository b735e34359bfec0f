#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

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
    void SetUp() override
    {
        TimetableTokens = std::make_unique<TTokenList>();
        TimetableText = std::make_shared<const std::string>("stale");
        WalkMinutes = -99;
    }
    void TearDown() override { TimetableTokens.reset(); }

    void WriteTimetable(const std::string& bytes) const { FProgram.WriteTimetable(bytes); }

    bool Load()
    {
        return LoadTimetable(PlatformTimetableHost(
            FProgram.WithSeparator(), [this](const std::string& text) { FMessages.push_back(text); },
            [this] { ++FEndRequests; }));
    }

    TTempProgramFolder FProgram{"dorvin-load"};
    Strings FMessages;
    int FEndRequests = 0;
};

TEST_F(LoadTimetableTest, ReadsTokensTextAndWalkingTime)
{
    WriteTimetable("+5\r\n*7,05,20,41\n*8,00,30");
    EXPECT_TRUE(Load());
    EXPECT_EQ(TimetableTokens->Items(), (Strings{"+5", "*7", "05", "20", "41", "*8", "00", "30"}));
    EXPECT_EQ(*TimetableText, "+5\r\n*7,05,20,41\r\n*8,00,30\r\n");
    EXPECT_EQ(WalkMinutes, 5);
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(FEndRequests, 0);
}

TEST_F(LoadTimetableTest, MissingFileAsksToPrepareItAndRequestsTheEnd)
{
    fs::create_directory(FProgram.Path() / "dorvin.txt");  // a folder of that name is no file
    EXPECT_TRUE(Load());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0], Cp932(u8"dorvin.txtが見つかりません。") + "\r" +
                                Cp932(u8"dorvin.exeと同じフォルダ内に準備してください。"));
    EXPECT_EQ(FEndRequests, 1);
    EXPECT_EQ(TimetableTokens->Count(), 0);
    EXPECT_EQ(*TimetableText, "");
    EXPECT_EQ(WalkMinutes, 0);
}

TEST_F(LoadTimetableTest, EveryOffendingLineGetsItsOwnMessageButLoadingGoesOn)
{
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

class WalkingTimeTest : public LoadTimetableTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkingTimeTest, LastWalkingTokenDecides)
{
    WriteTimetable(GetParam().File);
    EXPECT_TRUE(Load());
    EXPECT_EQ(WalkMinutes, GetParam().Walk);
}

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

INSTANTIATE_TEST_SUITE_P(Rows, WalkingTimeTest, testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoadTimetableTest, UnreadableFileRaisesAnErrorNamingTheFile)
{
    // A FIFO exists as a file but is no timetable; reading it must neither
    // block nor pass.
    ASSERT_EQ(mkfifo((FProgram.Path() / "dorvin.txt").c_str(), 0600), 0);
    try {
        Load();
        FAIL() << "no error raised";
    } catch (const tk::EFileError& error) {
        EXPECT_NE(std::string(error.what()).find("dorvin.txt"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(FMessages.empty());
}

// Whatever the bytes, loading and searching end, stay in bounds and give
// sane answers.
TEST_F(LoadTimetableTest, HostileBytesNeverBreakTheEngine)
{
    std::mt19937 random(20261215);
    const char kAlphabet[] = "*+,\"$xX0123456789 \r\n\t\0\xB1\xFF-";
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    const std::vector<std::string> shapes = {
        std::string(1'000'000, '7') + "\r\n",        // a million-byte line
        "*7,\"05,10\r\n*8,20",                       // unterminated quote
        "+5\r*7,05\r*8,10\r",                        // lone CRs
        std::string(50'000, ',') + "\r\n*7,05\r\n",  // first line all commas
        std::string("*7,05\0\0\0*8", 10),            // NULs
    };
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
        if (!Load()) continue;
        for (int hour = 0; hour < 24; hour += 5) {
            const DepartureResult r = FindNextDeparture(*TimetableTokens, WalkMinutes, hour, 59);
            if (!r.Found) continue;
            EXPECT_GE(r.MinutesLeft, 0);
            EXPECT_GE(r.Hour, 0);
            EXPECT_LT(r.Hour, 24);
            EXPECT_GE(LiteralIndexOf(*TimetableTokens, r.MinuteToken), 0);
        }
    }
}

TEST_F(LoadTimetableTest, FiftyMegabyteFileLoadsAndSearches)
{
    // A free first line of 50 MB in kilobyte words, then a real timetable.
    std::string bytes;
    const std::string word(1023, 'w');
    while (bytes.size() < 50'000'000) bytes += word + ' ';
    bytes += "\r\n+3\r\n*7,05,59\r\n";
    WriteTimetable(bytes);
    ASSERT_TRUE(Load());
    EXPECT_EQ(WalkMinutes, 3);
    const DepartureResult r = FindNextDeparture(*TimetableTokens, WalkMinutes, 7, 40);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.MinuteToken, "59");
    EXPECT_EQ(r.MinutesLeft, 16);
}

}  // namespace

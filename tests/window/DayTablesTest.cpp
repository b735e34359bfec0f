// The window with dorvin-sat.txt and dorvin-hol.txt beside dorvin.txt: the
// table of the day gives the walk, the title and the tray tip's name.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "WindowFixture.h"

namespace {

namespace headless = tk::headless;

// Each table walks its own minutes to its own departure at 8 o'clock.
const std::string kWeekday = "Weekday\r\n+5\r\n*8,00\r\n";
const std::string kSaturday = "Saturday\r\n+7\r\n*8,01\r\n";
const std::string kHoliday = "Holiday\r\n+9\r\n*8,02\r\n";

std::string TipOf(const tk::NOTIFYICONDATAA& data)
{
    return std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip));
}

struct DayCase {
    const char* Name;
    const char* Files;  // S, H: dorvin-sat.txt, dorvin-hol.txt beside dorvin.txt
    TCivilDate Date;
    std::u8string FirstTitle;
    std::u8string Title;  // at 7:40
    std::u8string Tip;    // folded into the tray with "10分以上"
};
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.Name; }

const DayCase kDayCases[] = {
    {"Friday",
     "SH",
     {2026, 12, 18},
     u8"計算中...徒歩5分",
     u8"次8:00(あと15分)",
     u8"どるびん(平日)「次8:00(あと15分)」"},
    {"Saturday",
     "SH",
     {2026, 12, 19},
     u8"計算中...徒歩7分",
     u8"次8:01(あと14分)",
     u8"どるびん(土曜)「次8:01(あと14分)」"},
    {"Sunday",
     "SH",
     {2026, 12, 20},
     u8"計算中...徒歩9分",
     u8"次8:02(あと13分)",
     u8"どるびん(休日)「次8:02(あと13分)」"},
    {"ComingOfAgeDay",
     "SH",
     {2027, 1, 11},
     u8"計算中...徒歩9分",
     u8"次8:02(あと13分)",
     u8"どるびん(休日)「次8:02(あと13分)」"},
    {"SundayBySaturdaysTable",
     "S",
     {2026, 12, 20},
     u8"計算中...徒歩7分",
     u8"次8:01(あと14分)",
     u8"どるびん(土曜)「次8:01(あと14分)」"},
    {"SaturdayByTheWeekdayTable",
     "H",
     {2026, 12, 19},
     u8"計算中...徒歩5分",
     u8"次8:00(あと15分)",
     u8"どるびん(平日)「次8:00(あと15分)」"},
    // dorvin.txt alone: the tip as it always was.
    {"SaturdayWithDorvinTxtAlone",
     "",
     {2026, 12, 19},
     u8"計算中...徒歩5分",
     u8"次8:00(あと15分)",
     u8"どるびん「次8:00(あと15分)」"},
};

class DayTablesTest : public WindowTest, public testing::WithParamInterface<DayCase> {};

TEST_P(DayTablesTest, TheDaysTableCounts)
{
    const DayCase& c = GetParam();
    WriteTimetable(kWeekday);
    const std::string files = c.Files;
    if (files.find('S') != std::string::npos) WriteFile(kSaturdayFileName, kSaturday);
    if (files.find('H') != std::string::npos) WriteFile(kHolidayFileName, kHoliday);
    headless::SetDate(c.Date.Year, c.Date.Month, c.Date.Day);
    headless::SetClock(7, 40);
    Start();
    const std::vector<std::string>& captions = headless::CaptionHistory(*Form1);
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[captions.size() - 2], Cp932(c.FirstTitle));
    EXPECT_EQ(Caption(), Cp932(c.Title));
    EXPECT_TRUE(Boxes().empty());

    headless::UserSelect(*Form1->cbICON, 2);
    headless::Click(*Form1->Button1);
    ASSERT_EQ(headless::TrayIconCount(), 1);
    EXPECT_EQ(TipOf(headless::TrayCalls().back().Data), Cp932(c.Tip));
}

INSTANTIATE_TEST_SUITE_P(Rows, DayTablesTest, testing::ValuesIn(kDayCases),
                         [](const testing::TestParamInfo<DayCase>& info) { return info.param.Name; });

// Friday night's last bus, then Saturday's table from 3:00, tick by tick.
TEST_F(WindowTest, TheServiceDayChangesAtThree)
{
    WriteTimetable("+0\r\n*0,30\r\n*7,00\r\n");
    WriteFile(kSaturdayFileName, "+0\r\n*7,01\r\n");
    headless::SetDate(2026, 12, 18);
    headless::SetClock(23, 50);
    Start();
    EXPECT_EQ(Caption(), Cp932(u8"次0:30(あと40分)"));
    headless::SetDate(2026, 12, 19);
    headless::SetClock(0, 20);
    headless::FireTimers();
    EXPECT_EQ(Caption(), Cp932(u8"次0:30(あと10分)"));
    headless::SetClock(2, 59);
    headless::FireTimers();
    EXPECT_EQ(Caption(), Cp932(u8"次7:01(あと242分)"));
    headless::SetClock(3, 0);
    headless::FireTimers();
    EXPECT_EQ(Caption(), Cp932(u8"次7:01(あと241分)"));
}

// A long minute token: the tip is cut at a character, the table's name kept.
TEST_F(WindowTest, TheTipKeepsTheTablesNameWithinItsBytes)
{
    WriteTimetable("*8,00\r\n");
    WriteFile(kSaturdayFileName, "*8," + std::string(40, '0') + "1\r\n");
    headless::SetDate(2026, 12, 19);
    headless::SetClock(7, 40);
    Start();
    headless::UserSelect(*Form1->cbICON, 2);
    headless::Click(*Form1->Button1);
    ASSERT_EQ(headless::TrayIconCount(), 1);
    const std::string tip = TipOf(headless::TrayCalls().back().Data);
    EXPECT_LE(tip.size(), 63u);
    EXPECT_TRUE(tip.starts_with(Cp932(u8"どるびん(土曜)「次8:000"))) << tip;
}

struct BrokenCase {
    const char* Name;
    const char* File;
    std::string Bytes;
    std::u8string Box;
    bool Ends;  // else the window stays, naming the file
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.Name; }

const BrokenCase kBrokenCases[] = {
    {"DoubleByteInHolidays", "dorvin-hol.txt", "\x8F\x74\r\n*8,02\r\n",  // 祝
     u8"dorvin-hol.txt\r初期ファイルに全角文字が含まれています!", false},
    {"BadLineInSaturdays", "dorvin-sat.txt", "Sat\r\n8,01\r\n",
     u8"dorvin-sat.txt\r行頭は必ず* or +で始まる必要があります:\r8,01", true},
};

class BrokenDayTableTest : public WindowTest, public testing::WithParamInterface<BrokenCase> {};

// On any day, a weekday too: a broken table is found at once.
TEST_P(BrokenDayTableTest, BoxNamesTheFileAndTheStartGoesAsForDorvinTxt)
{
    const BrokenCase& c = GetParam();
    WriteTimetable(kWeekday);
    WriteFile(c.File, c.Bytes);
    headless::SetDate(2026, 12, 18);
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, Cp932(c.Box));
    EXPECT_FALSE(Boxes()[0].IsError);
    EXPECT_EQ(App->Terminated(), c.Ends);
    if (!c.Ends) {
        headless::FireTimers();
        EXPECT_EQ(Caption(), Cp932(u8"dorvin-hol.txt読めず"));  // not even the weekday's 8:00
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenDayTableTest, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.Name; });

}  // namespace

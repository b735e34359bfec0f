/*
 * Runs the countdown window on a headless toolkit and checks what a user would see: title, height,
 * threshold box, message boxes and tray. A test first lays out the timetable, settings, program
 * name and clock, then calls Start(), which creates the form and runs the program, since start-up
 * already reads them. After that it moves the clock and sends ticks or clicks through
 * tk::headless, and looks at the form, the boxes or the title history. Program texts are code page
 * 932, so expected UTF-8 literals go through Cp932() first. Tables of cases feed the parameterised
 * tests.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "NativeText.h"
#include "Thresholds.h"
#include "WindowFixture.h"

namespace {

namespace headless = tk::headless;

TEST_F(WindowTest, StartUpShowsTheNextDepartureAtOnceInTheDesignedLayout)
{
    // Start-up is written out step by step here instead of calling Start(), so the state between
    // creating the form and Run() can be checked: title already computed, window still hidden.
    WriteTimetable(kSampleTimetable);
    App = std::make_unique<tk::TApplication>();
    App->Initialize();
    App->CreateForm(Form1);
    // Computed during start-up, before the window is first shown.
    EXPECT_FALSE(Form1->Visible());
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと15分)"));
    EXPECT_EQ(Form1->Height(), 55);
    EXPECT_EQ(Form1->Width(), 150);
    EXPECT_EQ(Form1->Left(), 202);
    EXPECT_EQ(Form1->Top(), 171);
    ASSERT_EQ(Form1->cbICON->ItemCount(), static_cast<int>(ThresholdItems().size()));
    // No item is selected, yet the box reads "OFF": index -1 and the "OFF" item both mean no
    // threshold.
    EXPECT_EQ(Form1->cbICON->ItemIndex(), -1);
    EXPECT_EQ(Form1->cbICON->Text(), "OFF");
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_TRUE(Boxes().empty());

    App->Run();
    EXPECT_TRUE(Form1->Visible());
    EXPECT_TRUE(headless::RunRecord().LoopRunning);
}

TEST(ThresholdTableTest, ItemsAndThresholdsInOrder)
{
    // Order matters: an item is known by its index, also in the saved settings, where
    // ThresholdIndex = 1 means "30分以上". Moving a row would change what existing settings mean.
    const std::vector<std::pair<std::u8string, std::optional<std::int32_t>>> expected = {
        {u8"OFF", std::nullopt}, {u8"30分以上", 30}, {u8"10分以上", 10}, {u8"５分以上", 5}};
    // Must stop the test on a mismatch, as the loop indexes ThresholdItems() up to the expected
    // size.
    ASSERT_EQ(ThresholdItems().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ThresholdItems()[i].Label, Cp932(expected[i].first)) << i;
        EXPECT_EQ(ThresholdItems()[i].Minutes, expected[i].second) << i;
        EXPECT_EQ(ThresholdOf(static_cast<int>(i)), expected[i].second) << i;
    }
    // An index on either side of the table, -1 or 4, gives no threshold rather than an error.
    EXPECT_EQ(ThresholdOf(-1), std::nullopt);
    EXPECT_EQ(ThresholdOf(static_cast<int>(expected.size())), std::nullopt);
}

TEST_F(WindowTest, ThresholdBoxHoldsTheTableInOrder)
{
    WriteTimetable(kSampleTimetable);
    Start();
    const int count = static_cast<int>(ThresholdItems().size());
    ASSERT_EQ(Form1->cbICON->ItemCount(), count);
    for (int i = 0; i < count; ++i) {
        headless::UserSelect(*Form1->cbICON, i);
        EXPECT_EQ(Form1->cbICON->Text(), ThresholdItems()[static_cast<std::size_t>(i)].Label);
    }
}

// One tick of the clock: the timetable file's bytes, the time at which the timer fires, and the
// title it must write. Caption is UTF-8 and is converted before comparing.
struct CaptionCase {
    const char* Name;
    std::string Timetable;
    int Hour, Minute;
    std::u8string Caption;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.Name; }

class CaptionTest : public WindowTest, public testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTest, TickWritesTheTitle)
{
    WriteTimetable(GetParam().Timetable);
    // Start-up computes a title too. At 3:00 it differs from the one expected in the rows that
    // find a departure, so there only the later tick can make the test pass.
    headless::SetClock(3, 0);
    Start();
    headless::SetClock(GetParam().Hour, GetParam().Minute);
    headless::FireTimers();
    EXPECT_EQ(Caption(), Cp932(GetParam().Caption));
}

// Minutes left are departure less clock and walking time. A departure at this very minute asks for
// a dash; one minute later it is gone and not carried over to tomorrow. "$1E" is hexadecimal 30,
// so 25 minutes remain at 7:05, but the title repeats the token as written. The search does cross
// midnight: at 23:59 the 23:50 has left, and 0:05 is 1 + 5 = 6 minutes away.
const CaptionCase kCaptionCases[] = {
    {"Found", kSampleTimetable, 7, 40, u8"次8:00(あと15分)"},
    {"LeaveNow", "*7,05\r\n", 7, 5, u8"ダッシュすれば..."},
    {"OneMinuteLeft", "*7,06\r\n", 7, 5, u8"次7:06(あと1分)"},
    {"TwoMinutesLeft", "*7,07\r\n", 7, 5, u8"次7:07(あと2分)"},
    {"NotFound", "*7,05\r\n", 7, 6, u8"見つかりませんでした"},
    {"TokenAsWritten", "*7,$1E\r\n", 7, 5, u8"次7:$1E(あと25分)"},
    {"HourOfTheResultNotOfNow", "*23,30\r\n*0,10\r\n", 23, 50, u8"次0:10(あと20分)"},
    {"BeforeMidnight", "*23,50\r\n*0,05\r\n", 23, 59, u8"次0:05(あと6分)"},
    {"AtMidnight", "*23,50\r\n*0,05\r\n", 0, 0, u8"次0:05(あと5分)"},
};

// GoogleTest builds the test's name from the row's Name, so each must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CaptionTest, testing::ValuesIn(kCaptionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, GoFoldsToTheTitleBarAndRecomputes)
{
    WriteTimetable(kSampleTimetable);
    Start();
    headless::SetClock(7, 50);
    headless::Click(*Form1->Button1);
    EXPECT_EQ(Form1->Height(), 27);
    EXPECT_TRUE(Form1->Visible());  // "OFF": folding alone does not hide
    // No timer fired, so the click itself recomputed. 8:00 is ten minutes away at 7:50; the title
    // says five because the sample's walking time of five minutes is taken off.
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと5分)"));
    headless::UserResize(*Form1, 80);  // the drag is held to the constraint
    EXPECT_EQ(Form1->Height(), 55);
}

TEST_F(WindowTest, MissingTimetableSaysSoComputesAndEndsWithoutClosing)
{
    // No timetable was written, so dorvin.txt is absent from Folder.
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, Cp932(u8"dorvin.txtが見つかりません。") + "\r" +
                                   Cp932(u8"dorvin.exeと同じフォルダ内に準備してください。") + "\r" +
                                   Folder.string() + "/");
    EXPECT_EQ(Boxes()[0].Title, "dorvin");
    EXPECT_TRUE(Boxes()[0].Waited);
    EXPECT_FALSE(Boxes()[0].IsError);
    // Start-up writes three titles in turn: a first one, one with the walking time, here 0 as
    // nothing was loaded, and the result of the search.
    EXPECT_EQ(headless::CaptionHistory(*Form1),
              (std::vector<std::string>{Cp932(u8"計算中..."), Cp932(u8"計算中...徒歩0分"),
                                        Cp932(u8"見つかりませんでした")}));
    EXPECT_EQ(Form1->Height(), 55);
    // The request to end does not cut start-up short: the form is still shown, but the message
    // loop is never entered.
    EXPECT_TRUE(headless::RunRecord().MainFormShown);
    EXPECT_FALSE(headless::RunRecord().LoopRunning);
    EXPECT_TRUE(App->Terminated());
    EXPECT_NE(TimetableTokens, nullptr);  // no close sequence ran
    EXPECT_FALSE(std::filesystem::exists(Folder / "dorvin.ini"));
}

TEST_F(WindowTest, FirstTitleCarriesTheWalkingTimeThenTheTickFollows)
{
    // "+12" sets the walking time. 8:00 is 20 minutes off at start-up, so 20 - 12 = 8 minutes are
    // left.
    WriteTimetable("Bus\r\n+12\r\n*8,00\r\n");
    Start();
    EXPECT_EQ(headless::CaptionHistory(*Form1),
              (std::vector<std::string>{Cp932(u8"計算中..."), Cp932(u8"計算中...徒歩12分"),
                                        Cp932(u8"次8:00(あと8分)")}));
}

TEST_F(WindowTest, StartUpBoxesComeBeforeTheFirstTitle)
{
    std::vector<std::string> captions;
    // The callback runs while a box is up, which happens inside Start(), so it has to be installed
    // before.
    headless::SetWhileBoxWaits([&](const auto&) { captions.push_back(Caption()); });
    WriteTimetable("x\r\n+12\r\nbad\r\n");
    Start();
    EXPECT_EQ(captions, (std::vector<std::string>{Cp932(u8"計算中...")}));
    EXPECT_EQ(Caption(), Cp932(u8"見つかりませんでした"));
}

TEST_F(WindowTest, OnlyTheFirstOffendingLineWaitsOnceTheEndIsRequested)
{
    // The first line may be a plain heading: "Bus 12" draws no box, while the same kind of text
    // further down does. The good line between the two bad ones is still loaded.
    WriteTimetable("Bus 12\r\nfirst bad\r\n*7,41\r\nsecond bad\r\n");
    Start();
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(Boxes()[0].Waited);
    EXPECT_FALSE(Boxes()[1].Waited);  // went by itself
    EXPECT_EQ(Boxes()[1].Text, Cp932(u8"行頭は必ず* or +で始まる必要があります:") + "\rsecond bad");
    EXPECT_EQ(Caption(), Cp932(u8"次7:41(あと1分)"));  // start-up completed
    EXPECT_FALSE(headless::RunRecord().LoopRunning);
}

TEST_F(WindowTest, TickWhileAStartUpBoxWaitsOnlySaysNotFound)
{
    // The bad line stands above the departure, so its box opens before loading is done. A tick at
    // that moment must cope with a table not ready yet, and does not see 7:41.
    WriteTimetable("Bus\r\nbad\r\n*7,41\r\n");
    std::vector<std::string> captions;
    headless::SetWhileBoxWaits([&](const auto&) {
        headless::FireTimers();
        captions.push_back(Caption());
    });
    Start();
    EXPECT_EQ(captions, (std::vector<std::string>{Cp932(u8"見つかりませんでした")}));
}

// Folders that code page 932 cannot name: the box names them as the
// system does, for the user to find them.
class FolderNameTest : public WindowTest, public testing::WithParamInterface<const char*> {
protected:
    // The program in a folder of that name; returns the folder as the
    // program sees it.
    std::string StartIn(const std::string& name, bool unreadable)
    {
        const std::filesystem::path folder = Folder / name;
        std::filesystem::create_directory(folder);
        if (unreadable) {
            // A named pipe exists under the right name but cannot be read as a timetable, which
            // leads to the error box; an absent file would lead to the missing-file box. EXPECT is
            // used because ASSERT cannot return from a function that has a result.
            EXPECT_EQ(mkfifo((folder / "dorvin.txt").c_str(), 0600), 0);
        }
        // The program looks for its files beside its executable, so this must be set before
        // Start().
        headless::SetExeName((folder / "dorvin").string());
        Start();
        return folder.string() + "/";
    }
};

TEST_P(FolderNameTest, TheMissingFileBoxNamesTheFolderExactly)
{
    const std::string folder = StartIn(GetParam(), false);
    ASSERT_EQ(Boxes().size(), 1u);
    // Shown is the UTF-8 the user sees, whereas Text is code page 932. The folder is added outside
    // the conversion, since passing it through code page 932 would lose these names.
    EXPECT_EQ(Boxes()[0].Shown,
              tk::Cp932ToUtf8(Cp932(u8"dorvin.txtが見つかりません。") + "\r" +
                              Cp932(u8"dorvin.exeと同じフォルダ内に準備してください。") + "\r") +
                  folder);
}

TEST_P(FolderNameTest, TheFileErrorBoxNamesThePathExactly)
{
    const std::string folder = StartIn(GetParam(), true);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].IsError);
    // Only the beginning is compared, because the reason in parentheses is the system's own text.
    EXPECT_TRUE(Boxes()[0].Shown.starts_with("Cannot read file: " + folder + "dorvin.txt ("))
        << Boxes()[0].Shown;
}

// Tests are named by index, as the folder names hold characters GoogleTest does not allow in a
// test name.
INSTANTIATE_TEST_SUITE_P(Names, FolderNameTest,
                         testing::Values("Zo\xC3\xAB", "\xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0",
                                         "\xF0\x9F\x93\x85",
                                         "f Zo\xC3\xAB \xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0"),
                         [](const auto& info) { return "Name" + std::to_string(info.index); });

// Runs once, outside the table of names, so it must not call GetParam().
TEST_F(FolderNameTest, AFolderNameThatIsNoUtf8IsShownEscaped)
{
    StartIn("Zo\xEB", false);  // Latin-1, as an old disk may hold it
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].Shown.ends_with("/Zo\\xEB/")) << Boxes()[0].Shown;
}

// A timetable file refused at start-up, or one that cannot be read: after
// its box the window stands whole, its controls in sight, and its title
// names the file at every tick, whatever the clock; the tray policy has
// nothing to act on.
struct RefusedCase {
    const char* Name;
    // The one file made bad. For the Saturday and holiday rows dorvin.txt itself stays good, and
    // the timetable is refused all the same.
    const char* File;
    std::string Bytes;  // empty: a file that cannot be read
    std::u8string Box;  // the box's text; empty: an error box naming the file
    std::u8string Title;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class RefusedTimetableTest : public WindowTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTimetableTest, TheWindowStandsWholeAndNamesTheFile)
{
    const RefusedCase& c = GetParam();
    WriteTimetable(kSampleTimetable);
    if (c.Bytes.empty()) {
        // mkfifo fails if the name is taken, as dorvin.txt is by now. For a file that was never
        // written, remove() does nothing.
        std::filesystem::remove(Folder / c.File);
        ASSERT_EQ(mkfifo((Folder / c.File).c_str(), 0600), 0);
    } else {
        WriteFile(c.File, c.Bytes);
    }
    // "30分以上", folded: a loaded table with 8:00 would send it to the tray
    // at 7:00.
    WriteSettings({.ThresholdIndex = 1});
    headless::SetClock(7, 0);
    Start();

    ASSERT_EQ(Boxes().size(), 1u);
    if (c.Box.empty()) {
        EXPECT_TRUE(Boxes()[0].IsError);
        EXPECT_NE(Boxes()[0].Text.find(c.File), std::string::npos) << Boxes()[0].Text;
    } else {
        EXPECT_FALSE(Boxes()[0].IsError);
        EXPECT_EQ(Boxes()[0].Text, Cp932(c.Box));
    }
    EXPECT_FALSE(App->Terminated());
    EXPECT_TRUE(headless::RunRecord().LoopRunning);
    EXPECT_TRUE(Form1->Visible());
    EXPECT_EQ(Form1->Height(), 55);
    EXPECT_EQ(Caption(), Cp932(c.Title));
    // The saved threshold is restored even though the timetable was refused.
    EXPECT_EQ(Form1->cbICON->ItemIndex(), 1);

    headless::Click(*Form1->Button1);  // folded, as the user asked
    EXPECT_EQ(Form1->Height(), 27);
    for (const int minute : {10, 20}) {
        headless::SetClock(7, minute);
        headless::FireTimers();
        EXPECT_EQ(Caption(), Cp932(c.Title)) << "at 7:" << minute;
        EXPECT_TRUE(Form1->Visible()) << "at 7:" << minute;
    }
    EXPECT_TRUE(headless::TrayCalls().empty());
    EXPECT_EQ(headless::TrayIconCount(), 0);
    // The whole history is searched, so even a brief "not found", which would read as no more
    // departures, fails the test.
    for (const std::string& caption : headless::CaptionHistory(*Form1)) {
        EXPECT_NE(caption, Cp932(u8"見つかりませんでした"));
    }
}

// Encodes ASCII text as little-endian UTF-16 behind a byte order mark: "*8" becomes FF FE 2A 00 38
// 00. Other characters would come out wrong, as the high byte is fixed at zero.
std::string Utf16WithMark(const std::string& ascii)
{
    std::string utf16 = "\xFF\xFE";
    for (const char c : ascii) (utf16 += c) += '\0';
    return utf16;
}

// The unreadable rows leave both Bytes and Box empty; the test takes its branches from these two
// fields.
const RefusedCase kRefusedCases[] = {
    {"DoubleByte", "dorvin.txt", Cp932(u8"＊7,05\r\n"), u8"初期ファイルに全角文字が含まれています!",
     u8"dorvin.txt読めず"},
    {"Utf16", "dorvin.txt", Utf16WithMark(kSampleTimetable),
     u8"dorvin.txtがUTF-16で保存されています。\rShift-JIS(ANSI)で保存し直してください。",
     u8"dorvin.txt読めず"},
    {"Unreadable", "dorvin.txt", "", u8"", u8"dorvin.txt読めず"},
    {"DoubleByteInSaturdays", "dorvin-sat.txt", Cp932(u8"土曜\r\n*8,00\r\n"),
     u8"dorvin-sat.txt\r初期ファイルに全角文字が含まれています!", u8"dorvin-sat.txt読めず"},
    {"Utf16InHolidays", "dorvin-hol.txt", Utf16WithMark("*8,00\r\n"),
     u8"dorvin-hol.txtがUTF-16で保存されています。\rShift-JIS(ANSI)で保存し直してください。",
     u8"dorvin-hol.txt読めず"},
    {"UnreadableHolidays", "dorvin-hol.txt", "", u8"", u8"dorvin-hol.txt読めず"},
};

INSTANTIATE_TEST_SUITE_P(Rows, RefusedTimetableTest, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A line that does not start a departure ends the program, refused file or not.
TEST_F(WindowTest, ABadLineStartStillEndsTheProgramAlongsideARefusal)
{
    // Two separate faults, hence two boxes: "bad" does not start a departure, and the last line
    // holds a full-width character. The first one decides that the program ends.
    WriteTimetable(Cp932(u8"Bus\r\nbad\r\n*7,05 ＊\r\n"));
    Start();
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(App->Terminated());
    EXPECT_FALSE(headless::RunRecord().LoopRunning);
}

TEST_F(WindowTest, CloseReleasesTheTokensAndEndsTheProgram)
{
    WriteTimetable(kSampleTimetable);
    Start();
    Form1->Close();
    EXPECT_EQ(TimetableTokens, nullptr);
    EXPECT_FALSE(Form1->Visible());
    EXPECT_TRUE(App->Terminated());
    EXPECT_FALSE(headless::RunRecord().LoopRunning);
}

}  // namespace

namespace {

namespace headless = tk::headless;

// Once the close sequence has released the tokens, or the end is requested,
// the window system's events must not reach the handlers any more.
struct LateEventCase {
    const char* Name;
    std::string Timetable;
    // True closes the window after a normal start; false relies on the missing timetable having
    // requested the end during Start().
    bool CloseFirst;
};

void PrintTo(const LateEventCase& c, std::ostream* os) { *os << c.Name; }

class LateEventTest : public WindowTest, public testing::WithParamInterface<LateEventCase> {};

TEST_P(LateEventTest, ClicksAndTicksAreDropped)
{
    if (!GetParam().Timetable.empty()) WriteTimetable(GetParam().Timetable);  // none: the end is requested
    Start();
    if (GetParam().CloseFirst) Form1->Close();
    ASSERT_TRUE(App->Terminated());
    // Taken after the end is requested, so that any title written from here on shows up as a
    // difference.
    const std::vector<std::string> captions = headless::CaptionHistory(*Form1);
    const int height = Form1->Height();
    // With the sample timetable, a tick let through at 7:50 would write a new title, and a click
    // would fold the window from 55 to 27.
    headless::SetClock(7, 50);
    headless::Click(*Form1->Button1);
    headless::FireTimers();
    EXPECT_EQ(headless::CaptionHistory(*Form1), captions);
    EXPECT_EQ(Form1->Height(), height);
}

const LateEventCase kLateEventCases[] = {
    {"AfterClose", kSampleTimetable, true},
    {"AfterEndRequestedDuringStartUp", "", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, LateEventTest, testing::ValuesIn(kLateEventCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

namespace headless = tk::headless;

// When the program file cannot be found, neither file may be looked up
// wherever the program happened to be started.
class UnknownProgramFolderTest : public WindowTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        FStartedIn = std::filesystem::current_path();
        // The current folder becomes the one holding a good timetable and settings, so a program
        // that fell back on it would find both and give itself away. It is shared by the whole
        // process and must be put back for later tests.
        std::filesystem::current_path(Folder);
    }
    void TearDown() override
    {
        // Leaves Folder before the base class tidies up, in reverse order of SetUp().
        std::filesystem::current_path(FStartedIn);
        WindowTest::TearDown();
    }
    std::filesystem::path FStartedIn;
};

TEST_P(UnknownProgramFolderTest, SaysSoAndEndsWithoutTouchingTheCurrentFolder)
{
    WriteTimetable(kSampleTimetable);
    WriteSettings({.Left = 10, .Top = 20, .ThresholdIndex = 2});
    headless::SetExeName(GetParam());
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].IsError);
    EXPECT_EQ(Boxes()[0].Text, Cp932(u8"dorvin.exeのあるフォルダが見つかりません。"));
    EXPECT_TRUE(App->Terminated());
    // Start-up stops at its first title: no walking time and no search result follow.
    EXPECT_EQ(headless::CaptionHistory(*Form1), (std::vector<std::string>{Cp932(u8"計算中...")}));
    // 202 is the default; 10 would mean the settings in the current folder had been read.
    EXPECT_EQ(Form1->Left(), 202);
    EXPECT_EQ(Form1->cbICON->ItemIndex(), -1);
    EXPECT_FALSE(headless::RunRecord().LoopRunning);
}

// Index 0 is the empty name, any other is "NoFolder", so a third value would need a name of its
// own.
INSTANTIATE_TEST_SUITE_P(Rows, UnknownProgramFolderTest, testing::Values("", "dorvin"),
                         [](const auto& info) { return info.index == 0 ? "NotFound" : "NoFolder"; });

}  // namespace

namespace {

// The C library's error texts come in the locale's character set; a box
// shows code page 932, so they must arrive converted.
class JapaneseLocaleTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (std::setlocale(LC_ALL, "ja_JP.UTF-8") == nullptr) GTEST_SKIP() << "no ja_JP.UTF-8 locale";
    }
    void TearDown() override
    {
        // The locale belongs to the whole process. GoogleTest calls TearDown() after a skip in
        // SetUp() too, so it is reset either way.
        std::setlocale(LC_ALL, "C");
        WindowTest::TearDown();
    }
};

TEST_F(JapaneseLocaleTest, ErrorBoxTextReadsAsJapanese)
{
    ASSERT_EQ(mkfifo((Folder / "dorvin.txt").c_str(), 0600), 0);
    const std::string reason = std::strerror(EINVAL);  // UTF-8 here
    // Without translated messages the text would be plain ASCII, which reads the same in both
    // character sets and would prove nothing.
    ASSERT_NE(reason, "Invalid argument") << "no Japanese C library messages";
    Start();
    ASSERT_EQ(Boxes().size(), 1u);
    // Converted back from code page 932. UTF-8 put into the box unconverted would be garbled here,
    // and the reason would not be found.
    const std::string shown = tk::Cp932ToUtf8(Boxes()[0].Text);
    EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << shown;
    EXPECT_NE(shown.find(reason), std::string::npos) << shown;
}

}  // namespace

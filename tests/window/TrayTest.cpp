#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "WindowFixture.h"

namespace {

namespace headless = tk::headless;

// One departure at 8:00 and no walk: at 8:00 - L the window sees L minutes left.
constexpr char kEightOClock[] = "*8,00\r\n";
void SetMinutesLeft(int left) { headless::SetClock(7 + (60 - left) / 60, (60 - left) % 60); }

std::string TipOf(const tk::NOTIFYICONDATAA& data)
{
    return std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip));
}

class TrayTest : public WindowTest {
protected:
    // Starts with the threshold item chosen and, when asked, folds with "Go!".
    void StartWith(int item, bool fold, int minutesLeft)
    {
        WriteTimetable(kEightOClock);
        SetMinutesLeft(minutesLeft);
        Start();
        headless::UserSelect(*Form1->cbICON, item);
        if (fold) headless::Click(*Form1->Button1);
    }
    static void Tick(int minutesLeft)
    {
        SetMinutesLeft(minutesLeft);
        headless::FireTimers();
    }
};

struct PolicyCase {
    const char* Name;
    int Item;  // cbICON item index chosen before folding
    bool Folded;
    int FirstLeft;   // at "Go!"
    int SecondLeft;  // at the next tick; -1: no second tick
    bool Visible;
    int Icons;
    std::u8string Tip;  // of the icon when one is shown
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.Name; }

const PolicyCase kPolicyCases[] = {
    {"Thirty_AtThreshold", 1, true, 30, -1, true, 0, u8""},
    {"Thirty_Above", 1, true, 31, -1, false, 1, u8"どるびん「次8:00(あと31分)」"},
    {"Ten_AtThreshold", 2, true, 10, -1, true, 0, u8""},
    {"Ten_Above", 2, true, 11, -1, false, 1, u8"どるびん「次8:00(あと11分)」"},
    {"Five_AtThreshold", 3, true, 5, -1, true, 0, u8""},
    {"Five_Above", 3, true, 6, -1, false, 1, u8"どるびん「次8:00(あと6分)」"},
    {"Ten_BackWhenTheThresholdIsReached", 2, true, 11, 10, true, 0, u8""},
    {"Ten_StaysWhileAbove", 2, true, 30, 11, false, 1, u8"どるびん「次8:00(あと11分)」"},
    {"Off_NeverHides", 0, true, 50, 40, true, 0, u8""},
    {"NoItem_NeverHides", -1, true, 50, 40, true, 0, u8""},
    {"Unfolded_NoPolicy", 2, false, 50, 40, true, 0, u8""},
    {"LeaveNow_BackFromTray", 3, true, 20, 0, true, 0, u8""},
};

class TrayPolicyTest : public TrayTest, public testing::WithParamInterface<PolicyCase> {};

TEST_P(TrayPolicyTest, HidesOnlyWhileMoreThanTheThresholdIsLeft)
{
    const PolicyCase& c = GetParam();
    StartWith(c.Item, c.Folded, c.FirstLeft);
    if (c.SecondLeft >= 0) Tick(c.SecondLeft);
    EXPECT_EQ(Form1->Visible(), c.Visible);
    EXPECT_EQ(Form1->Height(), c.Folded ? 27 : 55);
    ASSERT_EQ(headless::TrayIconCount(), c.Icons);
    if (c.Icons > 0) {
        EXPECT_EQ(TipOf(headless::TrayCalls().back().Data), Cp932(c.Tip));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TrayPolicyTest, testing::ValuesIn(kPolicyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TrayTest, RecordIsFilledAsTheShellExpectsAndReused)
{
    StartWith(2, true, 11);
    const auto& calls = headless::TrayCalls();
    ASSERT_EQ(calls.size(), 2u);  // add, then the tip of the same tick
    EXPECT_EQ(calls[0].Message, tk::NIM_ADD);
    const tk::NOTIFYICONDATAA& added = calls[0].Data;
    EXPECT_EQ(added.cbSize, tk::kNotifyIconDataV1Size);
    EXPECT_EQ(added.hWnd, Form1->Handle());
    EXPECT_EQ(added.uID, 0u);
    EXPECT_EQ(added.uFlags, 7u);
    EXPECT_EQ(added.uCallbackMessage, 1124u);
    EXPECT_EQ(added.hIcon, tk::ApplicationIconHandle());
    EXPECT_EQ(TipOf(added), Cp932(u8"どるびん"));
    for (std::size_t i = TipOf(added).size(); i < sizeof added.szTip; ++i) {
        ASSERT_EQ(added.szTip[i], '\0') << "tip not zero-filled at " << i;
    }
    EXPECT_EQ(calls[1].Message, tk::NIM_MODIFY);
    EXPECT_EQ(calls[1].Data.uFlags, 7u);
    EXPECT_EQ(calls[1].Data.uCallbackMessage, 1124u);
    EXPECT_EQ(TipOf(calls[1].Data), Cp932(u8"どるびん「次8:00(あと11分)」"));

    Tick(10);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].Message, tk::NIM_DELETE);
    EXPECT_EQ(calls[2].Data.uID, 0u);
    EXPECT_EQ(calls[2].Data.hWnd, Form1->Handle());
}

TEST_F(TrayTest, NotFoundTickLeavesTheTrayAlone)
{
    StartWith(2, true, 11);
    const std::size_t before = headless::TrayCalls().size();
    headless::SetClock(8, 1);  // «*8,00» cannot be reached any more
    headless::FireTimers();
    EXPECT_EQ(Caption(), Cp932(u8"見つかりませんでした"));
    EXPECT_FALSE(Form1->Visible());
    EXPECT_EQ(headless::TrayIconCount(), 1);
    EXPECT_EQ(headless::TrayCalls().size(), before);  // no tip refresh either
}

TEST_F(TrayTest, DoubleClickBringsTheWindowBackUnfoldedWithOff)
{
    StartWith(2, true, 40);
    ASSERT_FALSE(Form1->Visible());
    ASSERT_TRUE(headless::TrayMouse(tk::WM_LBUTTONDBLCLK));
    EXPECT_TRUE(Form1->Visible());
    EXPECT_TRUE(headless::LastShowActivated(*Form1));  // asked for: it may take the keyboard
    EXPECT_EQ(Form1->Height(), 55);
    EXPECT_EQ(Form1->cbICON->ItemIndex(), 0);
    EXPECT_EQ(Form1->cbICON->Text(), "OFF");
    EXPECT_EQ(headless::TrayIconCount(), 0);
    // "OFF" now: folding again keeps the window on screen.
    Tick(40);
    headless::Click(*Form1->Button1);
    EXPECT_TRUE(Form1->Visible());
}

// The wall clock jumps between two ticks (a wake from sleep, the time set by
// hand): the window hears of it and ticks at once, tray policy and tip
// included, without waiting for the timer.
struct ClockJumpCase {
    const char* Name;
    int Item;  // cbICON item index chosen before folding
    bool Folded;
    int LeftBefore;  // at "Go!"
    int LeftAfter;   // once the clock has jumped
    std::u8string Title;
    bool Visible;
    int Icons;
    std::u8string Tip;  // of the icon when one is shown
};

void PrintTo(const ClockJumpCase& c, std::ostream* os) { *os << c.Name; }

const ClockJumpCase kClockJumpCases[] = {
    {"Unfolded_TitleOnly", 0, false, 50, 5, u8"次8:00(あと5分)", true, 0, u8""},
    {"InTheTray_ComesBackAtTheThreshold", 2, true, 50, 5, u8"次8:00(あと5分)", true, 0, u8""},
    {"InTheTray_TipFollows", 1, true, 50, 40, u8"次8:00(あと40分)", false, 1,
     u8"どるびん「次8:00(あと40分)」"},
    {"Shown_GoesToTheTrayWhenTheClockGoesBack", 2, true, 5, 50, u8"次8:00(あと50分)", false, 1,
     u8"どるびん「次8:00(あと50分)」"},
    {"LeaveNow_BackFromTheTray", 3, true, 20, 0, u8"ダッシュすれば...", true, 0, u8""},
};

class ClockJumpTest : public TrayTest, public testing::WithParamInterface<ClockJumpCase> {};

TEST_P(ClockJumpTest, TicksAtOnce)
{
    const ClockJumpCase& c = GetParam();
    StartWith(c.Item, c.Folded, c.LeftBefore);
    const std::size_t captions = headless::CaptionHistory(*Form1).size();
    SetMinutesLeft(c.LeftAfter);
    headless::ClockChanged();
    EXPECT_EQ(headless::CaptionHistory(*Form1).size(), captions + 1);  // one tick
    EXPECT_EQ(Form1->Caption(), Cp932(c.Title));
    EXPECT_EQ(Form1->Visible(), c.Visible);
    EXPECT_EQ(Form1->Height(), c.Folded ? 27 : 55);
    ASSERT_EQ(headless::TrayIconCount(), c.Icons);
    if (c.Icons > 0) {
        EXPECT_EQ(TipOf(headless::TrayCalls().back().Data), Cp932(c.Tip));
    }
    if (c.Visible && c.Folded) {
        EXPECT_FALSE(headless::LastShowActivated(*Form1));  // the policy's return
    }
    // The timer goes on as it was: its next tick comes as before.
    EXPECT_TRUE(Form1->Timer1->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Rows, ClockJumpTest, testing::ValuesIn(kClockJumpCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TrayTest, TheThresholdBringsTheWindowBackWithoutTheKeyboard)
{
    // Whoever is typing in another window when the time comes keeps typing there.
    StartWith(2, true, 11);
    ASSERT_FALSE(Form1->Visible());
    Tick(10);
    ASSERT_TRUE(Form1->Visible());
    EXPECT_FALSE(headless::LastShowActivated(*Form1));
}

TEST_F(TrayTest, ScreensThatChangeWhileInTheTrayGetTheWholeStripBack)
{
    // At the bottom right of a large screen, into the tray; the screen shrinks.
    headless::SetScreens({{0, 0, 1920, 1080}});
    WriteTimetable(kEightOClock);
    WriteSettings({.Left = 1692, .Top = 982, .ThresholdIndex = 2});
    SetMinutesLeft(11);
    Start();
    headless::Click(*Form1->Button1);
    ASSERT_FALSE(Form1->Visible());
    headless::SetScreens({{0, 0, 1280, 690}});
    Tick(10);
    ASSERT_TRUE(Form1->Visible());
    EXPECT_EQ(Form1->Left(), 1130);
    EXPECT_EQ(Form1->Top(), 663);
}

TEST_F(TrayTest, AScreenChangeMovesAShownWindowOnlyWhenItMustGo)
{
    headless::SetScreens({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}});
    WriteTimetable(kEightOClock);
    WriteSettings({.Left = 2500, .Top = 100, .ThresholdIndex = 0});
    Start();
    headless::SetScreens({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {-1280, 0, 1280, 1024}});
    EXPECT_EQ(Form1->Left(), 2500);
    // The second screen is unplugged: onto the nearest edge of the first.
    headless::SetScreens({{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}});
    EXPECT_EQ(Form1->Left(), 1770);
    EXPECT_EQ(Form1->Top(), 100);
}

TEST_F(TrayTest, ASecondStartFromTheFolderBringsTheFirstBackAndEnds)
{
    const TWindowSettings saved{.Left = 300, .Top = 400, .ThresholdIndex = 2};
    WriteSettings(saved);
    StartWith(2, true, 40);
    ASSERT_FALSE(Form1->Visible());
    const std::size_t traysBefore = headless::TrayCalls().size();
    EXPECT_FALSE(App->ClaimProgramFolder());
    EXPECT_TRUE(Form1->Visible());
    EXPECT_TRUE(headless::LastShowActivated(*Form1));
    EXPECT_EQ(Form1->Height(), 55);
    EXPECT_EQ(Form1->cbICON->ItemIndex(), 0);
    EXPECT_EQ(headless::TrayIconCount(), 0);
    EXPECT_EQ(headless::TrayCalls().size(), traysBefore + 1);  // the icon's removal
    EXPECT_EQ(ReadFile("dorvin.ini"), WriteWindowSettings(saved));
    EXPECT_FALSE(App->Terminated());
}

TEST_F(TrayTest, TheFolderIsFreeAgainOnceTheProgramHasEnded)
{
    StartWith(0, false, 40);
    Form1->Close();
    App.reset();
    Form1 = nullptr;
    tk::TApplication next;
    EXPECT_TRUE(next.ClaimProgramFolder());
}

TEST_F(TrayTest, OtherMouseMessagesDoNothing)
{
    StartWith(2, true, 40);
    const std::size_t before = headless::TrayCalls().size();
    for (std::intptr_t mouse : {tk::WM_LBUTTONDOWN, tk::WM_LBUTTONUP, tk::WM_RBUTTONUP, tk::WM_MOUSEMOVE}) {
        ASSERT_TRUE(headless::TrayMouse(mouse));
    }
    EXPECT_FALSE(Form1->Visible());
    EXPECT_EQ(Form1->cbICON->ItemIndex(), 2);
    EXPECT_EQ(headless::TrayCalls().size(), before);
}

TEST_F(TrayTest, CloseRemovesTheIcon)
{
    StartWith(2, true, 40);
    Form1->Close();
    EXPECT_EQ(headless::TrayIconCount(), 0);
    EXPECT_EQ(headless::TrayCalls().back().Message, tk::NIM_DELETE);
}

TEST_F(TrayTest, CloseWithoutAnIconMakesNoShellCall)
{
    StartWith(0, true, 40);
    Form1->Close();
    EXPECT_TRUE(headless::TrayCalls().empty());
}

TEST_F(TrayTest, WithoutANotificationAreaTheWindowStaysOnScreen)
{
    headless::SetNotificationArea(false);
    StartWith(2, true, 40);
    EXPECT_TRUE(Form1->Visible());
    EXPECT_EQ(Form1->Height(), 27);
    EXPECT_TRUE(headless::TrayCalls().empty());
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと40分)"));
}

TEST_F(TrayTest, LongTipIsCutToTheFieldAtACharacterBoundary)
{
    // A minute token padded with zeros makes a caption of over 63 bytes.
    WriteTimetable("*8," + std::string(40, '0') + "\r\n");
    SetMinutesLeft(40);
    Start();
    headless::UserSelect(*Form1->cbICON, 2);
    headless::Click(*Form1->Button1);
    const std::string tip = TipOf(headless::TrayCalls().back().Data);
    const std::string full = Cp932(u8"どるびん「次8:") + std::string(40, '0') + Cp932(u8"(あと40分)」");
    EXPECT_LE(tip.size(), 63u);
    EXPECT_EQ(tip, full.substr(0, tip.size()));
    EXPECT_GE(tip.size(), 62u);  // at most one byte lost to a character boundary
}

struct TipCase {
    const char* Name;
    std::string Text;
    std::string Tip;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const TipCase& c, std::ostream* os) { *os << c.Name; }

class CopyTipTest : public testing::TestWithParam<TipCase> {};

TEST_P(CopyTipTest, FitsSixtyThreeBytesWithoutSplittingACharacter)
{
    char tip[64];
    std::memset(tip, 'x', sizeof tip);
    CopyTip(tip, GetParam().Text);
    EXPECT_EQ(std::string(tip), GetParam().Tip);
    EXPECT_EQ(tip[63], '\0');
}

const TipCase kTipCases[] = {
    {"Short", "abc", "abc"},
    {"Exactly63", std::string(63, 'a'), std::string(63, 'a')},
    {"SixtyFourCut", std::string(64, 'a'), std::string(63, 'a')},
    // 62 single bytes then a double-byte character: it does not fit whole.
    {"DoubleByteAtTheEdge", std::string(62, 'a') + "\x82\xA0", std::string(62, 'a')},
    {"DoubleByteJustFits", std::string(61, 'a') + "\x82\xA0", std::string(61, 'a') + "\x82\xA0"},
    {"LoneLeadByteAtTheEnd", "ab\x82", "ab"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CopyTipTest, testing::ValuesIn(kTipCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

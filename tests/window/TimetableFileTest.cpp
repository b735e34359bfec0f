// Start-up with timetable files that are no timetable in the code page:
// too large for the memory there is, or saved in another encoding.

#include <gtest/gtest.h>

#include <string>

#include "AllocationWatch.h"
#include "HeadlessDriver.h"
#include "WindowFixture.h"

namespace {

namespace headless = tk::headless;

class TimetableFileTest : public WindowTest {
protected:
    // A start-up of its own, as a new run of the program.
    void Restart()
    {
        App.reset();
        Form1 = nullptr;
        TimetableTokens.reset();
        TimetableText = std::make_shared<const std::string>();
        WalkMinutes = 0;
        headless::Reset();
        headless::SetExeName((Folder / "dorvin").string());
        headless::SetClock(11, 58);
        Start();
    }
};

// At 11:58 with a walk of 5 minutes, 12:00 is out of reach: a half-read
// timetable that kept its departures but lost its walk would show it.
TEST_F(TimetableFileTest, OutOfMemoryInLoadingLeavesNoDeparturesAndSaysTheFileIsTooLarge)
{
    // A long free first line makes the file's buffers the only big allocations.
    WriteTimetable(std::string(200'000, 'w') + "\n+5\n*12,00,05\n");
    for (std::size_t failAt = 0;; ++failAt) {
        bool failed = false;
        {
            TAllocationWatch watch(failAt, std::size_t{64} * 1024);
            Restart();
            failed = watch.Failed();
        }
        if (!failed) break;
        ASSERT_FALSE(Boxes().empty()) << "allocation " << failAt;
        EXPECT_TRUE(Boxes().back().IsError);
        EXPECT_EQ(Boxes().back().Text, Cp932(u8"dorvin.txtが大きすぎて読み込めません。"))
            << "allocation " << failAt;
        // As after a file that cannot be read: the window whole, naming the file.
        EXPECT_EQ(Form1->Height(), 55);
        headless::FireTimers();
        EXPECT_EQ(Caption(), Cp932(u8"dorvin.txt読めず")) << "allocation " << failAt;
        EXPECT_EQ(WalkMinutes, 0);
    }
    EXPECT_EQ(Caption(), Cp932(u8"次12:05(あと2分)"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TimetableFileTest, Utf16FileIsNamedInItsBox)
{
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string(kSampleTimetable)) (utf16 += c) += '\0';
    WriteTimetable(utf16);
    Restart();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, Cp932(u8"dorvin.txtがUTF-16で保存されています。") + "\r" +
                                   Cp932(u8"Shift-JIS(ANSI)で保存し直してください。"));
    EXPECT_FALSE(Boxes()[0].IsError);
    headless::FireTimers();
    EXPECT_EQ(Caption(), Cp932(u8"dorvin.txt読めず"));
    EXPECT_FALSE(App->Terminated());
}

TEST_F(TimetableFileTest, Utf8FileWithAByteOrderMarkCountsDown)
{
    WriteTimetable("\xEF\xBB\xBF" + kSampleTimetable);
    headless::SetClock(7, 40);
    Start();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Caption(), Cp932(u8"次8:00(あと15分)"));
}

}  // namespace

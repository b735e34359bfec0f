/*
 * Runs the start of an application that is given a folder to use in place of the program's own, on
 * the headless driver. UseFolder decides whether the folder is taken, ProgramFolder tells the
 * result, and ClaimProgramFolder then claims that folder. The driver's boxes and program name are
 * shared by all applications, so they are reset before use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Forms.h"
#include "HeadlessDriver.h"
#include "ProgramFolder.h"

namespace {

class GivenFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        tk::headless::Reset();
        tk::headless::SetExeName(Program.WithSeparator() + "dorvin");
    }
    TTempProgramFolder Program{"dorvin-program"};
    TTempProgramFolder User{"dorvin-user"};
};

TEST_F(GivenFolderTest, AFolderThatIsThereStandsInForTheProgramsAndIsClaimed)
{
    // With and without the closing separator: both must lead to the same folder and the same
    // claim. The applications end with each round, which frees the folders for the next.
    for (const std::string& given : {User.Path().string(), User.WithSeparator()}) {
        tk::TApplication app;
        app.Initialize();
        ASSERT_TRUE(app.UseFolder(given)) << given;
        EXPECT_EQ(app.ProgramFolder(), User.WithSeparator());
        ASSERT_TRUE(app.ClaimProgramFolder());
        // A second start given the same folder hands over; the program's
        // own folder is not what is claimed.
        tk::TApplication second;
        ASSERT_TRUE(second.UseFolder(given));
        EXPECT_FALSE(second.ClaimProgramFolder());
        tk::TApplication portable;
        EXPECT_TRUE(portable.ClaimProgramFolder());
        EXPECT_EQ(portable.ProgramFolder(), Program.WithSeparator());
    }
    EXPECT_TRUE(tk::headless::Boxes().empty());
}

TEST_F(GivenFolderTest, AnythingElseIsRefusedWithABoxThatNamesIt)
{
    User.WriteFile("dorvin.txt", "+5\r\n");
    const std::string missing = User.WithSeparator() + "missing";
    const std::string file = User.WithSeparator() + "dorvin.txt";
    // "." does exist, so being there is not enough; and the slash behind a file's name must not
    // make it pass for a folder.
    for (const std::string& given :
         {std::string(), std::string("relative/folder"), std::string("."), missing, file, file + "/"}) {
        // The boxes are counted for each row, so those of the row before must go.
        tk::headless::Reset();
        tk::headless::SetExeName(Program.WithSeparator() + "dorvin");
        tk::TApplication app;
        app.Initialize();
        EXPECT_FALSE(app.UseFolder(given)) << given;
        EXPECT_EQ(app.ProgramFolder(), Program.WithSeparator()) << given;
        ASSERT_EQ(tk::headless::Boxes().size(), 1U) << given;
        const std::string& shown = tk::headless::Boxes().front().Shown;
        EXPECT_NE(shown.find("渡されたものが、フォルダではないため"), std::string::npos) << shown;
        if (!given.empty()) {
            EXPECT_NE(shown.find(given), std::string::npos) << shown;
        }
    }
    // A refusal must not create the folder it was asked for.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace

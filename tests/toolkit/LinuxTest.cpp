#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "Files.h"
#include "LinuxClock.h"
#include "ProgramFolder.h"

namespace {

// Sets TZ for the test and puts back what was there.
class TimeZoneTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = getenv("TZ")) FSaved = tz;
    }
    void TearDown() override
    {
        if (FSaved) {
            setenv("TZ", FSaved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
    }
    std::optional<std::string> FSaved;
};

TEST_F(TimeZoneTest, ClockFollowsAChangeOfTimeZone)
{
    // A minute may turn between the two readings; then read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        setenv("TZ", "UTC0", 1);
        const tk::TTimeOfDay utc = tk::linuxos::SystemTimeOfDay();
        setenv("TZ", "JST-9", 1);
        const tk::TTimeOfDay tokyo = tk::linuxos::SystemTimeOfDay();
        setenv("TZ", "UTC0", 1);
        const tk::TTimeOfDay back = tk::linuxos::SystemTimeOfDay();
        if (utc.Minute != tokyo.Minute || utc.Minute != back.Minute) continue;
        EXPECT_EQ(tokyo.Hour, (utc.Hour + 9) % 24);
        EXPECT_EQ(back.Hour, utc.Hour);
        return;
    }
    FAIL() << "the minute kept turning";
}

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Another user's file, and a folder of his, that a planted link points to.
class SaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(Elsewhere.Path() / "folder");
        Elsewhere.WriteFile("precious.txt", "precious");
        fs::permissions(Elsewhere.Path() / "precious.txt", fs::perms::owner_read | fs::perms::owner_write);
        Folder.WriteFile("dorvin.ini", "old\r\n");
    }
    void Save() const { tk::ReplaceWholeFile(Folder.WithSeparator() + "dorvin.ini", kNew); }
    void ExpectElsewhereUntouched() const
    {
        EXPECT_EQ(Read(Elsewhere.Path() / "precious.txt"), "precious");
        EXPECT_EQ(Names(Elsewhere.Path()), (std::set<std::string>{"folder", "precious.txt"}));
        EXPECT_TRUE(fs::is_empty(Elsewhere.Path() / "folder"));
    }

    static constexpr const char* kNew = "202\r\n171\r\n-1\r\n";
    TTempProgramFolder Folder{"dorvin-save"};
    TTempProgramFolder Elsewhere{"dorvin-elsewhere"};
};

struct PlantedCase {
    const char* Name;
    // What is planted under the name an earlier save used for its temporary file.
    void (*Plant)(const fs::path& at, const fs::path& elsewhere);
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.Name; }

class PlantedTest : public SaveTest, public testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedTest, SaveNeitherFollowsNorReusesIt)
{
    const fs::path planted = Folder.Path() / "dorvin.ini.new";
    GetParam().Plant(planted, Elsewhere.Path());
    const auto kind = fs::symlink_status(planted).type();
    Save();
    EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), kNew);
    EXPECT_FALSE(fs::is_symlink(Folder.Path() / "dorvin.ini"));
    ExpectElsewhereUntouched();
    // What was planted is as it was, and the save left nothing of its own.
    EXPECT_EQ(fs::symlink_status(planted).type(), kind);
    EXPECT_EQ(Names(Folder.Path()), (std::set<std::string>{"dorvin.ini", "dorvin.ini.new"}));
}

const PlantedCase kPlantedCases[] = {
    {"LinkToAFile",
     [](const fs::path& at, const fs::path& to) { fs::create_symlink(to / "precious.txt", at); }},
    {"LinkToAFolder", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to / "folder", at); }},
    {"LinkToNothing", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to / "none", at); }},
    {"LeftoverTemporaryFile",
     [](const fs::path& at, const fs::path&) { std::ofstream(at, std::ios::binary) << "half-writ"; }},
};

INSTANTIATE_TEST_SUITE_P(Rows, PlantedTest, testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SaveTest, TheUsersOwnLinkStaysAndItsTargetTakesTheSettings)
{
    // A chain, the last link relative, as "ln -s" makes them.
    fs::create_directory(Folder.Path() / "kept");
    fs::create_symlink("settings.ini", Folder.Path() / "kept" / "link.ini");
    fs::create_symlink(Folder.Path() / "kept" / "link.ini", Folder.Path() / "via.ini");
    fs::remove(Folder.Path() / "dorvin.ini");
    fs::create_symlink("via.ini", Folder.Path() / "dorvin.ini");
    for (const char* round : {"new target", "existing target"}) {
        SCOPED_TRACE(round);
        Save();
        EXPECT_TRUE(fs::is_symlink(Folder.Path() / "dorvin.ini"));
        EXPECT_TRUE(fs::is_symlink(Folder.Path() / "via.ini"));
        EXPECT_TRUE(fs::is_symlink(Folder.Path() / "kept" / "link.ini"));
        EXPECT_EQ(Read(Folder.Path() / "kept" / "settings.ini"), kNew);
        EXPECT_EQ(Names(Folder.Path() / "kept"), (std::set<std::string>{"link.ini", "settings.ini"}));
    }
}

TEST_F(SaveTest, AnotherUsersLinkIsReplacedNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    fs::remove(Folder.Path() / "dorvin.ini");
    fs::create_symlink(Elsewhere.Path() / "precious.txt", Folder.Path() / "dorvin.ini");
    ASSERT_EQ(::lchown((Folder.Path() / "dorvin.ini").c_str(), 65534, 65534), 0);
    Save();
    EXPECT_FALSE(fs::is_symlink(Folder.Path() / "dorvin.ini"));
    EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), kNew);
    ExpectElsewhereUntouched();
}

TEST_F(SaveTest, KeepsTheModeOfTheFileItReplaces)
{
    const mode_t umask = ::umask(022);
    fs::permissions(Folder.Path() / "dorvin.ini", fs::perms::owner_read | fs::perms::owner_write);
    Save();
    EXPECT_EQ(fs::status(Folder.Path() / "dorvin.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // A new file is made as any file the user makes.
    fs::remove(Folder.Path() / "dorvin.ini");
    Save();
    EXPECT_EQ(
        fs::status(Folder.Path() / "dorvin.ini").permissions(),
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ::umask(umask);
}

}  // namespace

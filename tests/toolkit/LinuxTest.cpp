#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "Files.h"
#include "FolderClaim.h"
#include "Holidays.h"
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
        const tk::TLocalTime utc = tk::linuxos::SystemLocalTime();
        setenv("TZ", "JST-9", 1);
        const tk::TLocalTime tokyo = tk::linuxos::SystemLocalTime();
        setenv("TZ", "UTC0", 1);
        const tk::TLocalTime back = tk::linuxos::SystemLocalTime();
        if (utc.Minute != tokyo.Minute || utc.Minute != back.Minute) continue;
        EXPECT_EQ(tokyo.Hour, (utc.Hour + 9) % 24);
        EXPECT_EQ(back.Hour, utc.Hour);
        // The date moves with the zone: Tokyo is a day ahead from 15:00 UTC.
        const std::int64_t utcDay = DayNumber({utc.Year, utc.Month, utc.Day});
        EXPECT_EQ(DayNumber({tokyo.Year, tokyo.Month, tokyo.Day}) - utcDay, utc.Hour + 9 >= 24 ? 1 : 0);
        EXPECT_EQ(DayNumber({back.Year, back.Month, back.Day}), utcDay);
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

// -- the folder claim ---------------------------------------------------------

using TOutcome = tk::TFolderClaim::TOutcome;

// The claim's event loop, played by the test: it keeps what the claim asks
// it to watch and runs it when the test says.
struct TTestLoop {
    tk::TFolderClaimLoop Loop(int stop = -1)
    {
        tk::TFolderClaimLoop loop;
        loop.Stop = stop;
        loop.Watch = [this](int descriptor, std::function<void()> onReadable) -> std::shared_ptr<void> {
            Watched = descriptor;
            OnReadable = std::move(onReadable);
            Watching = true;
            return {new int(0), [this](const int* token) {
                        Watching = false;
                        delete token;
                    }};
        };
        return loop;
    }
    // Runs the watch once the descriptor can be read; false when it cannot in time.
    bool RunWhenReadable() const
    {
        pollfd watched{Watched, POLLIN, 0};
        if (::poll(&watched, 1, 5000) != 1) return false;
        OnReadable();
        return true;
    }

    int Watched = -1;
    std::function<void()> OnReadable;
    bool Watching = false;
};

int gClaims = 0;

struct ClaimPlace {
    const char* Name;
    bool RuntimeFolder;  // a private $XDG_RUNTIME_DIR, or none: the abstract name space
};

void PrintTo(const ClaimPlace& c, std::ostream* os) { *os << c.Name; }

class FolderClaimTest : public testing::TestWithParam<ClaimPlace> {
protected:
    void SetUp() override
    {
        if (const char* saved = getenv("XDG_RUNTIME_DIR")) FSavedRuntime = saved;
        if (GetParam().RuntimeFolder) {
            fs::permissions(FRuntime.Path(), fs::perms::owner_all);
            setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    void TearDown() override
    {
        if (FSavedRuntime) {
            setenv("XDG_RUNTIME_DIR", FSavedRuntime->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // A name of this test's own, as short as the program's: the abstract
    // name space is the machine's, and a socket's path is short.
    const std::string Name = "dorvin-test-" + std::to_string(::getpid()) + "-" + std::to_string(++gClaims);

    TTempProgramFolder FRuntime{"dorvin-runtime"};

private:
    std::optional<std::string> FSavedRuntime;
};

TEST_P(FolderClaimTest, ALaterStartIsHandedOverAndTheHolderHearsOfIt)
{
    TTestLoop loop;
    int heard = 0;
    tk::TFolderClaim first(Name, loop.Loop(), [&] { ++heard; });
    ASSERT_EQ(first.Outcome(), TOutcome::Held);
    ASSERT_TRUE(loop.Watching);
    EXPECT_EQ(fs::is_socket(FRuntime.Path() / Name), GetParam().RuntimeFolder);
    auto later = std::async(std::launch::async, [&] { return tk::TFolderClaim(Name, {}, {}).Outcome(); });
    ASSERT_TRUE(loop.RunWhenReadable()) << "the later start never asked";
    EXPECT_EQ(later.get(), TOutcome::HandedOver);
    EXPECT_EQ(heard, 1);
}

TEST_P(FolderClaimTest, AnEndedClaimFreesTheFolderAndItsWatch)
{
    TTestLoop loop;
    std::optional<tk::TFolderClaim> first(std::in_place, Name, loop.Loop(), [] {});
    ASSERT_EQ(first->Outcome(), TOutcome::Held);
    first.reset();
    EXPECT_FALSE(loop.Watching);
    EXPECT_EQ(tk::TFolderClaim(Name, {}, {}).Outcome(), TOutcome::Held);
}

TEST_P(FolderClaimTest, AHolderThatDoesNotAnswerLeavesTheStartUnansweredOrEndedWhenAsked)
{
    TTestLoop loop;
    const tk::TFolderClaim silent(Name, loop.Loop(), [] {});
    ASSERT_EQ(silent.Outcome(), TOutcome::Held);
    EXPECT_EQ(tk::TFolderClaim(Name, {}, {}).Outcome(), TOutcome::Unanswered);
    // An end request waiting already: the start gives up at once, as Failed.
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    EXPECT_EQ(tk::TFolderClaim(Name, loop.Loop(stop[0]), {}).Outcome(), TOutcome::Failed);
    ::close(stop[0]);
    ::close(stop[1]);
}

const ClaimPlace kClaimPlaces[] = {{"RuntimeFolder", true}, {"AbstractName", false}};

INSTANTIATE_TEST_SUITE_P(Places, FolderClaimTest, testing::ValuesIn(kClaimPlaces),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

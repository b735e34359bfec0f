/*
 * Exercises the Linux side against the real system: the clock's time zone, the saving of a file
 * and the claim that lets one copy run per folder. The save tests build on one fixture with two
 * temporary folders, one saved into and one that must stay untouched; derived fixtures record the
 * system calls or hold the folder first. The claim tests run once with a private runtime folder
 * and once without. There the test plays the holder's event loop, so a second start has to run on
 * another thread to get its answer. Process-wide settings such as TZ, the file calls and the
 * runtime root are put back after use.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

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
#include <utility>
#include <vector>

#include "Files.h"
#include "FolderClaim.h"
#include "Holidays.h"
#include "LinuxClock.h"
#include "LinuxFileCalls.h"
#include "LinuxFolderClaim.h"
#include "ProgramFolder.h"

namespace {

// Sets TZ for the test and puts back what was there.
class TimeZoneTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = getenv("TZ")) FSaved = tz;
    }
    // Unset and empty are told apart, as they mean different things: without TZ the system's own
    // zone counts, with an empty one UTC.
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
        // The sign in a POSIX zone is what must be added to reach UTC, so "JST-9" lies nine hours
        // ahead of it.
        setenv("TZ", "JST-9", 1);
        const tk::TLocalTime tokyo = tk::linuxos::SystemLocalTime();
        setenv("TZ", "UTC0", 1);
        const tk::TLocalTime back = tk::linuxos::SystemLocalTime();
        // Equal minutes show that no hour or day turned between the readings either, so the hours
        // can be compared exactly.
        if (utc.Minute != tokyo.Minute || utc.Minute != back.Minute) continue;
        // At 20:00 UTC it is (20 + 9) % 24 = 5 in Tokyo, and since 29 >= 24 the day number must be
        // one higher.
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

// Binary, so that "\r\n" is compared as it was written. A file that cannot be opened reads as an
// empty string.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names directly in the folder, links included, not followed. A set, because a directory is
// listed in no fixed order.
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
    // The content shows a write through a link to the file, the names a file created beside it,
    // and the empty folder one created through a link to the folder.
    void ExpectElsewhereUntouched() const
    {
        EXPECT_EQ(Read(Elsewhere.Path() / "precious.txt"), "precious");
        EXPECT_EQ(Names(Elsewhere.Path()), (std::set<std::string>{"folder", "precious.txt"}));
        EXPECT_TRUE(fs::is_empty(Elsewhere.Path() / "folder"));
    }

    // 5 + 5 + 4 = 14 bytes, the count that the recorded write calls are compared with.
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
    // symlink_status looks at the link itself; status would follow it and report the link to
    // nothing as not found.
    const auto kind = fs::symlink_status(planted).type();
    Save();
    EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), kNew);
    EXPECT_FALSE(fs::is_symlink(Folder.Path() / "dorvin.ini"));
    ExpectElsewhereUntouched();
    // What was planted is as it was, and the save left nothing of its own.
    EXPECT_EQ(fs::symlink_status(planted).type(), kind);
    EXPECT_EQ(Names(Folder.Path()), (std::set<std::string>{"dorvin.ini", "dorvin.ini.new"}));
}

// The link to nothing catches an open that creates its file through the link: "none" would then
// turn up in the other folder.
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
    // A relative target counts from the link's own folder, so the chain runs dorvin.ini, via.ini,
    // kept/link.ini, kept/settings.ini.
    fs::create_symlink("settings.ini", Folder.Path() / "kept" / "link.ini");
    fs::create_symlink(Folder.Path() / "kept" / "link.ini", Folder.Path() / "via.ini");
    fs::remove(Folder.Path() / "dorvin.ini");
    fs::create_symlink("via.ini", Folder.Path() / "dorvin.ini");
    // The first save has to create the file at the chain's end, the second to replace it. Both
    // must leave the three links as links and no temporary file beside the target.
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
    // lchown changes the link's own owner. chown would follow it and give precious.txt away
    // instead.
    ASSERT_EQ(::lchown((Folder.Path() / "dorvin.ini").c_str(), 65534, 65534), 0);
    Save();
    EXPECT_FALSE(fs::is_symlink(Folder.Path() / "dorvin.ini"));
    EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), kNew);
    ExpectElsewhereUntouched();
}

TEST_F(SaveTest, KeepsTheModeOfTheFileItReplaces)
{
    // The umask belongs to the whole process and is put back at the end. With 022 a new file asked
    // for with 0666 gets 0644, which differs from the 0600 set below, so the two cases cannot be
    // mistaken for each other.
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

// The save's system calls, recorded in their order with the files they
// touch ("file" the temporary one, "folder" its folder). The random part of
// a temporary name is predictable: eight times the same letter, "A" for the
// first name asked for, "B" for the next.
class SaveOrderTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        // A copy taken before the table is changed. The wrappers hold it by value and pass their
        // calls on to it; through FileCalls() they would call themselves.
        const tk::linuxos::TFileCalls system = tk::linuxos::SystemFileCalls();
        tk::linuxos::TFileCalls& calls = tk::linuxos::FileCalls();
        calls.OpenAt = [this, system](int dir, const char* name, int flags, mode_t mode) {
            const int fd = system.OpenAt(dir, name, flags, mode);
            // Only opens that may create a file are recorded; the opening of a folder passes
            // unseen. "create-new" stands for O_EXCL and O_NOFOLLOW together, so an open that
            // lacks either one shows up as "open" and fails the comparison.
            if ((flags & O_CREAT) != 0) {
                const std::string how =
                    (flags & O_EXCL) != 0 && (flags & O_NOFOLLOW) != 0 ? "create-new " : "open ";
                Calls.push_back(how + fs::path(name).filename().string() + (fd < 0 ? " failed" : ""));
                if (fd >= 0) File = fd;
            }
            return fd;
        };
        calls.Write = [this, system](int fd, const void* data, std::size_t size) {
            const ssize_t wrote = system.Write(fd, data, size);
            Calls.push_back("write " + Of(fd) + " " + std::to_string(wrote));
            return wrote;
        };
        calls.Fsync = [this, system](int fd) {
            Calls.push_back("flush " + Of(fd));
            // Fails for the temporary file only, with errno set as a real fsync would set it; the
            // folder's flush still goes to the system.
            return FailFlush && fd == File ? (errno = EIO, -1) : system.Fsync(fd);
        };
        calls.Close = [this, system](int fd) {
            if (fd == File) {
                Calls.push_back("close file");
                File = -1;  // the number may come again, for the folder
            }
            return system.Close(fd);
        };
        // Only the last part of each path is kept, so the same list fits a rename by full path and
        // one relative to a held folder.
        calls.RenameAt = [this, system](int fromDir, const char* from, int toDir, const char* to) {
            Calls.push_back("rename " + fs::path(from).filename().string() + " " +
                            fs::path(to).filename().string());
            return system.RenameAt(fromDir, from, toDir, to);
        };
        calls.Random = [this](void* into, std::size_t size) {
            // Fills the whole request with one value, which makes all letters of the name alike: 0
            // gives "AAAAAAAA", 1 "BBBBBBBB", 2 "CCCCCCCC".
            std::memset(into, NamesAsked++, size);
            return static_cast<ssize_t>(size);
        };
    }
    // The wrappers point to this fixture, so they must be gone from the shared table before it is.
    void TearDown() override { tk::linuxos::FileCalls() = tk::linuxos::SystemFileCalls(); }

    // Anything but the open temporary file counts as the folder. This relies on File being -1
    // again after the close, since the system hands out freed numbers anew.
    [[nodiscard]] std::string Of(int fd) const { return fd == File ? "file" : "folder"; }
    static std::string Temporary(char letter) { return "dorvin.ini.new-" + std::string(8, letter); }

    std::vector<std::string> Calls;
    int File = -1;
    unsigned char NamesAsked = 0;
    bool FailFlush = false;
};

// The order is what protects the settings in a crash. Flushed before the rename, the new content
// is complete by the time it takes the name; the folder's flush then makes the rename itself last.
TEST_F(SaveOrderTest, WritesFlushesRenamesThenFlushesTheFolder)
{
    // The round by path comes first, because nothing in the loop lets go of the folder once it is
    // held.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the folder held" : "by its path");
        if (held) tk::HoldFolder(Folder.WithSeparator());
        Calls.clear();
        // Back to 0, so that the second round's first temporary name is made of "A" again.
        NamesAsked = 0;
        Save();
        const std::string temp = Temporary('A');
        EXPECT_EQ(Calls,
                  (std::vector<std::string>{"create-new " + temp, "write file 14", "flush file", "close file",
                                            "rename " + temp + " dorvin.ini", "flush folder"}));
        EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), kNew);
        EXPECT_EQ(Names(Folder.Path()), (std::set<std::string>{"dorvin.ini"}));
    }
}

TEST_F(SaveOrderTest, ANameTakenAlreadyIsLeftAloneAndTheNextIsFresh)
{
    // Under the first two names the save will ask for: a file, and a link
    // to another user's file.
    Folder.WriteFile(Temporary('A'), "planted");
    // O_EXCL fails on any existing name, a link included, wherever the link points. The save must
    // then ask for new random bytes rather than remove what is there.
    fs::create_symlink(Elsewhere.Path() / "precious.txt", Folder.Path() / Temporary('B'));
    Save();
    EXPECT_EQ(Calls,
              (std::vector<std::string>{
                  "create-new " + Temporary('A') + " failed", "create-new " + Temporary('B') + " failed",
                  "create-new " + Temporary('C'), "write file 14", "flush file", "close file",
                  "rename " + Temporary('C') + " dorvin.ini", "flush folder"}));
    EXPECT_EQ(Read(Folder.Path() / Temporary('A')), "planted");
    EXPECT_TRUE(fs::is_symlink(Folder.Path() / Temporary('B')));
    EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), kNew);
    ExpectElsewhereUntouched();
}

TEST_F(SaveOrderTest, AFailedFlushRenamesNothingAndLeavesNoTemporaryFile)
{
    FailFlush = true;
    EXPECT_THROW(Save(), tk::EFileError);
    // No rename follows the failed flush. The removal of the temporary file is not a recorded
    // call, so the folder's names have to show it.
    EXPECT_EQ(Calls,
              (std::vector<std::string>{"create-new " + Temporary('A'), "write file 14", "flush file"}));
    EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), "old\r\n");
    EXPECT_EQ(Names(Folder.Path()), (std::set<std::string>{"dorvin.ini"}));
}

// The program's folder held as a start holds it: what is at its path later
// does not count.
class HeldFolderTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        tk::HoldFolder(Folder.WithSeparator());
    }
    // The folder as started, moved aside: what now stands at its path is
    // another's.
    [[nodiscard]] fs::path MoveAside() const
    {
        fs::path aside = Elsewhere.Path() / "started-in";
        // A directory that is held open stays the same directory when renamed, while its old path
        // becomes free. rename needs both temporary folders on one file system.
        fs::rename(Folder.Path(), aside);
        return aside;
    }
    // The folder is still aside only when a test stopped before moving it back.
    void TearDown() override
    {
        // Whatever the test left at the folder's path, the temporary folder's
        // end removes it.
        if (fs::exists(Elsewhere.Path() / "started-in")) fs::remove_all(Elsewhere.Path() / "started-in");
    }
};

TEST_F(HeldFolderTest, ANewFolderOrALinkAtThePathGetsNothing)
{
    struct TRow {
        const char* Name;
        void (*Put)(const fs::path& at, const fs::path& elsewhere);
    };
    const TRow rows[] = {
        {"FolderMadeAnew",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             std::ofstream(at / "dorvin.ini", std::ios::binary) << "the new copy's\r\n";
         }},
        {"LinkToAnotherFolder",
         [](const fs::path& at, const fs::path& to) { fs::create_symlink(to / "folder", at); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const fs::path aside = MoveAside();
        row.Put(Folder.Path(), Elsewhere.Path());
        // A link is not counted as a directory here, so only the first row has a new copy whose
        // content can be checked.
        const bool madeAnew = fs::is_directory(fs::symlink_status(Folder.Path()));
        ASSERT_TRUE(tk::FileExists(Folder.WithSeparator() + "dorvin.ini"));
        // The path is spelled as before, but "old" can only come from the folder moved aside; the
        // first row's new copy holds other text and the linked folder has no such file.
        EXPECT_EQ(tk::ReadWholeFile(Folder.WithSeparator() + "dorvin.ini"), "old\r\n");
        Save();
        EXPECT_EQ(Read(aside / "dorvin.ini"), kNew);
        if (madeAnew) {
            EXPECT_EQ(Read(Folder.Path() / "dorvin.ini"), "the new copy's\r\n");
        }
        EXPECT_TRUE(fs::is_empty(Elsewhere.Path() / "folder"));
        // Back as it was for the next row.
        fs::remove_all(Folder.Path());
        // The path has to be empty before the folder returns. For the link, remove_all took away
        // the link alone, not the folder behind it.
        fs::rename(aside, Folder.Path());
        // The save has put the new text into this folder, so the next row needs the old one again.
        Folder.WriteFile("dorvin.ini", "old\r\n");
    }
}

TEST_F(HeldFolderTest, TheUsersOwnLinkAtTheFileStillTakesTheSettings)
{
    fs::create_directory(Folder.Path() / "kept");
    fs::remove(Folder.Path() / "dorvin.ini");
    fs::create_symlink("kept/settings.ini", Folder.Path() / "dorvin.ini");
    Save();
    EXPECT_TRUE(fs::is_symlink(Folder.Path() / "dorvin.ini"));
    EXPECT_EQ(Read(Folder.Path() / "kept" / "settings.ini"), kNew);
    EXPECT_EQ(Names(Folder.Path() / "kept"), (std::set<std::string>{"settings.ini"}));
}

TEST_F(HeldFolderTest, AGoneFolderFailsNamingTheFileNotTheTemporaryOne)
{
    // A new folder stands at the same path, so a save that went by the path would succeed. The
    // held one is deleted, and no file can be created in it any more.
    fs::remove_all(Folder.Path());
    fs::create_directory(Folder.Path());
    try {
        Save();
        FAIL() << "saved into a folder that is gone";
    } catch (const tk::EFileError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(Folder.WithSeparator() + "dorvin.ini"), std::string::npos) << text;
        EXPECT_EQ(text.find(".new-"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::is_empty(Folder.Path()));
}

// -- the folder claim ---------------------------------------------------------

using TOutcome = tk::TFolderClaim::TOutcome;

// The claim's event loop, played by the test: it keeps what the claim asks
// it to watch (a socket in each place the claim holds) and runs it when the
// test says.
struct TTestLoop {
    tk::TFolderClaimLoop Loop(int stop = -1)
    {
        tk::TFolderClaimLoop loop;
        loop.Stop = stop;
        // The token returned stands for the watch: when the claim drops it, its deleter lowers the
        // count. The deleter and the callback use this object, so a loop has to be declared before
        // the claims that use it and so outlive them.
        loop.Watch = [this](int descriptor, std::function<void()> onReadable) -> std::shared_ptr<void> {
            Watched.emplace_back(descriptor, std::move(onReadable));
            ++Watches;
            return {new int(0), [this](const int* token) {
                        --Watches;
                        delete token;
                    }};
        };
        return loop;
    }
    // Runs the watches whose descriptors can be read, once one can; false
    // when none can in time.
    bool RunWhenReadable() const
    {
        std::vector<pollfd> watched;
        for (const auto& [descriptor, onReadable] : Watched) watched.push_back({descriptor, POLLIN, 0});
        // Less than 1 covers both an error and five seconds without anything to read. The limit
        // keeps a start that never asks from hanging the test.
        if (::poll(watched.data(), watched.size(), 5000) < 1) return false;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents != 0) Watched[i].second();
        }
        return true;
    }
    // Goes by the count of live tokens, since Watched keeps its entries after a watch has ended.
    [[nodiscard]] bool Watching() const { return Watches > 0; }

    std::vector<std::pair<int, std::function<void()>>> Watched;
    int Watches = 0;
};

// Numbers the claims within this process; together with the process id it keeps tests that run at
// the same time from finding each other's claims.
int gClaims = 0;

struct ClaimPlace {
    const char* Name;
    bool RuntimeFolder;  // the user's private runtime folder, or none: the abstract name space
};

void PrintTo(const ClaimPlace& c, std::ostream* os) { *os << c.Name; }

class FolderClaimTest : public testing::TestWithParam<ClaimPlace> {
protected:
    void SetUp() override
    {
        if (const char* saved = getenv("XDG_RUNTIME_DIR")) FSavedRuntime = saved;
        // The users' runtime folders are the test's: the user's own, private,
        // or none at all.
        fs::create_directory(FRuntime);
        fs::permissions(FRuntime, fs::perms::owner_all);
        // Below this root the user's folder is named by the user id, as FRuntime is. "none" is
        // never created, which leaves the claim only the abstract name space.
        tk::linuxos::SetRuntimeRoot(GetParam().RuntimeFolder ? FRoot.Path().string()
                                                             : (FRoot.Path() / "none").string());
    }
    void TearDown() override
    {
        tk::linuxos::SetRuntimeRoot("/run/user");
        if (FSavedRuntime) {
            setenv("XDG_RUNTIME_DIR", FSavedRuntime->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // A name of this test's own, as short as the program's: the abstract
    // name space is the machine's, and a socket's path is short.
    const std::string Name = "dorvin-test-" + std::to_string(::getpid()) + "-" + std::to_string(++gClaims);

    TTempProgramFolder FRoot{"dorvin-runtime"};
    // Built from FRoot, which therefore has to be declared before it.
    const fs::path FRuntime = FRoot.Path() / std::to_string(::geteuid());

private:
    std::optional<std::string> FSavedRuntime;
};

TEST_P(FolderClaimTest, ALaterStartIsHandedOverAndTheHolderHearsOfIt)
{
    TTestLoop loop;
    int heard = 0;
    tk::TFolderClaim first(Name, loop.Loop(), [&] { ++heard; });
    ASSERT_EQ(first.Outcome(), TOutcome::Held);
    ASSERT_TRUE(loop.Watching());
    // A socket appears as a file in the runtime folder only; an abstract name leaves nothing on
    // disk.
    EXPECT_EQ(fs::is_socket(FRuntime / Name), GetParam().RuntimeFolder);
    // The later start waits in its constructor for an answer that is given only when this thread
    // runs the loop. On one thread it would end as Unanswered.
    auto later = std::async(std::launch::async, [&] { return tk::TFolderClaim(Name, {}, {}).Outcome(); });
    ASSERT_TRUE(loop.RunWhenReadable()) << "the later start never asked";
    EXPECT_EQ(later.get(), TOutcome::HandedOver);
    EXPECT_EQ(heard, 1);
}

TEST_P(FolderClaimTest, AnEndedClaimFreesTheFolderAndItsWatch)
{
    TTestLoop loop;
    // An optional, so that the claim can be ended in the middle of the test. The last claim can be
    // Held only if the name is free again.
    std::optional<tk::TFolderClaim> first(std::in_place, Name, loop.Loop(), [] {});
    ASSERT_EQ(first->Outcome(), TOutcome::Held);
    first.reset();
    EXPECT_FALSE(loop.Watching());
    EXPECT_EQ(tk::TFolderClaim(Name, {}, {}).Outcome(), TOutcome::Held);
}

TEST_P(FolderClaimTest, AHolderThatDoesNotAnswerLeavesTheStartUnansweredOrEndedWhenAsked)
{
    TTestLoop loop;
    // It holds the name, but its loop is never run, so whoever asks gets no answer.
    const tk::TFolderClaim silent(Name, loop.Loop(), [] {});
    ASSERT_EQ(silent.Outcome(), TOutcome::Held);
    EXPECT_EQ(tk::TFolderClaim(Name, {}, {}).Outcome(), TOutcome::Unanswered);
    // An end request waiting already: the start gives up at once, as Failed.
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    // One byte makes the stop descriptor readable before the claim starts to wait.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    EXPECT_EQ(tk::TFolderClaim(Name, loop.Loop(stop[0]), {}).Outcome(), TOutcome::Failed);
    ::close(stop[0]);
    ::close(stop[1]);
}

TEST_P(FolderClaimTest, ALaterStartFindsTheHolderWhateverItsEnvironment)
{
    // ssh, su, cron and a bare terminal give a start another runtime
    // variable, or none: the claim's place does not follow it.
    TTestLoop loop;
    setenv("XDG_RUNTIME_DIR", FRuntime.c_str(), 1);
    const tk::TFolderClaim first(Name, loop.Loop(), [] {});
    ASSERT_EQ(first.Outcome(), TOutcome::Held);
    const TTempProgramFolder elsewhere("dorvin-elsewhere");
    // The cast gives the list one element type. Each start is collected before the next round
    // changes the environment, so no other thread reads it meanwhile.
    for (const char* runtime : {static_cast<const char*>(nullptr), elsewhere.Path().c_str(), "relative"}) {
        SCOPED_TRACE(runtime != nullptr ? runtime : "unset");
        if (runtime != nullptr) {
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        auto later = std::async(std::launch::async, [&] { return tk::TFolderClaim(Name, {}, {}).Outcome(); });
        ASSERT_TRUE(loop.RunWhenReadable()) << "the later start never asked";
        EXPECT_EQ(later.get(), TOutcome::HandedOver);
    }
}

TEST_P(FolderClaimTest, AHolderFoundInEitherPlaceIsTheOne)
{
    // The runtime folder comes and goes with the user's sessions: a copy
    // started without it is found by a start that has it, and the other way.
    TTestLoop loop;
    std::optional<tk::TFolderClaim> first;
    // The holder is started with the place the row does not have, then the root is switched. In
    // the RuntimeFolder row the holder sits under an abstract name, and a start that does have a
    // runtime folder must still look there.
    if (GetParam().RuntimeFolder) {
        tk::linuxos::SetRuntimeRoot((FRoot.Path() / "none").string());
        first.emplace(Name, loop.Loop(), [] {});
        tk::linuxos::SetRuntimeRoot(FRoot.Path().string());
    } else {
        tk::linuxos::SetRuntimeRoot(FRoot.Path().string());
        first.emplace(Name, loop.Loop(), [] {});
        tk::linuxos::SetRuntimeRoot((FRoot.Path() / "none").string());
    }
    ASSERT_EQ(first->Outcome(), TOutcome::Held);
    auto later = std::async(std::launch::async, [&] { return tk::TFolderClaim(Name, {}, {}).Outcome(); });
    ASSERT_TRUE(loop.RunWhenReadable()) << "the later start never asked";
    EXPECT_EQ(later.get(), TOutcome::HandedOver);
}

// Another user's listeners on the claim's abstract names, made by a child
// that takes another user's id; only where the test may change its id.
class TForeignListeners {
public:
    // The child binds all its names before it writes one byte to the pipe, so once Listening() is
    // true they are all taken. Without root nothing is forked and Listening() stays false.
    TForeignListeners(const std::string& name, int count)
    {
        int ready[2];
        if (::geteuid() != 0 || ::pipe(ready) != 0) return;
        const std::string victim = name + "-" + std::to_string(::geteuid());
        FChild = ::fork();
        if (FChild == 0) {
            ::close(ready[0]);
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
            // Bound under the user's names: the id in them is the victim's.
            for (int index = 0; index < count; ++index) {
                // The first name has no number, the later ones count from 1: for user 0 and a
                // count of 3 they end in "-0", "-0-1" and "-0-2".
                std::string full = victim + (index > 0 ? "-" + std::to_string(index) : "");
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                std::memcpy(a.sun_path + 1, full.data(), full.size());
                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                // The zero byte at the start of sun_path marks an abstract name, which has no
                // terminator: its length alone ends it. Passing the whole structure's size would
                // make the trailing zeros part of the name, and it would match no other.
                const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
                if (::bind(s, reinterpret_cast<sockaddr*>(&a), length) != 0 || ::listen(s, 8) != 0)
                    ::_exit(1);
            }
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // If the child ends early, the read returns 0 instead of waiting forever, because the
        // parent has closed its own writing end first.
        FListening = FChild > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~TForeignListeners()
    {
        // Nothing was forked, or the fork failed: kill with -1 would signal every process it may
        // reach.
        if (FChild <= 0) return;
        ::kill(FChild, SIGKILL);
        ::waitpid(FChild, nullptr, 0);
    }
    // A copy would kill and wait for the same child a second time.
    TForeignListeners(const TForeignListeners&) = delete;
    TForeignListeners& operator=(const TForeignListeners&) = delete;
    [[nodiscard]] bool Listening() const { return FListening; }

private:
    pid_t FChild = -1;
    bool FListening = false;
};

TEST_P(FolderClaimTest, AnotherUsersListenerNeverLetsTwoCopiesRun)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's listener needs root to be made";
    // Takes only the first abstract name. The claim has to pass over it to a free place, and the
    // later start has to find the holder there rather than stop at the stranger.
    const TForeignListeners squatter(Name, 1);
    ASSERT_TRUE(squatter.Listening());
    TTestLoop loop;
    const tk::TFolderClaim first(Name, loop.Loop(), [] {});
    ASSERT_EQ(first.Outcome(), TOutcome::Held);
    auto later = std::async(std::launch::async, [&] { return tk::TFolderClaim(Name, {}, {}).Outcome(); });
    ASSERT_TRUE(loop.RunWhenReadable()) << "the later start never asked";
    EXPECT_EQ(later.get(), TOutcome::HandedOver);
}

TEST_P(FolderClaimTest, AnotherUserHoldingEveryNameEndsTheStartUnlessTheRuntimeFolderHoldsIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's listeners need root to be made";
    // Enough listeners that no abstract name is left to the claim: without a runtime folder it
    // must report Taken, not run unclaimed. In the runtime folder the socket is a file in the
    // user's own directory, which these listeners do not occupy.
    const TForeignListeners squatter(Name, 8);
    ASSERT_TRUE(squatter.Listening());
    TTestLoop loop;
    const tk::TFolderClaim first(Name, loop.Loop(), [] {});
    EXPECT_EQ(first.Outcome(), GetParam().RuntimeFolder ? TOutcome::Held : TOutcome::Taken);
}

const ClaimPlace kClaimPlaces[] = {{"RuntimeFolder", true}, {"AbstractName", false}};

INSTANTIATE_TEST_SUITE_P(Places, FolderClaimTest, testing::ValuesIn(kClaimPlaces),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

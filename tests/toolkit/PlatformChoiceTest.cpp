// The platform plugin chosen before Qt starts, and the line printed where no
// display answers: Wayland displays are real sockets made by the test, X
// displays are ones that cannot answer, unless the test runs on a desktop.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "QtPlatform.h"

namespace {

// Saved and cleared before each test and restored after it, so the desktop the test runs on cannot
// influence the outcome.
constexpr const char* kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
constexpr const char* kDeadX = ":9999";

class PlatformChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // A variable that was not set gets no entry, and TearDown unsets it instead of setting
            // it to an empty string.
            if (value != nullptr) Saved[name] = value;
            ::unsetenv(name);
        }
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/dorvin-platform.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        Runtime = folder;
        Live = Listen(Runtime + "/wayland-live", true);
        // The descriptor is closed at once but the socket's file stays, so a later connection
        // finds the name and is refused.
        Listen(Runtime + "/wayland-dead", false);
    }
    void TearDown() override
    {
        // Live is still -1 when SetUp stopped before opening the socket.
        if (Live >= 0) ::close(Live);
        std::filesystem::remove_all(Runtime);
        for (const char* name : kVariables) {
            const auto saved = Saved.find(name);
            if (saved != Saved.end()) {
                ::setenv(name, saved->second.c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

    // A socket where a compositor would be: listening, or left behind by one that ended.
    static int Listen(const std::string& path, bool keep)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the array is copied: strncpy adds no terminator to a path that fills
        // the space, and the zeroed structure supplies it.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        // The caller owns the descriptor from here on; the socket answers as long as it stays
        // open. Connections wait in the listen queue without an accept.
        if (keep) return fd;
        ::close(fd);
        return -1;
    }

    static std::optional<std::string> Platform()
    {
        const char* value = std::getenv("QT_QPA_PLATFORM");
        // An unset variable becomes nullopt, distinct from an empty value, and a std::string is
        // not built from a null pointer.
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::string> Saved;
    std::string Runtime;
    int Live = -1;
};

// One row sets the environment, runs the choice and states both results: the plugin variable
// afterwards and the complaint. The two are independent, since a plugin the user chose is kept
// even where it draws a complaint.
struct TCase {
    const char* Name;
    const char* Chosen;     // QT_QPA_PLATFORM, or null
    const char* Display;    // DISPLAY, or null
    const char* Wayland;    // WAYLAND_DISPLAY, "@" standing for the runtime folder
    bool WithRuntime;       // XDG_RUNTIME_DIR set to the test's folder
    const char* Platform;   // QT_QPA_PLATFORM afterwards, or null for unset
    const char* Complaint;  // part of the line printed, or null where a display answers
};

// A name like "wayland-live" needs the runtime folder to be found, a full path does not. A chosen
// "xcb" fails although Wayland answers, while "xcb;wayland" passes because one entry of the list
// answers. A suffix such as "-egl" or ":option" still counts as Wayland.
constexpr TCase kCases[] = {
    {"NothingSet", nullptr, nullptr, nullptr, true, nullptr, "(DISPLAY not set, WAYLAND_DISPLAY not set)"},
    {"DeadXAlone", nullptr, kDeadX, nullptr, true, nullptr, "(DISPLAY=:9999, WAYLAND_DISPLAY not set)"},
    {"WaylandWhereXIsDead", nullptr, kDeadX, "wayland-live", true, "wayland", nullptr},
    {"WaylandAlone", nullptr, nullptr, "wayland-live", true, "wayland", nullptr},
    {"WaylandByFullPath", nullptr, nullptr, "@/wayland-live", false, "wayland", nullptr},
    {"WaylandNameWithoutRuntimeFolder", nullptr, nullptr, "wayland-live", false, nullptr,
     "WAYLAND_DISPLAY=wayland-live"},
    {"WaylandLeftBehind", nullptr, kDeadX, "wayland-dead", true, nullptr,
     "(DISPLAY=:9999, WAYLAND_DISPLAY=wayland-dead)"},
    {"ChosenOtherPluginKept", "offscreen", nullptr, nullptr, true, "offscreen", nullptr},
    {"ChosenX11KeptWhereOnlyWaylandAnswers", "xcb", kDeadX, "wayland-live", true, "xcb",
     "(QT_QPA_PLATFORM=xcb, DISPLAY=:9999, WAYLAND_DISPLAY=wayland-live)"},
    {"ChosenListTakesAnyThatAnswers", "xcb;wayland", kDeadX, "wayland-live", true, "xcb;wayland", nullptr},
    {"ChosenWithOptions", "wayland-egl:option", nullptr, "wayland-live", true, "wayland-egl:option", nullptr},
    {"ChosenWaylandWithoutCompositor", "wayland", nullptr, "wayland-dead", true, "wayland",
     "QT_QPA_PLATFORM=wayland"},
};

TEST_F(PlatformChoice, Cases)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Needed between rows as well: the call sets QT_QPA_PLATFORM itself, and the next row
        // would take that for the user's choice.
        for (const char* name : kVariables) ::unsetenv(name);
        if (c.Chosen != nullptr) ::setenv("QT_QPA_PLATFORM", c.Chosen, 1);
        if (c.Display != nullptr) ::setenv("DISPLAY", c.Display, 1);
        if (c.Wayland != nullptr) {
            std::string wayland = c.Wayland;
            // Drops the "@" and keeps the slash, so "@/wayland-live" becomes the full path of the
            // live socket. The folder's name is not known before SetUp runs, so the table cannot
            // hold it.
            if (wayland[0] == '@') wayland = Runtime + wayland.substr(1);
            ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
        }
        if (c.WithRuntime) ::setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);

        const std::string complaint = tk::ChoosePlatform();

        EXPECT_EQ(Platform(), c.Platform != nullptr ? std::optional<std::string>(c.Platform) : std::nullopt);
        if (c.Complaint == nullptr) {
            EXPECT_EQ(complaint, "");
        } else {
            EXPECT_NE(complaint.find(c.Complaint), std::string::npos) << complaint;
            // rfind with position 0 can match at the start alone, so this checks the prefix, not
            // mere presence.
            EXPECT_EQ(complaint.rfind("dorvin: no display answers", 0), 0U) << complaint;
            EXPECT_NE(complaint.find("set DISPLAY to a running X server"), std::string::npos) << complaint;
            EXPECT_EQ(complaint.find('\n'), std::string::npos) << "one line: " << complaint;
        }
    }
}

// X11 wins over Wayland where both answer; only where the test itself runs on an X display.
TEST_F(PlatformChoice, X11PreferredWhereBothAnswer)
{
    // SetUp has cleared DISPLAY, so the desktop's own value is found in Saved.
    const auto display = Saved.find("DISPLAY");
    if (display == Saved.end()) GTEST_SKIP() << "no X display to run on";
    ::setenv("DISPLAY", display->second.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-live", 1);
    ::setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    const std::string complaint = tk::ChoosePlatform();
    if (!complaint.empty()) GTEST_SKIP() << "DISPLAY does not answer: " << complaint;
    EXPECT_EQ(Platform(), std::optional<std::string>("xcb"));
}

}  // namespace

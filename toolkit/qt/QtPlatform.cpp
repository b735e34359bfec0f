// The platform plugin and whether its display answers, settled before
// QApplication is made: Qt aborts with a core dump when its display does
// not answer, and a Wayland session with XWayland would otherwise get the
// Wayland plugin, where the window can neither stay on top nor be placed.

#include "QtPlatform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tk {

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool XDisplayAnswers()
{
    if (Environment("DISPLAY").empty()) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket, found the way libwayland-client finds it.
bool WaylandDisplayAnswers()
{
    std::string path = Environment("WAYLAND_DISPLAY");
    if (path.empty()) return false;
    if (path.front() != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

std::string Shown(const char* name)
{
    const std::string value = Environment(name);
    return std::string(name) + (value.empty() ? " not set" : "=" + value);
}

// One line for the terminal, or for the log of whatever started the program.
std::string NoDisplay(const std::string& chosen)
{
    return "dorvin: no display answers (" + chosen + Shown("DISPLAY") + ", " + Shown("WAYLAND_DISPLAY") +
           "); start dorvin inside a desktop session, or set DISPLAY to a running X server";
}

// Whether one entry of QT_QPA_PLATFORM ("name" or "name:options") can show
// a window; plugins other than X11's and Wayland's are Qt's business.
bool PlatformAnswers(std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (name == "xcb") return XDisplayAnswers();
    if (name.substr(0, 7) == "wayland") return WaylandDisplayAnswers();
    return true;
}

}  // namespace

std::string ChoosePlatform()
{
    const std::string chosen = Environment("QT_QPA_PLATFORM");
    if (!chosen.empty()) {
        // Qt tries a list of plugins in order, and takes the first that works.
        std::string_view rest = chosen;
        while (true) {
            const std::size_t end = rest.find(';');
            if (PlatformAnswers(rest.substr(0, end))) return {};
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        return NoDisplay("QT_QPA_PLATFORM=" + chosen + ", ");
    }
    const char* platform = nullptr;
    if (XDisplayAnswers()) {
        platform = "xcb";
    } else if (WaylandDisplayAnswers()) {
        platform = "wayland";
    } else {
        return NoDisplay("");
    }
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    return {};
}

}  // namespace tk

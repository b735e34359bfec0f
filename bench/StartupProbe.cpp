// Starts a program and measures how long it takes until one of its windows
// is on the screen with a title that begins with a given text, as the X
// server sees it; then prints that time and the program's peak resident
// size, then and once it has had a second to draw itself, and ends it.
// Usage: startup_probe TITLE_PREFIX PROGRAM [ARGS...]
// Prints: "<milliseconds> <peak kB at the title> <peak kB a second later>".

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

extern char** environ;

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* x, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string TitleOf(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name, xcb_atom_t utf8)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, utf8, 0, 1024), nullptr), &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool Viewable(xcb_connection_t* x, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Whether `window` or a window inside it (a window manager's frame holds the
// program's window a few levels down) is on the screen with the title.
bool ShowsTitle(xcb_connection_t* x, xcb_window_t window, const std::string& prefix, xcb_atom_t name,
                xcb_atom_t utf8, int depth = 0)
{
    if (TitleOf(x, window, name, utf8).rfind(prefix, 0) == 0 && Viewable(x, window)) return true;
    if (depth == 4) return false;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr),
                                       &std::free);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (ShowsTitle(x, children[i], prefix, name, utf8, depth + 1)) return true;
    }
    return false;
}

long PeakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe TITLE_PREFIX PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t netWmName = Atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(x, "UTF8_STRING");
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(x);

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s\n", argv[2]);
        return 2;
    }

    // Top-level windows born since the start: the program's own and the
    // frames the window manager makes for them.
    std::set<xcb_window_t> born;
    bool done = false;
    while (!done) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(x), &std::free);
        if (!event) break;
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            born.insert(created->window);
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(x, created->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(x);
            continue;
        }
        case XCB_MAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_PROPERTY_NOTIFY: break;
        default: continue;
        }
        for (const xcb_window_t window : born) {
            if (ShowsTitle(x, window, prefix, netWmName, utf8)) done = true;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const long peakAtTitle = PeakResidentKb(pid);
    usleep(1000 * 1000);
    const long peakSettled = PeakResidentKb(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    xcb_disconnect(x);
    if (!done) {
        std::fprintf(stderr, "startup_probe: the display closed before the title came\n");
        return 1;
    }
    std::printf("%.1f %ld %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(), peakAtTitle,
                peakSettled);
    return 0;
}

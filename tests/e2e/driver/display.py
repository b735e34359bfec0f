"""The virtual display and what runs on it: Xvfb, the window managers,
Weston, the X connection the cases read windows through, another
program to type in; and the same desktop kept up for the shell scripts
(serve_desktop, behind scripts/lib/desktop.sh)."""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

from Xlib import X, display as xdisplay, error as xerror

from .panels import PANELS, SNI_WATCHER, StatusNotifierQueries
from .processes import (alive, children_of, descendants, describe_pid, end_pid, end_process,
                        retry, soft_wait, wait_for)
from .values import SCREEN


# Window managers, one row each: what starts it, what it needs in its
# environment, and what it shows on the root window once windows mapped
# from then on are taken. openbox names itself on the root window, as the
# window manager standard asks, before it takes the windows mapped
# meanwhile: its theme comes after. xfwm4 and metacity put up their check
# window, with their name on it, once they take the root window's map
# requests: a window mapped the moment it shows is theirs. Their GTK must
# start no accessibility bus or settings daemon that would outlive the
# desktop.
@dataclass(frozen=True)
class WindowManager:
    command: tuple
    ready: Callable  # (XDisplay) -> whether it manages the screen
    env: dict = field(default_factory=dict)
    # Reads its settings through xfconfd on the session bus, as in its own
    # desktop session: without a bus it does not start.
    session_bus: bool = False


def _root_property(name):
    return lambda x: x.property(x.root.id, name) is not None


def _named_check_window(name):
    def ready(x):
        check = x.property(x.root.id, "_NET_SUPPORTING_WM_CHECK")
        return bool(check) and x.text(check[0], "_NET_WM_NAME") == name
    return ready


_QUIET_GTK = {"NO_AT_BRIDGE": "1", "GTK_A11Y": "none", "GSETTINGS_BACKEND": "memory"}


WINDOW_MANAGERS = {
    "openbox": WindowManager(("openbox",), _root_property("_OB_THEME")),
    "xfwm4": WindowManager(("xfwm4", "--compositor=off"), _named_check_window("Xfwm4"), _QUIET_GTK,
                           session_bus=True),
    "metacity": WindowManager(("metacity",), _named_check_window("Metacity"), _QUIET_GTK),
}


class Desktop(StatusNotifierQueries):
    """A virtual display with a window manager and, on request, a panel with
    a notification area and a D-Bus session (queried as in panels)."""

    def __init__(self, shots, name, wm="openbox", panel=None, dbus=False, size=SCREEN):
        self.shots = Path(shots)
        self.name = name
        self.wm_name = wm
        self.panel_name = panel
        self.processes = []  # (what, Popen), in the order started
        self.programs = []
        self.dir = Path(tempfile.mkdtemp(prefix="dorvin-desktop."))
        self.env = dict(os.environ)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.x = None
        self.dbus_pid = None
        self.shots.mkdir(parents=True, exist_ok=True)
        # A picture of an earlier run's failure must not pass for this run's.
        (self.shots / f"{name}-failed.png").unlink(missing_ok=True)
        try:
            self._start_display(size)
            # A desktop session starts its bus before the parts that use it.
            wm_needs_bus = wm in WINDOW_MANAGERS and WINDOW_MANAGERS[wm].session_bus
            if dbus or wm_needs_bus or (panel and PANELS[panel].session_bus):
                self._start_dbus()
            self._start_window_manager()
            if panel:
                self._start_panel()
        except BaseException:
            self.stop()
            raise

    # -- processes --------------------------------------------------------

    def spawn(self, what, argv, env=None, **kwargs):
        log = open(self.dir / f"{what}.log", "wb")
        process = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, **kwargs)
        log.close()
        self.processes.append((what, process))
        return process

    def run(self, *argv, timeout=10, check=True, **kwargs):
        """Runs a desktop tool (xdotool, import) on this display. Unchecked, a
        tool that outlasts its time (xdotool's --sync waits, for a pointer
        already in place, for ever) is ended and reads as failed."""
        try:
            return subprocess.run(argv, env=self.env, timeout=timeout, check=check,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
        except subprocess.TimeoutExpired as expired:
            if check:
                raise
            return subprocess.CompletedProcess(argv, 124, expired.stdout or b"", expired.stderr or b"")

    def _start_display(self, size):
        read_end, write_end = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb gave no display: {self.log('xvfb')}")
        self.env["DISPLAY"] = f":{number}"
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.x = XDisplay(self.env["DISPLAY"])

    def _start_window_manager(self):
        wm = WINDOW_MANAGERS[self.wm_name]
        env = {k: v for k, v in self.env.items() if k != "SESSION_MANAGER"}
        self.spawn(self.wm_name, list(wm.command), env={**env, **wm.env})
        wait_for(f"{self.wm_name} to manage the screen", lambda: wm.ready(self.x),
                 saw=lambda: self.log(self.wm_name))

    def _start_panel(self):
        panel = PANELS[self.panel_name]
        self.spawn(self.panel_name, panel.start(self))
        wait_for(f"{self.panel_name} to show its panel", self.panel_window,
                 saw=lambda: self.log(self.panel_name))

    def restart_panel(self):
        """Ends the panel, by its PID, and starts it again, as after a crash
        or an update: the icons it held go with it, and each program has to
        put its icon back into the new one."""
        for what, process in self.processes:
            if what == self.panel_name:
                end_process(process)
        wait_for(f"{self.panel_name} to go", lambda: self.panel_window() is None)
        if PANELS[self.panel_name].session_bus:
            wait_for("the StatusNotifierWatcher to leave the bus",
                     lambda: self.bus_owner_pid(SNI_WATCHER) is None)
        self._start_panel()

    def _start_dbus(self):
        # What the bus starts for its clients (xfconfd) has the bus's own
        # environment: a scratch home and settings folder, with the panel's
        # layout in it, come before the bus.
        config = self.dir / "config"
        home = self.dir / "home"
        home.mkdir()
        config.mkdir()
        if self.panel_name and PANELS[self.panel_name].configure:
            PANELS[self.panel_name].configure(config)
        self.env.update(XDG_CONFIG_HOME=str(config), HOME=str(home))
        read_end, write_end = os.pipe()
        process = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork",
                                      f"--address=unix:path={self.dir / 'bus'}",
                                      f"--print-address={write_end}"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise RuntimeError(f"dbus-daemon gave no address: {self.log('dbus')}")
        self.dbus_pid = process.pid
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def log(self, what):
        path = self.dir / f"{what}.log"
        return path.read_text(errors="replace")[-2000:] if path.exists() else ""

    def stop(self):
        """Ends everything it started; answers what of it is left running."""
        ours = descendants([p.pid for _, p in self.processes] + [p.pid for p in self.programs])
        for program in reversed(self.programs):
            program.end()
        if self.x:
            self.x.close()
            self.x = None
        self._end_bus_children()
        for _, process in reversed(self.processes):
            end_process(process)
        self.processes = []
        shutil.rmtree(self.dir, ignore_errors=True)
        # What they started ends with them (XWayland with Weston), a moment later.
        soft_wait("what they started to end", lambda: not any(map(alive, ours)), 5)
        return [describe_pid(pid) for pid in ours if alive(pid)]

    # -- what the desktop shows -------------------------------------------

    def screenshot(self, step=None, crop=None):
        """The screen, or the part of it at crop (left, top, width, height),
        once the program's windows in sight are drawn: on a desktop just
        started, a window may be up and titled a moment before it is
        painted, and its picture would be black."""
        shown = [run.window for run in self.programs
                 if run.window and self.x.mapped(run.window) and not self.x.covered(run.window)]
        soft_wait("the program's windows to be drawn",
                  lambda: all(self.shows_picture(window) for window in shown), 5)
        path = self.shots / f"{self.name}{'-' + step if step else ''}.png"
        part = ["-crop", "{2}x{3}+{0}+{1}".format(*crop), "+repage"] if crop else []
        self.run("import", "-window", "root", *part, str(path), check=False, timeout=30)
        return path

    def panel_window(self):
        return self.x.find_window_of_class(PANELS[self.panel_name].window_class)

    def tray_icons(self):
        """The icons the notification area holds, whichever process drew them."""
        panel = self.panel_window()
        return PANELS[self.panel_name].icons(self, panel) if panel else []

    def work_area(self):
        """The screen less its panels, as the window manager publishes it:
        (left, top, right, bottom)."""
        left, top, width, height = self.x.property(self.x.root.id, "_NET_WORKAREA")[:4]
        return left, top, left + width, top + height

    def tray_icon_shown(self):
        return bool(self.tray_icons())

    def no_tray_icon(self):
        return not self.tray_icons()

    def double_click_tray_icon(self):
        x, y = self.x.origin(self.tray_icons()[0])
        self.point_at(x + 12, y + 12)
        self.run("xdotool", "click", "--repeat", "2", "--delay", "100", "1")

    def shows_picture(self, window):
        """Whether a window shows a picture rather than one flat colour."""
        shot = self.run("import", "-window", hex(window), "png:-", check=False, timeout=30)
        if shot.returncode != 0:
            return False
        colours = subprocess.run(["convert", "-", "-format", "%k", "info:"], input=shot.stdout,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        return int(colours.stdout or 0) > 4

    # -- input ------------------------------------------------------------

    def click(self, window, position):
        self.run("xdotool", "mousemove", "--window", str(window), str(position[0]),
                 str(position[1]), "click", "1")

    def point_at(self, x, y):
        """Moves the pointer to x, y on the screen and waits until the X
        server has it there, so that a click that follows lands there: a
        busy machine may take its time to start the tool that moves it."""
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_for(f"the pointer at {x},{y}", lambda: self.x.pointer() == (x, y), saw=self.x.pointer)

    def point_into(self, window, position):
        """Moves the pointer onto position inside window, as point_at."""
        left, top = self.x.origin(window)
        self.point_at(left + position[0], top + position[1])

    def move_and_click(self, window, position):
        """Moves the pointer onto window's position, waiting until it is
        there, then clicks."""
        self.point_into(window, position)
        self.run("xdotool", "click", "1", check=False, timeout=5)

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def activate(self, window):
        """Gives the window the keyboard focus through the window manager."""
        if self.run("xdotool", "windowactivate", "--sync", str(window), check=False,
                    timeout=5).returncode != 0:
            self.run("xdotool", "windowfocus", "--sync", str(window), check=False, timeout=5)

    def typing_window(self):
        """Another program's window, given the keyboard: see TypingWindow."""
        return TypingWindow(self)

    def press_return_in(self, window):
        self.activate(window)
        self.key("Return")

    def close(self, window):
        """Closes a window as the user would: alt+F4 to the window manager."""
        self.activate(window)
        self.run("xdotool", "key", "--clearmodifiers", "alt+F4")

    def move(self, window, left, top):
        self.run("xdotool", "windowmove", str(window), str(left), str(top))

    def drag(self, window, start, by, what, done, saw=None, steps=8):
        """Presses button 1 at start in the window and, once the program has
        handed the pointer to the window manager (a system move or resize),
        moves it by `by` in steps, as a hand does; lets go once done() holds."""
        self.point_into(window, start)
        asked = self.x.listen_for_move_resize(window)
        self.run("xdotool", "mousedown", "1")
        try:
            wait_for("the program to ask the window manager to move or resize it", asked)
            for i in range(1, steps + 1):
                dx = by[0] * i // steps - by[0] * (i - 1) // steps
                dy = by[1] * i // steps - by[1] * (i - 1) // steps
                self.run("xdotool", "mousemove_relative", "--", str(dx), str(dy))
            return wait_for(what, done, saw=saw)
        finally:
            self.run("xdotool", "mouseup", "1")
            asked.close()

    def box_text(self, box):
        """The text of a message box, selected and copied with the mouse and
        keys as a user would; trailing line ends dropped."""
        width = self.x.geometry(box)[2]
        self.activate(box)
        self.click(box, (width * 3 // 5, 20))
        self.key("ctrl+a", "ctrl+c")
        copied = self.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=2)
        return copied.stdout.decode(errors="replace").rstrip("\n")

    def box_title(self, box):
        return self.x.text(box, "_NET_WM_NAME")

    def describe(self):
        """What a failure report shows of the desktop."""
        lines = [f"desktop {self.env.get('DISPLAY')} under {self.wm_name}"
                 f"{', panel ' + self.panel_name if self.panel_name else ''}"]
        for program in self.programs:
            lines += program.describe()
        return "\n".join(lines)

    # -- the session bus ----------------------------------------------------

    def _end_bus_children(self):
        """Ends what the session bus started for its clients (xfconfd, say),
        by PID, before the bus itself."""
        if not self.dbus_pid:
            return
        self.close_bus()
        for pid in children_of(self.dbus_pid):
            end_pid(pid)

    # -- the XEmbed icon -----------------------------------------------------

    def click_xembed_icon(self, icon, button):
        """Clicks the middle of the program's own icon window, where the
        panel has put it."""
        _, _, width, height = self.x.geometry(icon)
        self.point_into(icon, (width // 2, height // 2))
        self.run("xdotool", "click", str(button))


def serve_desktop(argv):
    """Keeps a desktop up for the shell scripts (scripts/lib/desktop.sh), so
    that they and the cases start it the same way: Xvfb and openbox, with
    "--tray" a tint2 panel, at "WIDTHxHEIGHT" if given. Once it is up, prints
    DISPLAY=... and XDG_RUNTIME_DIR=..., a line each; ends it on SIGTERM,
    SIGINT or SIGHUP, or once the script that started it is gone."""
    panel = "tint2" if "--tray" in argv else None
    sizes = [tuple(int(n) for n in arg.split("x")) for arg in argv if arg != "--tray"]
    parent = os.getppid()
    ending = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

    def end(signum, frame):
        raise SystemExit(128 + signum)
    # A signal while the desktop starts ends what has started; once it is up
    # the signals are waited for. What it starts is run with them unblocked.
    for signum in ending:
        signal.signal(signum, end)
    with tempfile.TemporaryDirectory(prefix="dorvin-desktop-shots.") as shots:
        desktop = Desktop(shots, "desktop", panel=panel, size=sizes[0] if sizes else SCREEN)
        try:
            signal.pthread_sigmask(signal.SIG_BLOCK, ending)
            print(f"DISPLAY={desktop.env['DISPLAY']}\n"
                  f"XDG_RUNTIME_DIR={desktop.env['XDG_RUNTIME_DIR']}", flush=True)
            while os.getppid() == parent and signal.sigtimedwait(ending, 1) is None:
                pass
        finally:
            left = desktop.stop()
            if left:
                print(f"still running after the desktop ended: {left}", file=sys.stderr)


class WestonDesktop(Desktop):
    """Weston on its headless backend with XWayland: the X display is
    XWayland's and the window manager Weston's own."""

    SOCKET = "wayland-dorvin"  # inside a runtime folder of its own

    def __init__(self, shots, name, size=SCREEN):
        super().__init__(shots, name, wm="weston", size=size)

    def _start_display(self, size):
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        log = self.dir / "weston-own.log"
        self.spawn("weston", ["weston", "--backend=headless-backend.so", "--xwayland",
                              f"--socket={self.SOCKET}", f"--width={size[0]}",
                              f"--height={size[1]}", f"--log={log}"])

        def x_display():
            found = re.search(r"xserver listening on display (:\d+)",
                              log.read_text(errors="replace") if log.exists() else "")
            return found and found.group(1)
        number = wait_for("Weston's XWayland display", x_display,
                          saw=lambda: (log.read_text(errors="replace")[-2000:] if log.exists()
                                       else self.log("weston")))
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        self.env["DISPLAY"] = number
        self.x = XDisplay(number)

    def _start_window_manager(self):
        pass  # Weston manages the X windows itself

    def wayland_clients(self):
        """The PIDs connected to the compositor's socket."""
        socket = str(Path(self.env["XDG_RUNTIME_DIR"]) / self.SOCKET)
        listing = subprocess.run(["ss", "-xap"], stdout=subprocess.PIPE, text=True,
                                 timeout=10).stdout
        # A connection shows as two lines: the compositor's end, named after
        # the socket, and the client's, with the inodes swapped.
        server_peers, clients = set(), set()
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) >= 8 and fields[4] == socket:
                server_peers.add(fields[7])
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) >= 8 and fields[5] in server_peers:
                clients.update(int(pid) for pid in re.findall(r"pid=(\d+)", line))
        return clients


class RequestRecorder:
    """Records, through the RECORD extension, the X requests by which clients
    set window properties and send client messages: what a program asks of
    the window manager, whether or not the window manager does it."""

    CHANGE_PROPERTY, SEND_EVENT, CLIENT_MESSAGE = 18, 25, 33

    def __init__(self, name):
        from Xlib.ext import record
        self.control, self.recording = xdisplay.Display(name), xdisplay.Display(name)
        self.requests = []  # (opcode, raw request)
        ranges = [{"core_requests": (opcode, opcode), "core_replies": (0, 0),
                   "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
                   "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
                   "client_started": False, "client_died": False}
                  for opcode in (self.CHANGE_PROPERTY, self.SEND_EVENT)]
        self.context = self.control.record_create_context(0, [record.AllClients], ranges)
        self.control.sync()
        self.thread = threading.Thread(target=self._record, args=(record,), daemon=True)
        self.thread.start()

    def _record(self, record):
        def take(reply):
            if reply.category == record.FromClient and reply.data:
                self.requests.append((reply.data[0], bytes(reply.data)))
        self.recording.record_enable_context(self.context, take)

    def stop(self):
        self.control.record_disable_context(self.context)
        self.control.sync()
        self.thread.join(10)
        self.control.record_free_context(self.context)
        self.control.close()
        self.recording.close()

    def atom(self, name):
        return self.control.intern_atom(name)

    def properties_set(self, window, name):
        """The values each request set the 32-bit property of the window to."""
        property_atom, found = self.atom(name), []
        for opcode, data in list(self.requests):
            if opcode != self.CHANGE_PROPERTY or len(data) < 24:
                continue
            target, atom = struct.unpack("=II", data[4:12])
            if target == window and atom == property_atom and data[16] == 32:
                count = struct.unpack("=I", data[20:24])[0]
                found.append(struct.unpack(f"={count}I", data[24:24 + 4 * count]))
        return found

    def client_messages(self, window, name):
        """The data of each client message of that type sent about the window."""
        type_atom, found = self.atom(name), []
        for opcode, data in list(self.requests):
            if opcode != self.SEND_EVENT or len(data) < 44:
                continue
            event = data[12:44]
            if event[0] & 0x7F == self.CLIENT_MESSAGE and event[1] == 32:
                target, kind = struct.unpack("=II", event[4:12])
                if target == window and kind == type_atom:
                    found.append(struct.unpack("=5I", event[12:32]))
        return found

    def asked_above(self, window):
        """Whether the window's client asked for it to stay on top: in the
        state set before the window was mapped, or added by a message after."""
        above = self.atom("_NET_WM_STATE_ABOVE")
        if any(above in values for values in self.properties_set(window, "_NET_WM_STATE")):
            return True
        return any(data[0] == 1 and above in data[1:3]
                   for data in self.client_messages(window, "_NET_WM_STATE"))


class TypingWindow:
    """Someone typing in another program meanwhile: zenity's entry, which
    prints what it was given when Return ends it."""

    TEXT = "typed-meanwhile"

    def __init__(self, desktop):
        self.desktop = desktop
        # No accessibility bus: on desktops without a session bus GTK would
        # wait for one.
        self.process = desktop.spawn("typing", ["zenity", "--entry", "--title=typing", "--text=typing"],
                                     env={**desktop.env, "NO_AT_BRIDGE": "1"})
        self.window = wait_for("zenity's entry window",
                               lambda: next(iter(desktop.x.windows_of_pid(self.process.pid)), None),
                               timeout=30, saw=lambda: desktop.log("typing"))
        if not retry("zenity's window to have the keyboard", lambda: desktop.activate(self.window),
                     self.has_keyboard, 3, 5):
            wait_for("zenity's window to have the keyboard", self.has_keyboard, timeout=10,
                     saw=desktop.x.active_window)

    def has_keyboard(self):
        return self.desktop.x.active_window() == self.window

    def type_and_finish(self):
        """Types TEXT and Return wherever the keyboard is; zenity's lines
        once it has ended, or None while it has not."""
        self.desktop.run("xdotool", "type", "--delay", "30", self.TEXT)
        self.desktop.key("Return")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return self.desktop.log("typing").splitlines()

    def expect_keyboard_kept(self):
        """The keyboard is still here, and what is typed now arrives here."""
        assert self.has_keyboard(), f"another window took the keyboard: {self.desktop.x.active_window():#x}"
        assert self.TEXT in (self.type_and_finish() or []), self.desktop.log("typing")


class XDisplay:
    """The X properties the cases read, over one connection. A window that
    is gone reads as having nothing."""

    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self._atoms = {}

    def close(self):
        self.d.close()

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.d.intern_atom(name)
        return self._atoms[name]

    def _window(self, window):
        return self.d.create_resource_object("window", window)

    def property(self, window, name):
        try:
            value = self._window(window).get_full_property(self.atom(name), X.AnyPropertyType)
        except (xerror.BadWindow, xerror.BadMatch):
            return None
        return value.value if value else None

    def text(self, window, name):
        value = self.property(window, name)
        if value is None:
            return None
        return value.decode(errors="replace") if isinstance(value, bytes) else str(value)

    def active_window(self):
        """The window the window manager says has the keyboard."""
        return (self.property(self.root.id, "_NET_ACTIVE_WINDOW") or [None])[0]

    def atoms(self, window, name):
        return [self.d.get_atom_name(a) for a in self.property(window, name) or []]

    def all_windows(self):
        found, queue = [], [self.root.id]
        while queue:
            try:
                children = [c.id for c in self._window(queue.pop()).query_tree().children]
            except xerror.BadWindow:
                continue
            found += children
            queue += children
        return found

    def mapped(self, window):
        try:
            return self._window(window).get_attributes().map_state == X.IsViewable
        except (xerror.BadWindow, xerror.BadDrawable):
            return False

    def override_redirect(self, window):
        """Whether the window passes the window manager by (menus, drop-down lists)."""
        try:
            return bool(self._window(window).get_attributes().override_redirect)
        except (xerror.BadWindow, xerror.BadDrawable):
            return False

    def windows_of_pid(self, pid, visible=True):
        """Its windows, as xdotool finds them: every window naming the PID."""
        return [w for w in self.all_windows()
                if (self.property(w, "_NET_WM_PID") or [None])[0] == pid
                and (not visible or self.mapped(w))]

    def windows_of_class(self, instance):
        found = []
        for w in self.all_windows():
            value = self.property(w, "WM_CLASS")
            if value and value.split(b"\0")[0].decode(errors="replace") == instance:
                found.append(w)
        return found

    def find_window_of_class(self, instance):
        found = self.windows_of_class(instance)
        return found[0] if found else None

    def descendants(self, window):
        """Its children and theirs, depth first, in stacking order."""
        found = []
        for child in self.children(window):
            found += [child] + self.descendants(child)
        return found

    def normal_hints(self, window):
        """WM_NORMAL_HINTS as flags, then the position and size it asks for."""
        values = list(self.property(window, "WM_NORMAL_HINTS") or [])
        return tuple(values[:5]) if len(values) >= 5 else None

    def children(self, window):
        try:
            return [c.id for c in self._window(window).query_tree().children]
        except xerror.BadWindow:
            return []

    def geometry(self, window):
        """left, top, width, height of the window itself, on the screen."""
        try:
            w = self._window(window)
            g = w.get_geometry()
            at = self.root.translate_coords(w, 0, 0)
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return at.x, at.y, g.width, g.height

    def placement(self, window):
        """left, top, width, height of the window inside its parent."""
        try:
            g = self._window(window).get_geometry()
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return g.x, g.y, g.width, g.height

    def origin(self, window):
        return self.geometry(window)[:2]

    def pointer(self):
        """Where the pointer is on the screen."""
        at = self.root.query_pointer()
        return at.root_x, at.root_y

    def frame_extents(self, window):
        """left, right, top, bottom of the window manager's frame; a window
        it does not frame, or draws no frame for, has none."""
        return tuple(self.property(window, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0))

    def listen_for_move_resize(self, window):
        """Whether the window has asked the window manager for a move or a
        resize (_NET_WM_MOVERESIZE to the root window) since this call; a
        condition to poll, and to close when done."""
        return _MoveResizeListener(self.d.get_display_name(), window)

    def toplevel(self, window):
        """The window's ancestor that is a child of the root: the window
        manager's frame, or the window itself where it adds none."""
        try:
            while True:
                parent = self._window(window).query_tree().parent
                if parent.id == self.root.id:
                    return window
                window = parent.id
        except xerror.BadWindow:
            return None

    def covered(self, window):
        """Whether a window stacked above the window's own top level
        overlaps it: a picture of the window then shows what the server kept
        of it, often nothing."""
        top = self.toplevel(window)
        stack = self.children(self.root.id)
        if top not in stack:
            return False
        mine = self.geometry(top)

        def overlaps(other):
            return (other is not None and other[0] < mine[0] + mine[2] and mine[0] < other[0] + other[2]
                    and other[1] < mine[1] + mine[3] and mine[1] < other[1] + other[3])
        return any(self.mapped(w) and overlaps(self.geometry(w)) for w in stack[stack.index(top) + 1:])

    def outer_geometry(self, window):
        """left, top, width, height of the window with its frame, title bar included."""
        inner = self.geometry(window)
        if inner is None:
            return None
        x, y, w, h = inner
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def framed(self, window):
        """The window manager has taken the window: it says how wide its
        frame is, even when it draws none."""
        return self.property(window, "_NET_FRAME_EXTENTS") is not None

    def window_type(self, window):
        return self.atoms(window, "_NET_WM_WINDOW_TYPE")

    def listed_as_client(self, window):
        """Whether the window manager lists it as a client, as taskbars do."""
        return window in (self.property(self.root.id, "_NET_CLIENT_LIST") or [])

    def icon_sizes(self, window):
        """The sizes in _NET_WM_ICON: width, height, then its pixels, again and again."""
        values, sizes, i = list(self.property(window, "_NET_WM_ICON") or []), [], 0
        while i + 2 <= len(values):
            width, height = values[i], values[i + 1]
            sizes.append((width, height))
            i += 2 + width * height
        return sizes if i == len(values) else sizes + [("trailing", len(values) - i)]


class _MoveResizeListener:
    """The root window's client messages, on a connection of its own so that
    the events do not pile up on the cases' connection."""

    def __init__(self, name, window):
        self.d = xdisplay.Display(name)
        self.window = window
        self.kind = self.d.intern_atom("_NET_WM_MOVERESIZE")
        self.d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.seen = False

    def __call__(self):
        while not self.seen and self.d.pending_events():
            event = self.d.next_event()
            self.seen = (event.type == X.ClientMessage and event.client_type == self.kind
                         and event.window.id == self.window)
        return self.seen

    def close(self):
        self.d.close()

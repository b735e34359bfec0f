"""Drives the real countdown on a virtual desktop: Xvfb, a window manager, a
panel with a notification area and, where a case needs one, a D-Bus session.

Every process started here is remembered by PID and ended by that PID alone.
Every wait is on a condition with a time limit; a wait that runs out says
what it waited for and what it saw last.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field
from datetime import datetime, timedelta
from pathlib import Path
from typing import Callable

import dbus
import pytest
from Xlib import X, display as xdisplay, error as xerror

# The window as the program lays it out, at scale 1: its own title strip on
# top, the controls below it; positions in window coordinates. At another
# scale factor every value is multiplied (see scaled). The sizes and the
# strip's parts are the program's own, read by read_layout before any case
# runs; the points of the controls are in the row under the strip.
GO_IN_ROW = (122, 14)
THRESHOLD_IN_ROW = (50, 14)
DEFAULT_POSITION = (202, 171)


def read_layout(tool):
    """Sets the layout's sizes and click points from the strip_layout tool,
    which prints the program's own values: a name and numbers a line."""
    values = {}
    printed = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    for line in printed.splitlines():
        name, *numbers = line.split()
        values[name] = tuple(int(n) for n in numbers)
    strip = values["strip_height"][0]
    caption = values["caption"]
    close_box = values["close_box"]
    globals().update(
        STRIP_HEIGHT=strip,
        OUTER_WIDTH=values["width"][0],
        UNFOLDED_HEIGHT=values["unfolded_height"][0],
        FOLDED_HEIGHT=values["folded_height"][0],
        # Anywhere on the strip's caption; the middle of the close box.
        STRIP_GRIP=(caption[0] + caption[2] // 2, strip // 3),
        CLOSE_BOX=(close_box[0] + close_box[2] // 2, close_box[1] + close_box[3] // 2),
        EDGE_GRIP=values["edge_height"][0] // 2,  # rows above the bottom
        GO_BUTTON=(GO_IN_ROW[0], strip + GO_IN_ROW[1]),
        # The Windows program draws the same strip: no native frame.
        WIN32_GO_BUTTON=(GO_IN_ROW[0], strip + GO_IN_ROW[1]),
        THRESHOLD_BOX=(THRESHOLD_IN_ROW[0], strip + THRESHOLD_IN_ROW[1]),
    )


SCREEN = (1280, 800)

# The program's own texts.
CALCULATING = "計算中..."
CALCULATING_WALK = "計算中...徒歩5分"
NOT_FOUND = "見つかりませんでした"
PROGRAM_NAME = "dorvin"
BAD_LINE_BOX = "行頭は必ず* or +で始まる必要があります:"
DOUBLE_BYTE_BOX = "初期ファイルに全角文字が含まれています!"
# {folder}: the program's folder, where the box says it looked.
MISSING_BOX = "dorvin.txtが見つかりません。\ndorvin.exeと同じフォルダ内に準備してください。\n{folder}/"


def scaled(value, factor):
    """A length or a point of the layout at a scale factor, rounded as Qt
    rounds device pixels (halves up)."""
    if isinstance(value, tuple):
        return tuple(scaled(v, factor) for v in value)
    return int(value * factor + 0.5)


def title(hour, minute, left):
    """The title while the next departure is hour:minute, left minutes away."""
    return f"次{hour}:{minute:02d}(あと{left}分)"


def ini(left, top, threshold):
    """dorvin.ini as the program writes it."""
    return f"{left}\r\n{top}\r\n{threshold}\r\n".encode()


# The timetable most cases use: five minutes' walk; 7:05, 7:20, 7:41, 8:00, 8:30.
TIMETABLE = b"+5\r\n*7,05,20,41\r\n*8,00,30\r\n"
# One departure at 8:00, one minute's walk.
ONE_DEPARTURE = b"+1\r\n*8,00\r\n"
DAY = "2026-12-15"


# The locales the program runs in: its environment, and the reasons the C
# library gives there, as the error boxes quote them.
@dataclass(frozen=True)
class Locale:
    env: dict
    reasons: dict  # errno name -> the C library's text for it


LOCALES = {
    "C": Locale({"LANG": "C", "LC_ALL": "C"},
                {"EACCES": "Permission denied", "EINVAL": "Invalid argument"}),
    "ja_JP": Locale({"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"},
                    {"EACCES": "許可がありません", "EINVAL": "無効な引数です"}),
}
JAPANESE = "ja_JP"


def locale_generated(name):
    """Whether the locale's environment names a locale this machine has."""
    wanted = LOCALES[name].env["LANG"].lower().replace("utf-8", "utf8")
    if wanted in ("c", "posix"):
        return True
    listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    return wanted in (n.lower().replace("utf-8", "utf8") for n in listed)


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
TIMEOUT = float(os.environ.get("DORVIN_E2E_TIMEOUT", "30"))


class WaitTimeout(AssertionError):
    pass


def wait_for(what, condition, timeout=None, saw=None, interval=0.05):
    """Polls condition() until it gives something true, and returns that.
    Gives up after timeout seconds, saying what it waited for and what it
    saw: saw() if given, else the condition's last value."""
    limit = TIMEOUT if timeout is None else timeout
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            seen = saw() if saw else value
            raise WaitTimeout(f"gave up after {limit:g} s waiting for {what}; saw: {seen!r}")
        time.sleep(interval)


def soft_wait(what, condition, timeout, saw=None):
    """wait_for that answers None where it would give up."""
    try:
        return wait_for(what, condition, timeout, saw)
    except WaitTimeout:
        return None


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


# Notification areas: what starts the panel, the class of its window, and
# how to find the icons it holds (a host of StatusNotifierItems on the
# session bus lists them there instead).
@dataclass(frozen=True)
class Panel:
    start: Callable  # (desktop) -> argv
    window_class: str
    icons: Callable  # (desktop, panel window) -> one window per icon
    # A host of StatusNotifierItems lives on the session bus, and reads its
    # layout through it: what it reads is written into the desktop's scratch
    # settings folder before the bus starts.
    session_bus: bool = False
    configure: Callable = None  # (settings folder) -> None


def _xembed_icons(desktop, panel):
    # XEmbed: each icon is a socket window inside the panel's window.
    return desktop.x.children(panel)


def _tint2(desktop):
    rc = desktop.dir / "tint2rc"
    rc.write_text(
        "panel_items = S\n"
        "panel_position = bottom right horizontal\n"
        "panel_size = 120 32\n"
        "panel_background_id = 0\n"
        "systray_padding = 4 4 4\n"
        "systray_icon_size = 24\n"
        "systray_sort = ascending\n"
    )
    return ["tint2", "-c", str(rc)]


# Xfce's panel with its notification area alone, locked at the bottom of the
# screen; without a layout of its own it opens its first-run dialog.
XFCE4_PANEL_LAYOUT = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=640;y=780"/>
      <property name="length" type="uint" value="30"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def _xfce4_layout(config):
    channels = config / "xfce4" / "xfconf" / "xfce-perchannel-xml"
    channels.mkdir(parents=True, exist_ok=True)
    (channels / "xfce4-panel.xml").write_text(XFCE4_PANEL_LAYOUT)


def _xfce4_panel(desktop):
    return ["xfce4-panel", "--disable-wm-check"]


def _status_notifier_icons(desktop, panel):
    # A StatusNotifierItem host draws its icons itself: what it holds is
    # what the watcher lists.
    return desktop.status_notifier_items()


PANELS = {
    "tint2": Panel(_tint2, "tint2", _xembed_icons),
    "xfce4-panel": Panel(_xfce4_panel, "xfce4-panel", _status_notifier_icons, session_bus=True,
                         configure=_xfce4_layout),
}


class Desktop:
    """A virtual display with a window manager and, on request, a panel with
    a notification area and a D-Bus session."""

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
        """The screen, or the part of it at crop (left, top, width, height)."""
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
        if getattr(self, "_bus", None) is not None:
            self._bus.close()
            self._bus = None
        for pid in children_of(self.dbus_pid):
            end_pid(pid)

    def bus(self):
        """This desktop's session bus, over a connection of the driver's own."""
        if getattr(self, "_bus", None) is None:
            self._bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        return self._bus

    def bus_call(self, service, path, interface, method, *args):
        target = self.bus().get_object(service, path, introspect=False)
        return getattr(dbus.Interface(target, interface), method)(*args, timeout=5)

    def bus_owner_pid(self, name):
        """The PID of the process owning a bus name; None if nobody owns it."""
        try:
            return int(self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID", name))
        except dbus.DBusException:
            return None

    def watcher_property(self, name):
        return self.bus_call(SNI_WATCHER, "/StatusNotifierWatcher", DBUS_PROPERTIES, "Get",
                             SNI_WATCHER, name)

    def status_notifier_items(self):
        """The items the StatusNotifierWatcher lists, as it lists them
        (bus name, then the object's path); none while there is no watcher."""
        try:
            return [str(entry) for entry in self.watcher_property("RegisteredStatusNotifierItems")]
        except dbus.DBusException:
            return []

    def wait_status_notifier_host(self):
        """Waits for the panel to own the watcher and to say it hosts items."""
        wait_for("the StatusNotifierWatcher on the session bus",
                 lambda: self.bus_owner_pid(SNI_WATCHER) is not None,
                 saw=lambda: self.log(self.panel_name))

        def hosting():
            try:
                return bool(self.watcher_property("IsStatusNotifierHostRegistered"))
            except dbus.DBusException as problem:
                return problem.get_dbus_message()
        wait_for("the watcher to have a host", lambda: hosting() is True, saw=hosting)

    def status_notifier_item_of(self, pid):
        """The item a process registered with the watcher, or None."""
        for entry in self.status_notifier_items():
            service, _, path = entry.partition("/")
            if self.bus_owner_pid(service) == pid:
                return StatusNotifierItem(self, service, "/" + (path or "StatusNotifierItem"))
        return None

    def wait_status_notifier_icon(self):
        """Waits for Xfce's panel to draw an icon, and answers the window it
        is drawn in: the first window inside the panel's visible window that
        is more than a pixel, which is the notification area's."""
        def more_than_a_pixel(window):
            _, _, width, height = self.x.geometry(window) or (0, 0, 0, 0)
            return width > 1 and height > 1

        def area():
            for panel in self.x.windows_of_class("xfce4-panel"):
                if self.x.mapped(panel):
                    inside = [w for w in self.x.descendants(panel) if more_than_a_pixel(w)]
                    if inside:
                        return inside[0]
            return None
        found = wait_for("the notification area inside the panel's visible window", area,
                         saw=lambda: [(hex(w), self.x.geometry(w), self.x.mapped(w))
                                      for w in self.x.windows_of_class("xfce4-panel")])
        wait_for("the panel to draw the icon", lambda: self.shows_picture(found))
        return found

    def click_status_notifier_icon(self):
        """Clicks the centre of the icon in Xfce's panel."""
        x, y, width, height = self.x.geometry(self.wait_status_notifier_icon())
        self.point_at(x + width // 2, y + height // 2)
        self.run("xdotool", "click", "1")

    # -- the XEmbed icon -----------------------------------------------------

    def click_xembed_icon(self, icon, button):
        """Clicks the middle of the program's own icon window, where the
        panel has put it."""
        _, _, width, height = self.x.geometry(icon)
        self.point_into(icon, (width // 2, height // 2))
        self.run("xdotool", "click", str(button))


SNI_WATCHER = "org.kde.StatusNotifierWatcher"
SNI_ITEM = "org.kde.StatusNotifierItem"
DBUS_MENU = "com.canonical.dbusmenu"
DBUS_PROPERTIES = "org.freedesktop.DBus.Properties"


class StatusNotifierItem:
    """A tray icon as a StatusNotifierItem host sees it, over the session bus."""

    def __init__(self, desktop, service, path):
        self.desktop, self.service, self.path = desktop, service, path

    def __repr__(self):
        return f"{self.service}{self.path}"

    def property(self, name):
        return self.desktop.bus_call(self.service, self.path, DBUS_PROPERTIES, "Get", SNI_ITEM,
                                     name)

    def activate(self):
        """What a host does on a click."""
        self.desktop.bus_call(self.service, self.path, SNI_ITEM, "Activate", dbus.Int32(0),
                              dbus.Int32(0))

    def menu_path(self):
        return str(self.property("Menu"))

    def menu_entries(self):
        """The menu's top entries: label -> id."""
        _, layout = self.desktop.bus_call(self.service, self.menu_path(), DBUS_MENU, "GetLayout",
                                          dbus.Int32(0), dbus.Int32(-1),
                                          dbus.Array([], signature="s"))
        return {str(child[1].get("label", "")): int(child[0]) for child in layout[2]}

    def choose(self, label):
        """Opens the menu and chooses an entry, as a host does on a click in it."""
        entries = self.menu_entries()
        assert label in entries, f"no «{label}» in the menu: {entries}"
        path = self.menu_path()
        self.desktop.bus_call(self.service, path, DBUS_MENU, "AboutToShow", dbus.Int32(0))
        self.desktop.bus_call(self.service, path, DBUS_MENU, "Event", dbus.Int32(entries[label]),
                              "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))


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


def children_of(parent):
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            if int(stat.rpartition(")")[2].split()[1]) == parent:
                found.append(int(entry.name))
    return found


def descendants(pids):
    """The processes started by these, and by those, and so on."""
    found, queue = [], list(pids)
    while queue:
        children = children_of(queue.pop())
        found += children
        queue += children
    return found


def alive(pid):
    """Whether a process runs (a zombie has ended)."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rpartition(")")[2].split()[0] != "Z"


def describe_pid(pid):
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
        command = command.decode(errors="replace")
    except OSError:
        command = "?"
    return f"{pid} {command.strip()}"


def catches(pid, number):
    """Whether the process has a handler of its own for the signal."""
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False
    caught = next(line for line in status.splitlines() if line.startswith("SigCgt:"))
    return bool(int(caught.split()[1], 16) >> (number - 1) & 1)


def end_pid(pid, timeout=10):
    """Ends a process that is not this driver's child, by its PID: one that
    a process of the driver's started."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if soft_wait(f"process {pid} to end", lambda: not alive(pid), timeout) is None:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        wait_for(f"process {pid} to end after SIGKILL", lambda: not alive(pid), 5)


def processes_running(exe):
    """The PIDs running this executable."""
    exe, found = os.path.realpath(exe), []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "exe") == exe and alive(int(entry.name)):
                    found.append(int(entry.name))
            except OSError:
                continue
    return found


def end_process(process, timeout=10):
    """Ends a process this driver started, by its PID."""
    if process.poll() is None:
        try:
            os.kill(process.pid, signal.SIGTERM)
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass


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
        for _ in range(3):
            desktop.activate(self.window)
            if soft_wait("zenity's window to have the keyboard", self.has_keyboard, 5):
                return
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


class ProgramFolder:
    """A fresh folder for the program, its path holding a space and Japanese."""

    def __init__(self, program, exe="dorvin", name="dorvin e2e 時刻表."):
        self.path = Path(tempfile.mkdtemp(prefix=name, dir="/tmp"))
        self.exe = self.path / exe
        if program:
            shutil.copy(program, self.exe)

    def file(self, name):
        return self.path / name

    def write(self, name, data):
        self.file(name).write_bytes(data)

    def read(self, name):
        path = self.file(name)
        return path.read_bytes() if path.is_file() else None

    def ini(self):
        return self.read("dorvin.ini")

    def remove(self):
        # Rows that run the program as another user may leave files root owns
        # but may not read: make the tree removable first.
        for folder, _, _ in os.walk(self.path):
            os.chmod(folder, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)
        for sibling in self.path.parent.glob(self.path.name + ".*"):
            shutil.rmtree(sibling, ignore_errors=True) if sibling.is_dir() else sibling.unlink()


def as_user_nobody():
    """File permissions do not hold for root: what runs a program as an
    unprivileged user."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


class SwitchedClock:
    """A fake clock read from a file by every process that has libfaketime
    loaded: at the normal rate from `at` on DAY, until speed_up() makes it run
    `rate` times as fast from where it then stands. The file is read afresh
    each second, so a process may run on at the old rate for up to a second
    before it follows."""

    FORMAT = "%Y-%m-%d %H:%M:%S"

    def __init__(self, path, at):
        self.path = Path(path)
        self.at = datetime.strptime(f"{DAY} {at}", self.FORMAT)
        self.started = None
        self._write(self.at, None)

    def env(self):
        # Without DONT_RESET each reading of an "@" time starts the clock
        # there again, once a second.
        return {"FAKETIME_TIMESTAMP_FILE": str(self.path), "FAKETIME_CACHE_DURATION": "0",
                "FAKETIME_DONT_RESET": "1"}

    def start(self):
        """Marks when the first process to read it started: libfaketime
        counts from there, for it and for the processes it starts."""
        self.started = time.time()

    def speed_up(self, rate):
        """From now on `rate` times as fast, without a jump: libfaketime works
        out at + (now - start) * rate, so the start time of the day is moved
        back by what the faster rate adds to the time run so far."""
        elapsed = time.time() - self.started
        self._write(self.at - timedelta(seconds=elapsed * (rate - 1)), rate)

    def _write(self, at, rate):
        # A reader that finds no file runs on the real clock: replace it whole.
        scratch = self.path.with_suffix(".new")
        scratch.write_text(f"@{at.strftime(self.FORMAT)}" + (f" x{rate}" if rate else "") + "\n")
        os.replace(scratch, self.path)


@dataclass
class Runner:
    """How the program is run: directly, under Wine, under strace."""
    prefix: list = field(default_factory=list)
    env: dict = field(default_factory=dict)
    timeout: float = TIMEOUT


class Program:
    """The countdown, started from its folder on a fixed clock."""

    def __init__(self, desktop, folder, at, rate=None, runner=None, as_user=(), command=None,
                 cwd="/tmp", env=None, clock=None, stdin=subprocess.DEVNULL):
        self.desktop, self.folder, self.x = desktop, folder, desktop.x
        # Its layout in device pixels: the layout's values at its scale factor.
        self.scale = float({**desktop.env, **(env or {})}.get("QT_SCALE_FACTOR", 1))
        self.runner = runner or Runner()
        self.timeout = self.runner.timeout
        self.window = None
        # With a rate the whole clock runs that many times as fast, the
        # monotonic clock and timer waits included; without one the monotonic
        # clock stays true, so timers keep real time.
        # A SwitchedClock in place of at and rate: read from its file.
        if clock:
            fake = [f"{name}={value}" for name, value in clock.env().items()]
        else:
            fake = [f"FAKETIME=@{DAY} {at}" + (f" x{rate}" if rate else "")]
            if not rate:
                fake.append("FAKETIME_DONT_FAKE_MONOTONIC=1")
        argv = command or [*self.runner.prefix, str(folder.exe)]
        # The fake clock is set last, for the program alone: a runner that
        # changes user must not start libfaketime's shared state as root.
        full = [*as_user, "env", *fake, f"LD_PRELOAD={LIBFAKETIME}", "QT_QPA_PLATFORM=xcb", *argv]
        self.log = Path(f"{folder.path}.log")
        environment = {**desktop.env, **self.runner.env, **(env or {})}
        with open(self.log, "wb") as log:
            if clock:
                clock.start()
            self.process = subprocess.Popen(full, cwd=cwd, env=environment, stdout=log,
                                            stderr=subprocess.STDOUT, stdin=stdin)
        self.pid = self.process.pid
        # The process whose windows to look for (the traced one, under strace).
        self.window_pid = self.pid
        desktop.programs.append(self)

    # -- waits --------------------------------------------------------------

    def wait(self, what, condition, timeout=None, saw=None):
        return wait_for(what, condition, self.timeout if timeout is None else timeout, saw)

    def main_window(self):
        """Its visible normal window, passing over dialogs and 1 x 1 helper
        windows (the owner of a taskbar entry, say)."""
        for w in self.x.windows_of_pid(self.window_pid):
            if "_NET_WM_WINDOW_TYPE_DIALOG" in self.x.window_type(w):
                continue
            if (self.x.geometry(w) or (0, 0, 0, 0))[2] == 1:
                continue
            return w
        return None

    def dialog(self, titled=None):
        """Its visible dialog, or failing a dialog type (Wine gives message
        boxes none) its visible window of that title."""
        for w in self.x.windows_of_pid(self.window_pid):
            if "_NET_WM_WINDOW_TYPE_DIALOG" in self.x.window_type(w):
                return w
            if titled and self.x.text(w, "_NET_WM_NAME") == titled and self.x.geometry(w)[2] != 1:
                return w
        return None

    def wait_window(self):
        self.window = self.wait("the countdown window", self.main_window, saw=self.state)
        return self.window

    def wait_managed(self):
        """The countdown window, once the window manager has taken it: it
        lists it among its clients."""
        self.wait_window()
        self.wait("the window manager to take the window", self.listed_as_client,
                  saw=lambda: self.x.property(self.x.root.id, "_NET_CLIENT_LIST"))
        return self.window

    def wait_framed(self):
        """A window under the window manager's frame (the Windows program's),
        once the window manager has taken it."""
        self.wait_window()
        self.wait("the window manager to frame the window", lambda: self.x.framed(self.window),
                  saw=lambda: self.x.property(self.window, "_NET_FRAME_EXTENTS"))
        return self.window

    def wait_title(self, text, timeout=None):
        self.wait(f"the title «{text}»", lambda: self.title() == text, timeout, saw=self.title)

    def wait_outer_height(self, height, what=None):
        self.wait(what or f"an outer height of {height}", lambda: self.outer_height() == height,
                  saw=self.outer_geometry)

    def wait_mapped(self, what="the window to come back"):
        self.wait(what, self.mapped, saw=self.state)

    def wait_unmapped(self, what="the window to leave the screen"):
        self.wait(what, lambda: not self.mapped(), saw=self.state)

    def wait_end(self, timeout=None):
        self.wait("the program to end", lambda: self.process.poll() is not None, timeout,
                  saw=self.state)
        return self.process.returncode

    def expect_clean_exit(self):
        """The program ends by itself, cleanly."""
        status = self.wait_end()
        assert status == 0, f"exit status {status}\n{self.output()}"

    # -- what it shows ------------------------------------------------------

    def title(self):
        return self.x.text(self.window, "_NET_WM_NAME")

    def outer_geometry(self):
        return self.x.outer_geometry(self.window)

    def outer_height(self):
        return (self.outer_geometry() or (0, 0, 0, None))[3]

    def frame_geometry(self):
        """left, top, width, height of what the window manager put on the
        screen for the window: its frame, or the window itself."""
        top = self.x.toplevel(self.window)
        return self.x.geometry(top) if top else None

    def client_height(self):
        return (self.x.geometry(self.window) or (0, 0, 0, None))[3]

    def mapped(self):
        return self.x.mapped(self.window)

    def always_on_top(self):
        return "_NET_WM_STATE_ABOVE" in self.x.atoms(self.window, "_NET_WM_STATE")

    def listed_as_client(self):
        return self.x.listed_as_client(self.window)

    def tray_icon(self):
        """Its icon in the notification area: its visible window other than
        the countdown window."""
        others = [w for w in self.x.windows_of_pid(self.window_pid) if w != self.window]
        return others[0] if others else None

    def running(self):
        return self.process.poll() is None

    def resident_kb(self, field_name="VmRSS"):
        for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
            if line.startswith(field_name + ":"):
                return int(line.split()[1])
        raise AssertionError(f"no {field_name} for {self.pid}")

    def output(self):
        return self.log.read_text(errors="replace")[-3000:] if self.log.exists() else ""

    def state(self):
        """A line of what the program and its window look like now."""
        running = "running" if self.running() else f"ended with {self.process.returncode}"
        window = ""
        if self.window:
            window = (f"; window {hex(self.window)} at {self.outer_geometry()}, "
                      f"{'mapped' if self.mapped() else 'not mapped'}, title «{self.title()}»")
        return f"program {self.pid} {running}{window}"

    def describe(self):
        lines = [self.state()]
        for w in self.x.windows_of_pid(self.window_pid, visible=False) if self.x else []:
            lines.append(f"  its window {hex(w)}: {self.x.geometry(w)}, "
                         f"{'viewable' if self.x.mapped(w) else 'unmapped'}, "
                         f"{self.x.atoms(w, '_NET_WM_STATE')}, «{self.x.text(w, '_NET_WM_NAME')}»")
        output = self.output()
        if output:
            lines.append("its output:\n" + output)
        return lines

    # -- what the user does -------------------------------------------------

    def at(self, point):
        """A point of the layout, in the window's device pixels."""
        return scaled(point, self.scale)

    def click_go(self):
        self.desktop.click(self.window, self.at(GO_BUTTON))

    def press_go_until(self, what, condition, attempts=5, go=None):
        """Clicks "Go!" until condition holds: a busy Wine may drop the first
        click that reaches a window it has only just mapped."""
        x, y = self.at(go or GO_BUTTON)
        for _ in range(attempts):
            self.desktop.move_and_click(self.window, (x, y))
            if soft_wait(what, condition, 4):
                return
        self.wait(what, condition, saw=self.state)

    def close_until_ended(self, attempts=3, each=15):
        """Closes it through the window manager until it ends: a busy Wine
        may drop the keys like the clicks."""
        for _ in range(attempts):
            self.close()
            if soft_wait("the program to end", lambda: not self.running(), each):
                return self.process.returncode
        return self.wait_end()

    def choose_threshold(self, index):
        """Chooses entry index of the threshold box with the keyboard, from no selection."""
        self.desktop.click(self.window, self.at(THRESHOLD_BOX))
        self.desktop.key(*["Down"] * (index + 1))

    def edit_threshold(self, text=""):
        """Clicks into the threshold box's edit field and types text over
        what it shows."""
        self.desktop.activate(self.window)
        self.desktop.click(self.window, self.at(THRESHOLD_BOX))
        if text:
            self.desktop.key("ctrl+a")
            self.desktop.run("xdotool", "type", "--delay", "50", text)

    def popup(self):
        """Its visible window that passes the window manager by: the
        threshold box's open list."""
        found = [w for w in self.x.windows_of_pid(self.window_pid) if self.x.override_redirect(w)]
        return found[0] if found else None

    def close(self):
        self.desktop.close(self.window)

    def click_close_box(self):
        self.desktop.click(self.window, self.at(CLOSE_BOX))

    def drag_strip(self, by):
        """Drags the title strip by `by`; the window follows the pointer."""
        left, top = self.x.geometry(self.window)[:2]
        target = (left + by[0], top + by[1])
        self.desktop.drag(self.window, self.at(STRIP_GRIP), by,
                          f"the window to move to {target}",
                          lambda: (self.x.geometry(self.window) or ())[:2] == target,
                          saw=self.outer_geometry)

    def drag_lower_edge(self, by, height):
        """Drags the lower edge down by `by` pixels, until the window is `height` high."""
        width, now = self.x.geometry(self.window)[2:]
        grip = (width // 2, now - self.at(EDGE_GRIP))
        self.desktop.drag(self.window, grip, (0, by), f"a height of {height}",
                          lambda: self.client_height() == height, saw=self.outer_geometry)

    def move(self, left, top):
        self.desktop.move(self.window, left, top)

    def signal(self, number):
        if self.running():
            os.kill(self.pid, number)

    def end(self):
        """Ends it, if it still runs, by its PID."""
        end_process(self.process)


class LaunchedProgram(Program):
    """The countdown as a launcher starts it: the launcher is the process
    started here, the program the one running the folder's executable; only
    that PID is ended, never another."""

    # libfaketime's first process keeps the fake clock's shared state and
    # takes it away when it ends. A launcher that ends at once can do so while
    # the program is still opening it, and the program then exits. So the
    # first process is a shell that runs the launcher and stays until its
    # input closes, once the program has ended; it ends with the launcher's
    # status.
    HOLDER = ["sh", "-c", '"$@" </dev/null; status=$?; read -r _; exit $status', "launcher"]

    def __init__(self, desktop, folder, at, launcher, **kwargs):
        self.launched = None
        super().__init__(desktop, folder, at, command=[*self.HOLDER, *launcher],
                         stdin=subprocess.PIPE, **kwargs)

    def wait_launched(self):
        found = self.wait(f"a process running {self.folder.exe}",
                          lambda: processes_running(self.folder.exe),
                          saw=lambda: f"{self.state()}; launcher output: {self.output()}")
        self.launched = self.window_pid = found[0]
        return self.launched

    def launched_running(self):
        return self.launched is not None and alive(self.launched)

    def wait_launched_end(self):
        self.wait("the launched program to end", lambda: not self.launched_running(),
                  saw=self.state)
        self.release_holder()

    def release_holder(self):
        if not self.process.stdin.closed:
            self.process.stdin.close()

    def state(self):
        return f"{super().state()}; launched program {self.launched}" + \
            (" running" if self.launched_running() else " not running")

    def end(self):
        if self.launched_running():
            end_pid(self.launched)
        self.release_holder()
        super().end()


def screenshot_name(nodeid):
    """test_input.py::test_row[openbox-nul] -> input/row-openbox-nul"""
    module, _, case = nodeid.partition("::")
    group = Path(module).stem.removeprefix("test_")
    case = case.removeprefix("test_").replace("[", "-").rstrip("]")
    return group, re.sub(r"[^\w.-]", "_", case)


# -- the soak's verdicts ---------------------------------------------------
# A day on a fast clock: what the window manager saw of the window, against
# the engine's titles for each minute (the expected_titles tool).

def engine_titles(tool, folder, minutes):
    """The engine's titles for the timetable in folder, from midnight on for
    `minutes` minutes: one line per change."""
    out = subprocess.run([tool, f"{folder.path}/", "0", "0", str(minutes)], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout
    return changes(out.decode().splitlines())


def spied(log, name):
    """The values `xprop -spy` printed for a text property, in order."""
    prefix = f"{name}(UTF8_STRING) = "
    return [line[len(prefix) + 1:-1] for line in log.read_text().splitlines()
            if line.startswith(prefix)]


def changes(lines):
    """The lines without repeats of the line before."""
    return [line for i, line in enumerate(lines) if i == 0 or lines[i - 1] != line]


def positions(titles, expected):
    """Where each title seen is in the engine's list, counting from 1; each
    must be one of the engine's, in order."""
    found, position = [], 0
    for text in titles:
        while position < len(expected) and expected[position] != text:
            position += 1
        assert position < len(expected), f"not the engine's, or out of order: «{text}»"
        position += 1
        found.append(position)
    return found


def reached(titles, expected):
    """How far into the engine's list the titles seen have come."""
    return (positions(titles, expected) or [0])[-1]


def follows(titles, expected, day):
    """Checks that each title seen is one of the engine's, in order, and that
    the run reached the end of the first day (its first `day` changes).
    Gives how many of the first day's changes were seen."""
    found = positions(titles, expected)
    last = (found or [0])[-1]
    assert last >= day, f"the day ended early, at change {last} of {day}"
    return sum(position <= day for position in found)


# The soak's threshold: "10分以上", the window waits in the notification area
# while more than 10 minutes are left.
SOAK_THRESHOLD_INDEX, SOAK_THRESHOLD = 2, 10
LEFT = re.compile(r"次\d+:\d+\(あと(\d+)分\)")


def shown(text):
    """Whether the folded window is on the screen while it shows this title:
    with at most the threshold's minutes left, or the dash, it is."""
    left = LEFT.fullmatch(text)
    return left is None or int(left.group(1)) <= SOAK_THRESHOLD


def stretches(states):
    """The states without repeats of the one before."""
    return changes(list(states))


def spied_events(log):
    """What `xprop -spy` printed of _NET_WM_NAME and WM_STATE, in order:
    ("title", text) and ("mapped", whether the window manager has the window
    on the screen). openbox deletes WM_STATE when the window is withdrawn."""
    events = []
    for line in log.read_text().splitlines():
        if line.startswith("_NET_WM_NAME(UTF8_STRING) = "):
            events.append(("title", line.partition(" = ")[2][1:-1]))
        elif line.strip() == "window state: Normal":
            events.append(("mapped", True))
        elif line.startswith("WM_STATE:") and line.endswith("not found."):
            events.append(("mapped", False))
    return events


def from_go(events):
    """The events from the click on Go! (the first withdrawal) on, without the
    titles that show before a departure is worked out."""
    first = events.index(("mapped", False))
    return [(kind, value) for kind, value in events[first:]
            if not (kind == "title" and value in (CALCULATING, CALCULATING_WALK))]


def comebacks(events):
    """How often the window came back from the notification area."""
    return stretches(value for kind, value in from_go(events) if kind == "mapped").count(True)


def check_departures(events):
    """Checks the window's trips into the notification area against its
    titles, from the click on Go! (the first withdrawal) on: it left the
    screen and came back as often, in the same order, as the titles seen say
    it should; and each change reached the window manager while the window
    showed a title of the stretch it belongs to. The program moves the window
    just before it sets the new title, and the window manager records the move
    a little later, so the change lies next to the stretch's first title or
    among its titles, never outside the stretch. Gives how many times it came
    back."""
    events = from_go(events)
    titles = [value for kind, value in events if kind == "title"]
    assert NOT_FOUND not in titles, "the timetable's next departure was not found"
    implied = stretches([False] + [shown(text) for text in titles])
    observed = stretches(value for kind, value in events if kind == "mapped")
    assert observed == implied, (
        f"the window came back {observed.count(True)} times and left {observed.count(False)} "
        f"times; its titles say {implied.count(True)} and {implied.count(False)}")
    state = False
    for i, (kind, value) in enumerate(events):
        if kind != "mapped" or value == state:
            continue
        state = value
        before = next((v for k, v in reversed(events[:i]) if k == "title"), None)
        after = next((v for k, v in events[i + 1:] if k == "title"), None)
        assert any(text is not None and shown(text) == value for text in (before, after)), (
            f"the window {'came back' if value else 'left'} between «{before}» and «{after}»")
    return implied.count(True)


class SoakDay:
    """A whole day of the sample timetable on a fast clock, folded with
    "10分以上" so that the window goes into the notification area and back at
    every departure: the engine's answers for the day, the window's titles and
    trips as the window manager saw them, and the verdict on both."""

    # Fast enough for a day in four minutes, slow enough that on a busy
    # machine the program's ticks and the window manager keep up: a stretch
    # in the notification area may last a single tick, 28 ms at this rate.
    RATE = 360

    def __init__(self, desktop, folder, expected_titles, timetable):
        self.desktop = desktop
        folder.write("dorvin.txt", timetable)
        folder.write("dorvin.ini", ini(*DEFAULT_POSITION, SOAK_THRESHOLD_INDEX))
        # The engine's titles from midnight on, with two hours to spare for a
        # run that ends a little late: one line per change.
        self.expected = engine_titles(expected_titles, folder, 26 * 60)
        day_titles = engine_titles(expected_titles, folder, 1441)
        self.day = len(day_titles)
        self.departures = stretches(shown(text) for text in day_titles).count(True)
        self.spy_log = desktop.dir / "soak-spy.log"
        self.spy = None

    def watch(self, window):
        """Starts recording the window's titles and trips."""
        self.spy = self.desktop.spawn("soak-spy", ["xprop", "-spy", "-id", str(window),
                                                   "_NET_WM_NAME", "WM_STATE"])

    def titles(self):
        """The titles seen so far, without repeats or the ones shown before a
        departure is worked out."""
        return [text for text in changes(spied(self.spy_log, "_NET_WM_NAME"))
                if text not in (CALCULATING, CALCULATING_WALK)]

    def over(self):
        """Whether the titles seen have reached the day's last one; a title
        out of order ends the wait too, and is judged after it."""
        try:
            return reached(self.titles(), self.expected) >= self.day
        except AssertionError:
            return True

    def judge(self, name, rss_start, rss_end, rss_peak):
        """Stops recording, prints the figures and checks them: the titles,
        the trips, and the memory. What was seen is kept beside the
        screenshots when a check fails."""
        self.spy.terminate()
        self.spy.wait()
        titles, events = self.titles(), spied_events(self.spy_log)
        try:
            seen = follows(titles, self.expected, self.day)
            print(f"{name}: x{self.RATE}, {seen} of the day's {self.day} titles seen, in order; "
                  f"back from the notification area {comebacks(events)} times for the day's "
                  f"{self.departures} departures; resident {rss_start} kB after start, "
                  f"{rss_end} kB after the day, peak {rss_peak} kB")
            shows = check_departures(events)
        except AssertionError:
            shots = self.desktop.shots
            (shots / "soak-seen.txt").write_text("\n".join(titles) + "\n")
            (shots / "soak-expected.txt").write_text("\n".join(self.expected) + "\n")
            shutil.copy(self.spy_log, shots / "soak-spy.log")
            raise
        # Most changes are seen even on a busy machine; far fewer means the
        # ticks or the clock stalled.
        assert seen * 4 >= self.day * 3, (
            f"only {seen} of {self.day} titles seen: the clock or the ticks lagged")
        assert shows * 4 >= self.departures * 3, (
            f"back for only {shows} of {self.departures} departures")
        assert rss_end <= rss_start + rss_start // 10, (
            f"resident size grew from {rss_start} to {rss_end} kB")



# -- the program's boxes ---------------------------------------------------

def expect_box(desktop, run, text, exact=True, titled=PROGRAM_NAME):
    """A box of this program, titled with its name, that shows text (or
    begins with it), none of it undecodable; dismissed with Return."""
    box = run.wait("a box", run.dialog, saw=run.describe)
    assert desktop.box_title(box) == titled, "box title"
    def reads_text():
        shown = desktop.box_text(box)
        return shown if shown.startswith(text) else None

    shown = soft_wait(f"the box to read «{text}»", reads_text, run.timeout)
    if shown is None:
        shown = desktop.box_text(box)
        pytest.fail(f"box text: «{shown}», wanted «{text}»{replaced(shown)}")
    if exact:
        assert shown == text, f"box text{replaced(shown)}"
    desktop.screenshot("box")
    desktop.press_return_in(box)
    run.wait("the box to go", lambda: not desktop.x.mapped(box))


def replaced(shown):
    """What a failure adds where a character of the box was lost on the way
    (bytes that were not UTF-8 read back as U+FFFD)."""
    return f"; {shown.count(chr(0xFFFD))} replacement characters" if "\ufffd" in shown else ""



# -- Wine --------------------------------------------------------------------

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
# A first start in a new prefix is slow.
WINE_TIMEOUT = 60
# The faces the program asks for, by Debian's IPA fonts: Wine has none of
# its own, and its fixed-width stand-in lays out wider than Windows does.
FONT_REPLACEMENTS_KEY = r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements"
FONT_REPLACEMENTS = {"ＭＳ Ｐゴシック": "IPAPGothic", "ＭＳ ゴシック": "IPAGothic",
                     "MS UI Gothic": "IPAPGothic"}


def japanese_locale():
    return locale_generated(JAPANESE)


def reg_value(value):
    """A value as a .reg file writes it: a string, or a number as a DWORD."""
    if isinstance(value, int):
        return f"dword:{value:08x}"
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def set_registry(env, keys, timeout=WINE_TIMEOUT):
    """Writes {key: {name: value}} into the prefix of env, in one regedit run."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append(f"[{key}]")
        lines += [f"{reg_value(name)}={reg_value(value)}" for name, value in values.items()]
        lines.append("")
    path = Path(env["WINEPREFIX"]) / "dorvin-e2e.reg"
    path.write_bytes("\r\n".join(lines).encode("utf-16"))
    subprocess.run([WINE, "regedit", "/S", str(path)], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout, check=True)


def wine_folder(request, desktop, *names):
    """A program folder of these names (ProgramFolder's exe and name) with
    the Windows program, a Wine prefix beside it, and how to run it."""
    exe = request.config.getoption("windows_exe")
    if not exe:
        pytest.skip("no --windows-exe given")
    if not os.access(WINE, os.X_OK):
        pytest.skip(f"Wine is not installed ({WINE})")
    if not japanese_locale():
        pytest.skip("the ja_JP.UTF-8 locale is not generated")
    folder = ProgramFolder(exe, *names)
    prefix = Path(f"{folder.path}.wine")
    env = {**LOCALES[JAPANESE].env, "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEPREFIX": str(prefix)}
    wine_env = {**desktop.env, **env}
    subprocess.run([WINE, "wineboot", "-i"], env=wine_env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    # A crash ends the process at once, with no box that waits for a click.
    set_registry(wine_env, {FONT_REPLACEMENTS_KEY: FONT_REPLACEMENTS,
                            r"HKEY_CURRENT_USER\Software\Wine\WineDbg": {"ShowCrashDialog": 0}})
    yield folder, Runner([WINE], env, WINE_TIMEOUT)
    for program in desktop.programs:
        program.end()
    # Wait for this prefix's wineserver to be gone: a later prefix may get
    # the same inode, and with it this server's socket.
    for flag in ("-k", "-w"):
        subprocess.run([WINESERVER, flag], env=wine_env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(prefix, ignore_errors=True)
    folder.remove()


# -- Wine's virtual desktop -------------------------------------------------
# There Wine draws the Win32 frames itself: each top-level Win32 window is an
# X child of the desktop's one X window, frame and title bar included.

def wine_desktop_window(desktop, name):
    """The X window of the Wine desktop called name."""
    for w in desktop.x.windows_of_class("explorer.exe"):
        if desktop.x.text(w, "WM_NAME") == f"{name} - Wine desktop":
            return w
    return None


def wine_desktop_child(desktop, parent, title_prefix=""):
    """A mapped child of the Wine desktop's window whose title starts with
    title_prefix (or one of a tuple of them), larger than the 1 x 1 helper windows."""
    for w in desktop.x.children(parent):
        text = desktop.x.text(w, "_NET_WM_NAME")
        if (desktop.x.mapped(w) and text is not None and text.startswith(title_prefix)
                and (desktop.x.placement(w) or (0, 0, 1, 1))[2:] != (1, 1)):
            return w
    return None


def readme_picture(desktop, shot, name, box):
    """A picture of the window at box on a screenshot, for the README: with
    a little of the desktop round it, twice its size, in the screenshots'
    readme folder (scripts/refresh-pictures.sh copies them into docs)."""
    folder = desktop.shots.parent / "readme"
    folder.mkdir(parents=True, exist_ok=True)
    left, top, width, height = box
    return crop_zoomed(shot, folder / f"{name}.png", (left - 6, top - 6, width + 12, height + 12), scale=2)


def crop_zoomed(source, target, box, scale=4):
    """A part of a screenshot, left, top, width, height, enlarged to read the
    text in it."""
    left, top, width, height = box
    subprocess.run(["convert", str(source), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                    "-scale", f"{scale * 100}%", str(target)], check=True, timeout=30)
    return target

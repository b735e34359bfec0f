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
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

from Xlib import X, display as xdisplay, error as xerror

# The window as the program lays it out: where its controls are, in window
# coordinates, and its outer sizes.
GO_BUTTON = (122, 14)
THRESHOLD_BOX = (50, 14)
OUTER_WIDTH = 150
UNFOLDED_HEIGHT = 55
FOLDED_HEIGHT = 27
DEFAULT_POSITION = (202, 171)
SCREEN = (1280, 800)

# The program's own texts.
CALCULATING = "計算中..."
CALCULATING_WALK = "計算中...徒歩5分"
NOT_FOUND = "見つかりませんでした"
PROGRAM_NAME = "dorvin"
BAD_LINE_BOX = "行頭は必ず* or +で始まる必要があります:"
DOUBLE_BYTE_BOX = "初期ファイルに全角文字が含まれています!"
MISSING_BOX = "dorvin.txtが見つかりません。\ndorvin.exeと同じフォルダ内に準備してください。"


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


# Window managers, one row each: what starts it, and the root window
# property it sets once it manages the screen. Naming itself on the root
# window, as the window manager standard asks, comes too early: openbox does
# that before it takes the windows that are mapped meanwhile.
@dataclass(frozen=True)
class WindowManager:
    command: tuple
    ready_property: str


WINDOW_MANAGERS = {
    "openbox": WindowManager(("openbox",), "_OB_THEME"),
}


# Notification areas: what starts the panel, the class of its window, and
# how to find the icons it holds (a host of StatusNotifierItems on the
# session bus lists them there instead).
@dataclass(frozen=True)
class Panel:
    start: Callable  # (desktop) -> argv
    window_class: str
    icons: Callable  # (desktop, panel window) -> one window per icon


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


PANELS = {
    "tint2": Panel(_tint2, "tint2", _xembed_icons),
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
            self._start_window_manager()
            if panel:
                self._start_panel()
            if dbus:
                self._start_dbus()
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
        self.spawn(self.wm_name, list(wm.command))
        wait_for(f"{self.wm_name} to manage the screen",
                 lambda: self.x.property(self.x.root.id, wm.ready_property) is not None,
                 saw=lambda: self.log(self.wm_name))

    def _start_panel(self):
        panel = PANELS[self.panel_name]
        self.spawn(self.panel_name, panel.start(self))
        wait_for(f"{self.panel_name} to show its panel", self.panel_window,
                 saw=lambda: self.log(self.panel_name))

    def _start_dbus(self):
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
        for program in reversed(self.programs):
            program.end()
        if self.x:
            self.x.close()
            self.x = None
        for _, process in reversed(self.processes):
            end_process(process)
        self.processes = []
        shutil.rmtree(self.dir, ignore_errors=True)

    # -- what the desktop shows -------------------------------------------

    def screenshot(self, step=None):
        path = self.shots / f"{self.name}{'-' + step if step else ''}.png"
        self.run("import", "-window", "root", str(path), check=False, timeout=30)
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
        self.run("xdotool", "mousemove", "--sync", str(x + 12), str(y + 12), check=False, timeout=5)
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

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def activate(self, window):
        """Gives the window the keyboard focus through the window manager."""
        if self.run("xdotool", "windowactivate", "--sync", str(window), check=False,
                    timeout=5).returncode != 0:
            self.run("xdotool", "windowfocus", "--sync", str(window), check=False, timeout=5)

    def press_return_in(self, window):
        self.activate(window)
        self.key("Return")

    def close(self, window):
        """Closes a window as the user would: alt+F4 to the window manager."""
        self.activate(window)
        self.run("xdotool", "key", "--clearmodifiers", "alt+F4")

    def move(self, window, left, top):
        self.run("xdotool", "windowmove", str(window), str(left), str(top))

    def box_text(self, box):
        """The text of a message box, selected and copied with the mouse and
        keys as a user would; trailing line ends dropped."""
        width = self.x.geometry(box)[2]
        self.activate(box)
        self.click(box, (width * 3 // 5, 20))
        self.key("ctrl+a", "ctrl+c")
        copied = self.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=2)
        return copied.stdout.decode(errors="replace").rstrip("\n")

    def describe(self):
        """What a failure report shows of the desktop."""
        lines = [f"desktop {self.env.get('DISPLAY')} under {self.wm_name}"
                 f"{', panel ' + self.panel_name if self.panel_name else ''}"]
        for program in self.programs:
            lines += program.describe()
        return "\n".join(lines)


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

    def frame_extents(self, window):
        """left, right, top, bottom of the window manager's frame; a window
        it does not frame, or draws no frame for, has none."""
        return tuple(self.property(window, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0))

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


class ProgramFolder:
    """A fresh folder for the program, its path holding a space and Japanese."""

    def __init__(self, program, exe="dorvin"):
        self.path = Path(tempfile.mkdtemp(prefix="dorvin e2e 時刻表.", dir="/tmp"))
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


@dataclass
class Runner:
    """How the program is run: directly, under Wine, under strace."""
    prefix: list = field(default_factory=list)
    env: dict = field(default_factory=dict)
    timeout: float = TIMEOUT


class Program:
    """The countdown, started from its folder on a fixed clock."""

    def __init__(self, desktop, folder, at, rate=None, runner=None, as_user=(), command=None,
                 cwd="/tmp", env=None):
        self.desktop, self.folder, self.x = desktop, folder, desktop.x
        self.runner = runner or Runner()
        self.timeout = self.runner.timeout
        self.window = None
        # With a rate the whole clock runs that many times as fast, the
        # monotonic clock and timer waits included; without one the monotonic
        # clock stays true, so timers keep real time.
        clock = [f"FAKETIME=@{DAY} {at}" + (f" x{rate}" if rate else "")]
        if not rate:
            clock.append("FAKETIME_DONT_FAKE_MONOTONIC=1")
        argv = command or [*self.runner.prefix, str(folder.exe)]
        # The fake clock is set last, for the program alone: a runner that
        # changes user must not start libfaketime's shared state as root.
        full = [*as_user, "env", *clock, f"LD_PRELOAD={LIBFAKETIME}", "QT_QPA_PLATFORM=xcb", *argv]
        self.log = Path(f"{folder.path}.log")
        environment = {**desktop.env, **self.runner.env, **(env or {})}
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(full, cwd=cwd, env=environment, stdout=log,
                                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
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

    def wait_framed(self):
        """The countdown window, once the window manager has taken it."""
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

    def click_go(self):
        self.desktop.click(self.window, GO_BUTTON)

    def press_go_until(self, what, condition, attempts=5):
        """Clicks "Go!" until condition holds: a busy Wine may drop the first
        click that reaches a window it has only just mapped."""
        for _ in range(attempts):
            self.desktop.run("xdotool", "mousemove", "--sync", "--window", str(self.window),
                             str(GO_BUTTON[0]), str(GO_BUTTON[1]), "click", "1",
                             check=False, timeout=5)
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
        self.desktop.click(self.window, THRESHOLD_BOX)
        self.desktop.key(*["Down"] * (index + 1))

    def close(self):
        self.desktop.close(self.window)

    def move(self, left, top):
        self.desktop.move(self.window, left, top)

    def signal(self, number):
        if self.running():
            os.kill(self.pid, number)

    def end(self):
        """Ends it, if it still runs, by its PID."""
        end_process(self.process)


def screenshot_name(nodeid):
    """test_input.py::test_row[openbox-nul] -> input/row-openbox-nul"""
    module, _, case = nodeid.partition("::")
    group = Path(module).stem.removeprefix("test_")
    case = case.removeprefix("test_").replace("[", "-").rstrip("]")
    return group, re.sub(r"[^\w.-]", "_", case)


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


def crop_zoomed(source, target, box, scale=4):
    """A part of a screenshot, left, top, width, height, enlarged to read the
    text in it."""
    left, top, width, height = box
    subprocess.run(["convert", str(source), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                    "-scale", f"{scale * 100}%", str(target)], check=True, timeout=30)
    return target

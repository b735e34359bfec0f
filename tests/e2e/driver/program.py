"""The countdown under test: its folder, its fake clock, how it is run
(directly, under Wine, under strace), and what it shows."""

import math
import os
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from datetime import datetime, timedelta
from pathlib import Path

import pytest

from . import values
from .processes import TIMEOUT, alive, end_pid, end_process, processes_running, soft_wait, wait_for
from .values import DAY, PROGRAM_NAME, scaled


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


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

    def move_into(self, name):
        """Moves the program into a new folder of that name inside this one,
        which is its folder from then on."""
        inner = self.path / name
        inner.mkdir()
        self.exe = Path(shutil.move(self.exe, inner / self.exe.name))
        self.outer = getattr(self, "outer", None) or self.path
        self.path = inner

    def remove(self):
        if getattr(self, "outer", None):
            self.path = self.outer
        # Rows that run the program as another user may leave files root owns
        # but may not read: make the tree removable first.
        for folder, _, _ in os.walk(self.path):
            os.chmod(folder, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)
        for sibling in self.path.parent.glob(self.path.name + ".*"):
            shutil.rmtree(sibling, ignore_errors=True) if sibling.is_dir() else sibling.unlink()


class PackageUserFolder(ProgramFolder):
    """The folder of the user's own that the package's command makes and
    runs the program from: named here, made by the command."""

    def __init__(self, path):  # pylint: disable=super-init-not-called
        self.path = Path(path)
        self.exe = self.path / "dorvin"


class SwitchedClock:
    """A fake clock read from a file by every process that has libfaketime
    loaded: at the normal rate from `at` on DAY, until speed_up() makes it run
    `rate` times as fast from where it then stands. The file is read afresh
    each second, so a process may run on at the old rate for up to a second
    before it follows."""

    FORMAT = "%Y-%m-%d %H:%M:%S"

    def __init__(self, path, at, wall_only=False):
        self.path = Path(path)
        self.at = datetime.strptime(f"{DAY} {at}", self.FORMAT)
        self.started = None
        self.wall_only = wall_only
        self._write(self.at, None)

    def env(self):
        # Without DONT_RESET each reading of an "@" time starts the clock
        # there again, once a second.
        env = {"FAKETIME_TIMESTAMP_FILE": str(self.path), "FAKETIME_CACHE_DURATION": "0",
               "FAKETIME_DONT_RESET": "1"}
        if self.wall_only:
            # The monotonic clock, and with it every timer, keeps real time.
            env.update(FAKETIME_DONT_FAKE_MONOTONIC="1")
        return env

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

    def jump(self, seconds):
        """Sets the wall clock that far ahead, as a wake from sleep or the
        user setting the time does; the monotonic clock of a wall_only
        clock runs on as it was."""
        assert self.wall_only, "a jump on a clock that drives the timers fires them too"
        self.at += timedelta(seconds=seconds)
        self._write(self.at, None)
        # A reader reads the file again at its first reading of the time in
        # a new second of the real clock: two seconds on, every reader has
        # the jump, whatever it asks next.
        written = time.time()
        wait_for("the clock's readers to take in the jump",
                 lambda: time.time() >= math.floor(written) + 2, timeout=3)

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
            # A time of day on DAY, or a date and time of the case's own.
            when = at if " " in at else f"{DAY} {at}"
            fake = [f"FAKETIME=@{when}" + (f" x{rate}" if rate else "")]
            if not rate:
                fake.append("FAKETIME_DONT_FAKE_MONOTONIC=1")
        argv = command or [*self.runner.prefix, str(folder.exe)]
        # The fake clock is set last, for the program alone: a runner that
        # changes user must not start libfaketime's shared state as root.
        full = [*as_user, "env", *fake, f"LD_PRELOAD={LIBFAKETIME}", "QT_QPA_PLATFORM=xcb", *argv]
        # A log of its own for each run in the folder, kept to the case's end.
        self.log = Path(f"{folder.path}.log")
        runs = 1
        while self.log.exists():
            runs += 1
            self.log = Path(f"{folder.path}.{runs}.log")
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

    def wait_geometry(self, expected, what="the outer geometry"):
        """Waits for the window to be at expected (left, top, width, height),
        and checks that the window manager drew nothing around it: the window
        draws its own title strip."""
        self.wait(what, lambda: self.outer_geometry() == expected, saw=self.outer_geometry)
        assert self.frame_geometry() == expected, f"a frame around the window: {self.frame_geometry()}"
        assert self.x.frame_extents(self.window) == (0, 0, 0, 0), "the window manager added a frame"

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
        self.desktop.click(self.window, self.at(values.GO_BUTTON))

    def press_go_until(self, what, condition, attempts=5):
        """Clicks "Go!" until condition holds: a busy Wine may drop the first
        click that reaches a window it has only just mapped."""
        x, y = self.at(values.GO_BUTTON)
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
        self.desktop.click(self.window, self.at(values.THRESHOLD_BOX))
        self.desktop.key(*["Down"] * (index + 1))

    def edit_threshold(self, text=""):
        """Clicks into the threshold box's edit field and types text over
        what it shows."""
        self.desktop.activate(self.window)
        self.desktop.click(self.window, self.at(values.THRESHOLD_BOX))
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
        self.desktop.click(self.window, self.at(values.CLOSE_BOX))

    def drag_strip(self, by):
        """Drags the title strip by `by`; the window follows the pointer."""
        left, top = self.x.geometry(self.window)[:2]
        target = (left + by[0], top + by[1])
        self.desktop.drag(self.window, self.at(values.STRIP_GRIP), by,
                          f"the window to move to {target}",
                          lambda: (self.x.geometry(self.window) or ())[:2] == target,
                          saw=self.outer_geometry)

    def drag_lower_edge(self, by, height):
        """Drags the lower edge down by `by` pixels, until the window is `height` high."""
        width, now = self.x.geometry(self.window)[2:]
        grip = (width // 2, now - self.at(values.EDGE_GRIP))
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

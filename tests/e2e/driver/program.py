"""The countdown under test: how it is run (directly, under Wine, under
strace), on a fake clock, and what it shows."""

import os
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from . import values
from .clock import LIBFAKETIME
from .processes import TIMEOUT, end_process, retry, wait_for
from .values import DAY, scaled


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
        environment = {**desktop.env, **self.runner.env, **(env or {})}
        self._start = (full, cwd, environment, stdin, clock)
        self._started_again = False
        self._launch()
        desktop.programs.append(self)

    def _launch(self):
        full, cwd, environment, stdin, clock = self._start
        # A log of its own for each run in the folder, kept to the case's end.
        self.log = Path(f"{self.folder.path}.log")
        runs = 1
        while self.log.exists():
            runs += 1
            self.log = Path(f"{self.folder.path}.{runs}.log")
        with open(self.log, "wb") as log:
            if clock:
                clock.start()
            self.process = subprocess.Popen(full, cwd=cwd, env=environment, stdout=log,
                                            stderr=subprocess.STDOUT, stdin=stdin)
        self.pid = self.process.pid
        # The process whose windows to look for (the traced one, under strace).
        self.window_pid = self.pid

    # Now and then, on a busy machine, Wine's loader gives up before the
    # program runs at all, its address space taken where Wine maps the
    # system's shared page.
    WINE_START_FAILURE = "failed to map the shared user data"

    def _start_again_if_wine_failed(self):
        """Starts the program once more where Wine's loader failed it, and
        says so: nothing of the program ran, so the case goes on with the
        new start. Its log is kept aside, out of the trace checks."""
        if self._started_again or self.process.poll() is None or self.process.returncode == 0:
            return
        said = self.log.read_text(errors="replace") if self.log.exists() else ""
        if self.WINE_START_FAILURE not in said:
            return
        self._started_again = True
        aside = self.log.with_name(self.log.name + ".failed-start")
        self.log.rename(aside)
        print(f"Wine did not start the program (exit status {self.process.returncode}, "
              f"\"{self.WINE_START_FAILURE}\"; its log is {aside}): started again")
        self._launch()

    # -- waits --------------------------------------------------------------

    def wait(self, what, condition, timeout=None, saw=None):
        def checked():
            self._start_again_if_wine_failed()
            return condition()
        return wait_for(what, checked, self.timeout if timeout is None else timeout, saw)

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

    def wait_mapped(self, what="the window to come back", timeout=None):
        self.wait(what, self.mapped, timeout, saw=self.state)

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
        go = self.at(values.GO_BUTTON)
        if not retry(what, lambda: self.desktop.move_and_click(self.window, go), condition, attempts, 4):
            self.wait(what, condition, saw=self.state)

    def close_until_ended(self, attempts=3, each=15):
        """Closes it through the window manager until it ends: a busy Wine
        may drop the keys like the clicks."""
        if retry("the program to end", self.close, lambda: not self.running(), attempts, each):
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

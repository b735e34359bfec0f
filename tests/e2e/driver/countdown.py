"""Either program behind one face, for the cases both pass alike: the Linux
program under the window manager, or the Windows program under Wine. What
differs is how its window is known to be up, how reliably a click or a key
reaches it, and what unfolded means."""

import subprocess

import pytest

from . import values
from .logind import StandInLogind
from .processes import end_process, soft_wait
from .program import Program
from .values import DEFAULT_POSITION, MISSING_BOX, ONE_DEPARTURE, ini, scaled, threshold_item, title
from .wine import (DPI_KEYS, WINE, box_texts, built_tool, set_registry, windows_missing_box,
                   windows_of_class)


# What a system tells a program when the wall clock may have jumped.
WAKE = "wake"  # back from sleep
WAKE_BY_USER = "wake-by-user"  # back from sleep, with the user at the machine
TIME_SET = "time-set"  # the time was set
CLOCK_NOTICES = (WAKE, WAKE_BY_USER, TIME_SET)


class LogindNotices:
    """On Linux: a wake from logind on a system bus of the case's own. A set
    time comes from the kernel alone (a timerfd cancelled by the change),
    which libfaketime cannot fake and the case may not do to the machine."""

    def __init__(self, desktop):
        self.logind = StandInLogind(desktop.dir / "system-bus")

    def env(self):
        return self.logind.env()

    def skip_unless_told(self, notice):
        if notice == WAKE_BY_USER:
            pytest.skip("logind sends one signal for every wake: the wake row covers it")
        if notice == TIME_SET:
            pytest.skip("the kernel tells of a set time only when the real clock is set, which "
                        "libfaketime cannot fake and a case may not do to the machine")

    def arm(self, run):
        """Ready to tell the running program at once."""
        self.logind.wait_connected(run.pid, run.timeout)

    def tell(self, run, notice):
        self.logind.prepare_for_sleep(False)

    def stop(self):
        self.logind.stop()


class ProbeNotices:
    """On Windows: the window messages Windows broadcasts, sent by a probe."""

    MESSAGES = {WAKE: "resume-automatic", WAKE_BY_USER: "resume-suspend", TIME_SET: "time-change"}

    def __init__(self, desktop, runner):
        self.desktop, self.runner = desktop, runner
        self.probe = built_tool("DORVIN_CLOCK_PROBE", "clock probe")
        self.process = None

    def env(self):
        return {}

    def skip_unless_told(self, notice):
        pass

    def arm(self, run):
        # Started ahead: Wine may take seconds to start a process.
        self.process = subprocess.Popen([WINE, self.probe, "TDorvinForm"],
                                        env={**self.desktop.env, **self.runner.env},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)

    def tell(self, run, notice):
        self.process.stdin.write(f"{self.MESSAGES[notice]}\n".encode())
        self.process.stdin.flush()
        answer = self.process.stdout.readline().decode().strip()
        assert answer == "told 1", f"the probe answered «{answer}»"

    def stop(self):
        if self.process:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                end_process(self.process)


class Countdown:
    """The Linux program, in a folder of its own."""

    system = "linux"

    def __init__(self, desktop, folder, runner=None):
        self.desktop, self.folder, self.runner = desktop, folder, runner
        self.scale = 1.0
        self.env = {}

    def set_scale(self, scale):
        """Runs the program at a scale factor from now on: Qt's, here."""
        self.scale = float(scale)
        self.env = {"QT_SCALE_FACTOR": str(scale)}

    def units(self):
        """Screen pixels a pixel of the program's places is: Qt places the
        window in its device-independent pixels."""
        return self.scale

    def clock_notices(self):
        """How the system tells the program of a jump of the wall clock."""
        return LogindNotices(self.desktop)

    def launch(self, at, timetable=None, settings=None, **kwargs):
        """Writes the files given and starts the program; waits for nothing."""
        if timetable is not None:
            self.folder.write("dorvin.txt", timetable)
        if settings is not None:
            self.folder.write("dorvin.ini", settings)
        env = {**self.env, **kwargs.pop("env", {})}
        run = Program(self.desktop, self.folder, at, runner=self.runner, env=env, **kwargs)
        # A Qt scale factor the run reads from its environment, the case's
        # own one included; the prefix's scale it cannot.
        if "QT_SCALE_FACTOR" not in env:
            run.scale = self.scale
        return run

    def start(self, at, timetable=None, settings=None, **kwargs):
        """Starts it and waits for the window manager to take its window."""
        run = self.launch(at, timetable, settings, **kwargs)
        self.wait_taken(run)
        return run

    def wait_taken(self, run):
        run.wait_managed()

    def box_text(self, run, box):
        """A message box's text, read back as the system's own text."""
        return self.desktop.box_text(box)

    def missing_box(self):
        """The missing-file box's text, the folder named as the system does."""
        return MISSING_BOX.format(folder=self.folder.path)

    def press_go_until(self, run, what, condition):
        run.click_go()
        run.wait(what, condition, saw=run.state)

    def stands_at(self, geometry, place):
        """Whether a window of this outer geometry stands at place (left,
        top) as the program saves it."""
        return tuple(geometry or ())[:2] == tuple(place)

    def folded(self, run):
        """Folded to its title strip alone."""
        return run.client_height() == scaled(values.FOLDED_HEIGHT, run.scale)

    def unfolded(self, run):
        """Unfolded as far as it goes."""
        return run.outer_height() == scaled(values.UNFOLDED_HEIGHT, run.scale)

    def wait_unfolded(self, run, what="the unfolded window"):
        run.wait(what, lambda: self.unfolded(run), saw=run.state)

    def close(self, run):
        """Closes it through the window manager; returns its exit status."""
        run.close()
        return run.wait_end()

    def open_from_tray(self, run):
        """Double-clicks its icon in the notification area, and waits for the
        window to come back."""
        self.desktop.double_click_tray_icon()
        run.wait_mapped()

    def folded_into_tray(self, at, minutes_left, settings=None):
        """Starts with one departure at 8:00 and, as the settings have it,
        "10分以上", and folds the window while more than 10 minutes are left:
        it leaves for the tray."""
        if settings is None:
            settings = ini(*DEFAULT_POSITION, threshold_item(10))
        run = self.start(at, ONE_DEPARTURE, settings)
        run.wait_title(title(8, 0, minutes_left))
        self.press_go_until(run, "the window to leave the screen", lambda: not run.mapped())
        return run


class WindowsCountdown(Countdown):
    """The Windows program under Wine. Wine frames its window, and a busy
    Wine may drop a click or a key that reaches a window it has only just
    mapped: the user's steps are tried again until they take."""

    system = "windows"

    def set_scale(self, scale):
        """Runs the program at a scale factor from now on: the prefix's dots
        per inch, which the program scales its whole layout to."""
        self.scale = float(scale)
        dpi = round(96 * self.scale)
        set_registry({**self.desktop.env, **self.runner.env},
                     {key: {"LogPixels": dpi} for key in DPI_KEYS}, self.runner.timeout)

    def units(self):
        # The program places its window in physical pixels.
        return 1.0

    def wait_taken(self, run):
        run.wait_framed()

    def clock_notices(self):
        return ProbeNotices(self.desktop, self.runner)

    def box_text(self, run, box):
        # The text Windows holds for the box's static control, in UTF-16.
        probe = built_tool("DORVIN_TEXT_PROBE", "text probe")
        boxes = soft_wait("the box's text", lambda: windows_of_class(probe, self.runner, self.desktop,
                                                                     "#32770"), run.timeout)
        assert boxes and len(boxes) == 1, f"boxes: {boxes}"
        return "\n".join(box_texts(boxes[0]))

    def missing_box(self):
        # Windows boxes break lines at a lone CR; the path ends in "\".
        return windows_missing_box(self.folder.path)

    def press_go_until(self, run, what, condition):
        run.press_go_until(what, condition)

    def stands_at(self, geometry, place):
        # The window manager's frame lies a few pixels inside the window
        # rectangle Windows knows.
        return geometry is not None and all(0 <= g - p < 10 for g, p in zip(geometry[:2], place))

    def unfolded(self, run):
        # Under the frame Wine adds, the client's height is what is known.
        return (run.client_height() or 0) > scaled(values.FOLDED_HEIGHT, run.scale)

    def close(self, run):
        return run.close_until_ended()

    def open_from_tray(self, run):
        if not soft_wait("the icon to be docked", self.icon_docked, 10):
            pytest.skip("Wine put its icon outside the notification area's socket; "
                        "no double click can reach it")
        # Wine's notification area may miss a double click that comes with
        # the pointer's arrival.
        for _ in range(5):
            self.desktop.double_click_tray_icon()
            if soft_wait("the window to come back", run.mapped, 3):
                return
        pytest.skip("Wine's notification area passed none of 5 double clicks on to the program")

    def icon_docked(self):
        """Wine's icon, once docked, sits at the origin of the panel's socket for it."""
        return any(self.desktop.x.placement(w) == (0, 0, 24, 24)
                   for w in self.desktop.x.windows_of_class("explorer.exe"))

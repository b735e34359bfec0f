"""Either program behind one face, for the cases both pass alike: the Linux
program under the window manager, or the Windows program under Wine. What
differs is how its window is known to be up, how reliably a click or a key
reaches it, and what unfolded means."""

import os
import signal
import subprocess
import time
import warnings
from pathlib import Path

import pytest

from . import values
from .logind import StandInLogind
from .framed import METRICS
from .processes import alive, end_process, processes_running, record_locks, retry, soft_wait
from .clock import SwitchedClock
from .program import Program
from .reports import readme_picture
from .values import (JAPANESE, MISSING_BOX, ONE_DEPARTURE, UNANSWERED_LINES, ini,
                     scaled,
                     threshold_item, title)
from .wine import (DPI_KEYS, WINE, box_texts, built_tool, end_wineserver, loaded_libraries,
                   set_registry, windows_missing_box, windows_of_class, windows_path, wine_case)


class LeftOut(UserWarning):
    """A check of a shared case that one program cannot be asked, with the
    reason and the case that asks it instead; the rest of the case runs."""


def left_out(system, check, reason, covered_by):
    warnings.warn(LeftOut(f"{check}: left out for the {system} program, {reason}; "
                          f"covered by {covered_by}"), stacklevel=3)


def processes_under_wine(exe):
    """The PIDs Wine runs this program file in: Wine gives each process its
    program's path as its first argument."""
    path, found = str(exe), []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                argv0 = (entry / "cmdline").read_bytes().split(b"\0", 1)[0]
            except OSError:
                continue
            if os.fsdecode(argv0) == path and alive(int(entry.name)):
                found.append(int(entry.name))
    return found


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
    """A program behind the face the shared cases use: what both programs
    do alike is here, what each does its own way is its subclass's. Every
    case of test_countdown.py runs on each program of PROGRAMS, in the rows
    the program's rows() gives."""

    system = None  # the first word of its rows' names
    # How CTest runs the program's rows, and the options they need.
    MARKS = ()
    # How CTest runs the rows of a case that double-clicks the icon in the
    # notification area, over MARKS.
    DOUBLE_CLICK_MARKS = ()
    # What the program loads at its first fold into the notification area
    # and not before.
    TRAY_LIBRARIES = ()
    # The name the save's temporary file had before each save took a fresh
    # one: where another user may have planted something.
    OLD_TEMPORARY = None
    # How many later starts a case makes against a first copy that does not
    # answer, and how soon each must show its box (None: not timed).
    LATER_STARTS = 3
    UNANSWERED_WITHIN = None
    # Whether a first copy, let go on, still comes forward for the later
    # starts it did not answer in time.
    ANSWERS_LATE = False

    @classmethod
    def rows(cls, managers, metrics):
        """The (window manager, system metrics) rows of a case that runs
        under these window managers (the first of them alone where the
        manager makes no difference) and names these metrics (or none)."""
        raise NotImplementedError

    @classmethod
    def made(cls, request, desktop, metrics):
        """The program in a folder of the case's own, on desktop."""
        raise NotImplementedError

    @staticmethod
    def runs_in(locale_name):
        """Whether the program's cases run in this locale."""
        raise NotImplementedError

    def __init__(self, desktop, folder, runner=None):
        self.desktop, self.folder, self.runner = desktop, folder, runner
        self.scale = 1.0
        self.env = {}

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

    def folded(self, run):
        """Folded to its title strip alone."""
        return run.client_height() == scaled(values.FOLDED_HEIGHT, run.scale)

    def wait_unfolded(self, run, what="the unfolded window"):
        run.wait(what, lambda: self.unfolded(run), saw=run.state)

    def folded_into_tray(self, at, minutes_left, settings=None):
        """Starts with one departure at 8:00 and, as the settings have it,
        "10分以上", and folds the window while more than 10 minutes are left:
        it leaves for the tray."""
        if settings is None:
            settings = ini(*values.DEFAULT_POSITION, threshold_item(10))
        run = self.start(at, ONE_DEPARTURE, settings)
        run.wait_title(title(8, 0, minutes_left))
        self.press_go_until(run, "the window to leave the screen", lambda: not run.mapped())
        return run

    def set_scale(self, scale):
        """Runs the program at a scale factor from now on."""
        raise NotImplementedError

    def units(self):
        """Screen pixels a pixel of the program's places is."""
        raise NotImplementedError

    def loaded(self, run, library):
        """Whether the running program has loaded the library, by file name."""
        raise NotImplementedError

    def clock_notices(self):
        """How the system tells the program of a jump of the wall clock."""
        raise NotImplementedError

    def wait_taken(self, run):
        """Waits until the desktop has taken the program's window."""
        raise NotImplementedError

    def expect_managed(self, run, geometry):
        """The window manager holds the window at this geometry, with the
        program's own icon in each of its sizes."""
        raise NotImplementedError

    def expect_unfolded_by_the_edge(self, run, folded_shot):
        """The folded window at its folded geometry; its lower edge, dragged
        down, unfolds it again as far as it goes."""
        raise NotImplementedError

    def expect_own_tray_icon(self, run):
        """The icon in the notification area is the program's, and drawn."""
        raise NotImplementedError

    def mark_if_shown_with_the_keyboard(self, request):
        """Marks the case as failing where the system cannot show a window
        without giving it the keyboard."""
        raise NotImplementedError

    def expect_only_copy(self, run):
        """The run is the only process of the program file."""
        raise NotImplementedError

    def box_text(self, run, box):
        """A message box's text, read back as the system's own text."""
        raise NotImplementedError

    def missing_box(self):
        """The missing-file box's text, the folder named as the system does."""
        raise NotImplementedError

    def press_go_until(self, run, what, condition):
        """Presses "Go!" until condition holds."""
        raise NotImplementedError

    def stands_at(self, geometry, place):
        """Whether a window of this outer geometry stands at place (left,
        top) as the program saves it."""
        raise NotImplementedError

    def unfolded(self, run):
        """Unfolded as far as it goes."""
        raise NotImplementedError

    def close(self, run):
        """Closes it as the user would; returns its exit status."""
        raise NotImplementedError

    def open_from_tray(self, run):
        """Double-clicks its icon in the notification area, and waits for the
        window to come back."""
        raise NotImplementedError

    def start_soak(self, rate):
        """Starts the program, with no files written, at midnight of a day
        that is to run `rate` times as fast, and waits for its window. Gives
        the run and a function that, called once the window is in the
        notification area, has the rest of the day run fast and gives the
        real seconds left until it ends."""
        raise NotImplementedError

    def end_session(self, run):
        """Ends the program from outside, as the end of the user's session
        does, in the notification area too; gives its exit status, or None
        where that is left out."""
        raise NotImplementedError

    def ready_to_stop(self, run):
        """Waits until the running copy may be stopped without holding up
        anything but itself."""

    def unanswered_box(self):
        """The box of a later start while the first copy does not answer,
        the folder named as the system does."""
        raise NotImplementedError


class QtCountdown(Countdown):
    """The Linux program, in a folder of its own."""

    system = "linux"
    MARKS = (pytest.mark.ctest(label="window"), pytest.mark.needs("program"))
    OLD_TEMPORARY = "dorvin.ini.new"
    LATER_STARTS = 10
    UNANSWERED_WITHIN = 2.0
    # The later starts' requests wait in the claim's queue for it.
    ANSWERS_LATE = True

    @classmethod
    def rows(cls, managers, metrics):
        return [(wm, None) for wm in managers]

    @classmethod
    def made(cls, request, desktop, metrics):
        return cls(desktop, request.getfixturevalue("folder"))

    def set_scale(self, scale):
        """Runs the program at a scale factor from now on: Qt's, here."""
        self.scale = float(scale)
        self.env = {"QT_SCALE_FACTOR": str(scale)}

    def units(self):
        """Screen pixels a pixel of the program's places is: Qt places the
        window in its device-independent pixels."""
        return self.scale

    @staticmethod
    def runs_in(locale_name):
        """Whether the program's cases run in this locale: the Linux one runs in each."""
        return True

    def loaded(self, run, library):
        """Whether the running program has loaded the library, by file name."""
        raise NotImplementedError("the Linux program loads no library late")

    def clock_notices(self):
        """How the system tells the program of a jump of the wall clock."""
        return LogindNotices(self.desktop)

    def wait_taken(self, run):
        run.wait_managed()

    def expect_managed(self, run, geometry):
        """The window manager holds the window at this geometry, with the
        program's own icon in each of its sizes."""
        run.wait_geometry(geometry)
        assert sorted(self.desktop.x.icon_sizes(run.window)) == [(32, 32), (64, 64), (128, 128)]

    def expect_unfolded_by_the_edge(self, run, folded_shot):
        """The folded window at its folded geometry; its lower edge, dragged
        down, unfolds it again as far as it goes. Under openbox the two are
        the README's pictures."""
        desktop = self.desktop
        folded = (*values.DEFAULT_POSITION, values.OUTER_WIDTH, values.FOLDED_HEIGHT)
        run.wait_geometry(folded, "the folded geometry")
        if desktop.wm_name == "openbox":
            readme_picture(desktop, folded_shot, "linux-folded", folded)
        run.drag_lower_edge(values.UNFOLDED_HEIGHT - values.FOLDED_HEIGHT + 10, values.UNFOLDED_HEIGHT)
        unfolded = (*values.DEFAULT_POSITION, values.OUTER_WIDTH, values.UNFOLDED_HEIGHT)
        run.wait_geometry(unfolded, "the unfolded geometry")
        run.wait("the window to be drawn", lambda: desktop.shows_picture(run.window))
        shot = desktop.screenshot("unfolded")
        if desktop.wm_name == "openbox":
            readme_picture(desktop, shot, "linux-unfolded", unfolded)

    def expect_own_tray_icon(self, run):
        """The icon in the notification area is the program's, and drawn."""
        icon = run.wait("the program's icon", run.tray_icon, saw=self.desktop.tray_icons)
        run.wait("the icon to be drawn", lambda: self.desktop.shows_picture(icon))

    def mark_if_shown_with_the_keyboard(self, request):
        """Marks the case as failing where the system cannot show a window
        without giving it the keyboard: the Linux program can."""

    def expect_only_copy(self, run):
        """The run is the only process of the program file."""
        assert processes_running(self.folder.exe) == [run.pid]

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

    def unfolded(self, run):
        """Unfolded as far as it goes."""
        return run.outer_height() == scaled(values.UNFOLDED_HEIGHT, run.scale)

    def close(self, run):
        """Closes it through the window manager; returns its exit status."""
        run.close()
        return run.wait_end()

    def open_from_tray(self, run):
        """Double-clicks its icon in the notification area, and waits for the
        window to come back."""
        self.desktop.double_click_tray_icon()
        run.wait_mapped()

    def start_soak(self, rate):
        # The whole clock runs fast from the start, timers included.
        run = self.launch("00:00:00", rate=rate)
        started = time.monotonic()
        run.wait_window()
        return run, lambda: 86400 / rate - (time.monotonic() - started)

    def end_session(self, run):
        run.signal(signal.SIGTERM)
        return run.wait_end()

    def ready_to_stop(self, run):
        # Stopped while the font library rewrites a stale cache under its
        # lock, it would hold up every program that loads fonts: stopped once
        # drawn, and between such locks.
        run.wait("the window to be drawn", lambda: self.desktop.shows_picture(run.window))
        run.wait("the first copy to hold no record lock", lambda: not record_locks(run.pid),
                 saw=lambda: record_locks(run.pid))

    def unanswered_box(self):
        return "\n".join(UNANSWERED_LINES) + f"\n{self.folder.path}/"


class WindowsCountdown(Countdown):
    """The Windows program under Wine. Wine frames its window, and a busy
    Wine may drop a click or a key that reaches a window it has only just
    mapped: the user's steps are tried again until they take."""

    system = "windows"
    TRAY_LIBRARIES = ("shell32.dll",)
    OLD_TEMPORARY = "dorvin.in~"
    # A later start's message is given up at its time limit: the first copy
    # never sees it.
    ANSWERS_LATE = False

    MARKS = (wine_case(), pytest.mark.needs("windows_exe"))
    # Wine's notification area drops double clicks while the machine is
    # busy with other desktops: such a case gets the machine to itself.
    DOUBLE_CLICK_MARKS = (pytest.mark.ctest(serial=True),)

    @classmethod
    def rows(cls, managers, metrics):
        # Under the first window manager alone, once with each system
        # metrics the case names.
        return [(managers[0], name) for name in metrics or [None]]

    @classmethod
    def made(cls, request, desktop, metrics):
        folder, runner = request.getfixturevalue("wine")
        return cls(desktop, folder, runner, metrics)

    def __init__(self, desktop, folder, runner, metrics=None):
        """With metrics, the prefix has those system metrics (framed.METRICS)
        instead of Wine's own."""
        super().__init__(desktop, folder, runner)
        if METRICS.get(metrics):
            set_registry({**desktop.env, **runner.env}, METRICS[metrics], runner.timeout)

    @staticmethod
    def runs_in(locale_name):
        # Wine's Japanese locale alone; other code pages are test_wine_codepages.py's.
        return locale_name == JAPANESE

    def loaded(self, run, library):
        libraries = loaded_libraries(run.log.read_text(errors="replace"))
        assert libraries, f"{run.log}: no process of the program in Wine's traces to tell its DLLs by"
        return library.lower() in libraries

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

    def expect_managed(self, run, geometry):
        left_out(self.system, "the managed geometry and the window's icons",
                 "as Wine frames the window and names its icons itself",
                 "test_wine_frames.py::test_frame (the rectangle, from inside) and "
                 "test_wine.py::test_icon_resource (the icon resource)")

    def expect_unfolded_by_the_edge(self, run, folded_shot):
        left_out(self.system, "the folded geometry and the drag of the lower edge",
                 "as Wine's X window is not the program's rectangle",
                 "test_wine_frames.py::test_pointer (from inside, in Wine's own desktop)")

    def expect_own_tray_icon(self, run):
        left_out(self.system, "the icon as the program's own in the notification area",
                 "as Wine's icon is a window of its desktop process",
                 "test_wine_frames.py::test_tray_icon (its pixels, image for image)")

    def mark_if_shown_with_the_keyboard(self, request):
        request.applymarker(pytest.mark.xfail(
            strict=True, reason="Wine maps every window of a process with the user time of one "
            "window it shares among them, never 0, so openbox focuses a window shown with "
            "SW_SHOWNOACTIVATE; on Windows that call leaves the keyboard where it is"))

    def expect_only_copy(self, run):
        # Under Wine a copy's process runs Wine's loader, named after the
        # program file.
        assert processes_under_wine(self.folder.exe) == [run.pid]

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
        # the pointer's arrival; a busy Wine may take seconds to show the
        # window for one it passed on.
        if not retry("the window to come back", self.desktop.double_click_tray_icon, run.mapped, 5, 10):
            pytest.skip("Wine's notification area passed none of 5 double clicks on to the program")

    def start_soak(self, rate):
        # Wine times its own start-up waits (services answering, the desktop's
        # explorer coming up) on the wineserver's clock, and on a clock
        # hundreds of times as fast they all run out at once: Wine never shows
        # a window. The program's timer is the wineserver's too, so the whole
        # of Wine must run fast for its ticks to. All of Wine's processes read
        # one clock from a file: it runs at the normal rate until the window
        # is up and in the notification area, then fast from where it stands.
        # The prefix's server, started before the case, runs on the true
        # clock: the program must start its own, which reads the clock file
        # like the program.
        end_wineserver({**self.desktop.env, **self.runner.env})
        clock = SwitchedClock(self.desktop.dir / "clock", "00:00:00")
        # File times stay true: on shifted ones Wine takes the prefix for out
        # of date and updates it before the program starts.
        run = self.launch(None, clock=clock, env={"NO_FAKE_STAT": "1"})
        run.wait_framed()
        # Wine runs the program in the process it was started as: its memory
        # is that process's.
        assert Path(f"/proc/{run.pid}/cmdline").read_bytes().split(b"\0")[0].endswith(b"dorvin.exe")

        def fast():
            clock.speed_up(rate)
            return (86400 - (time.time() - clock.started)) / rate
        return run, fast

    def unanswered_box(self):
        # Windows boxes break lines at a lone CR; the path ends in "\".
        return "\r".join(UNANSWERED_LINES) + "\r" + windows_path(self.folder.path) + "\\"

    def end_session(self, run):
        left_out(self.system, "the end of the session after the day",
                 "as Wine's session cannot be ended from outside here, and the window is in the "
                 "notification area, where no close reaches it", "no other case")
        return None

    def icon_docked(self):
        """Wine's icon, once docked, sits at the origin of the panel's socket for it."""
        return any(self.desktop.x.placement(w) == (0, 0, 24, 24)
                   for w in self.desktop.x.windows_of_class("explorer.exe"))


# Every program the shared cases run on, each in the rows its rows() gives.
PROGRAMS = (QtCountdown, WindowsCountdown)

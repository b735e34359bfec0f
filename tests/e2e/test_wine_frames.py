"""The Windows program's own frames, in Wine's virtual desktop: there Wine
draws the Win32 frame and title bar itself, from the system metrics in the
prefix's registry, instead of leaving them to the X window manager.

Each window is read twice: from outside, as the X child of the desktop
window that Wine makes for it (frame and title bar included), and from
inside, by a small Win32 probe (tests/wine/FrameProbe.cpp) run in the same
prefix, which finds the window by its class and prints GetWindowRect,
the client area and the system's metrics."""

import os
import subprocess

import pytest

from driver import (CLOSE_BOX, DEFAULT_POSITION, EDGE_GRIP, FOLDED_HEIGHT, NOT_FOUND, ONE_DEPARTURE,
                    OUTER_WIDTH, STRIP_GRIP, TIMETABLE, UNFOLDED_HEIGHT, WIN32_GO_BUTTON, Program,
                    crop_zoomed, ini, readme_picture, scaled, soft_wait, title, wait_for, wine_desktop_child,
                    wine_desktop_window, wine_case, WINE, set_registry)

pytestmark = wine_case(300)

DESKTOP_NAME = "dorvin"
DESKTOP_SIZE = (800, 600)
WINDOW_CLASS = "TDorvinForm"
# Wine's first start of a desktop in a new prefix is slow on a busy machine.
START_TIMEOUT = 120

WINDOW_METRICS_KEY = r"HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics"
DESKTOP_KEY = r"HKEY_CURRENT_USER\Control Panel\Desktop"
FONTS_KEY = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"
# The prefix's registry for each case: Wine's own defaults; the non-client
# metrics of Windows 10 at 96 DPI, in twips as Windows keeps them (-15 a
# pixel: a 22 px caption, which the system makes 23 with its edge, 46 px
# wide caption buttons and a 4 px padded border); and 144 DPI, which the
# window scales its whole layout to.
METRICS = {
    "classic": {},
    "windows10": {WINDOW_METRICS_KEY: {
        "CaptionHeight": "-330", "CaptionWidth": "-690", "BorderWidth": "-15",
        "PaddedBorderWidth": "-60", "SmCaptionHeight": "-330", "SmCaptionWidth": "-330"}},
    "dpi144": {DESKTOP_KEY: {"LogPixels": 144}, FONTS_KEY: {"LogPixels": 144}},
}
# The window's font, in pixels at 96 DPI.
FONT_PIXELS = 12
# The other titles, each with a timetable and a start that shows it.
CAPTIONS = {
    "dash": (b"+5\r\n*7,10\r\n", "07:05:00", "ダッシュすれば..."),
    "not-found": (b"+5\r\n*7,05\r\n", "07:40:00", NOT_FOUND),
}
# How every title of the countdown starts, to tell its window from the
# others in the desktop (the notification area's, say).
COUNTDOWN_TITLES = ("次", "ダッシュ", NOT_FOUND, "計算中")


@pytest.fixture
def probe():
    path = os.environ.get("DORVIN_FRAME_PROBE")
    if not path or not os.path.isfile(path):
        pytest.skip("no frame probe built (DORVIN_FRAME_PROBE)")
    return path


class Framed:
    """The program in a Wine desktop, read from outside and from inside."""

    def __init__(self, desktop, wine, probe, metrics, at, timetable, settings=None):
        folder, runner = wine
        self.desktop, self.probe_path = desktop, probe
        self.env = {**desktop.env, **runner.env}
        if METRICS[metrics]:
            set_registry(self.env, METRICS[metrics], runner.timeout)
        self.scale = METRICS[metrics].get(DESKTOP_KEY, {}).get("LogPixels", 96) / 96
        folder.write("dorvin.txt", timetable)
        if settings is not None:
            folder.write("dorvin.ini", settings)
        width, height = DESKTOP_SIZE
        self.program = Program(desktop, folder, at, runner=runner, command=[
            WINE, "explorer", f"/desktop={DESKTOP_NAME},{width}x{height}", str(folder.exe)])
        self.root = wait_for("the Wine desktop's window",
                             lambda: wine_desktop_window(desktop, DESKTOP_NAME), START_TIMEOUT,
                             saw=self.program.state)

    def box(self, height):
        """The window's rectangle at the default position, this height at
        scale 1, in the prefix's pixels."""
        return (*DEFAULT_POSITION, *scaled((OUTER_WIDTH, height), self.scale))

    def inside(self):
        """What the probe prints, by its first word; {} while no window is shown."""
        done = subprocess.run([WINE, self.probe_path, DESKTOP_NAME, WINDOW_CLASS], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        lines = done.stdout.decode(errors="replace").splitlines()
        if done.returncode != 0:
            return {}
        return {line.split(" ", 1)[0]: line.split(" ", 1)[1] for line in lines if " " in line}

    def window(self):
        return wine_desktop_child(self.desktop, self.root, COUNTDOWN_TITLES)

    def outside(self):
        """left, top, width, height of the window's X child, frame included."""
        window = self.window()
        return self.desktop.x.placement(window) if window else None

    def wait_inside(self, what, condition):
        """Polls the probe until condition(report) holds; gives the report."""
        last = {}

        def check():
            last["report"] = self.inside()
            return (last["report"],) if condition(last["report"]) else None
        return wait_for(what, check, START_TIMEOUT, saw=lambda: last.get("report"))[0]

    def press_go_until(self, what, condition, attempts=5):
        """Clicks "Go!", in client coordinates, until condition(report) holds."""
        for _ in range(attempts):
            report = self.inside()
            left, top = rect(report)[:2]
            x, y = (int(v) for v in report["client"].split()[:2])
            go_x, go_y = scaled(WIN32_GO_BUTTON, self.scale)
            self.desktop.move_and_click(self.window(), (x - left + go_x, y - top + go_y))
            done = soft_wait(what, lambda: condition(self.inside()), 20)
            if done:
                return
        self.wait_inside(what, condition)

    def at(self, point):
        """A point of the layout, in the window's pixels."""
        return scaled(point, self.scale)

    def drag(self, start, by, what, condition, attempts=3, steps=8):
        """Presses button 1 at start in the window, moves the pointer by `by`
        in steps, as a hand does, and lets go, until condition(report) holds.
        In its own desktop Wine moves and sizes the window itself, and a
        busy Wine may miss a press that comes with the pointer's arrival:
        pressed again while the window has not changed."""
        before = self.inside().get("rect")
        for _ in range(attempts):
            if self.inside().get("rect") != before:
                break
            self.desktop.point_into(self.window(), start)
            x, y = self.desktop.x.pointer()
            self.desktop.run("xdotool", "mousedown", "1")
            try:
                for i in range(1, steps + 1):
                    self.desktop.point_at(x + by[0] * i // steps, y + by[1] * i // steps)
            finally:
                self.desktop.run("xdotool", "mouseup", "1")
            if soft_wait(what, lambda: condition(self.inside()), 20):
                return
        self.wait_inside(what, condition)

    def screenshot(self, step, picture=None):
        """The whole screen, and the window enlarged to read its title; and
        the README's picture of that name, if one is asked for."""
        shot = self.desktop.screenshot(step)
        left, top = self.desktop.x.origin(self.root)
        box = self.outside() or self.box(UNFOLDED_HEIGHT)
        crop_zoomed(shot, shot.with_name(f"{shot.stem}-zoomed.png"),
                    (left + box[0] - 4, top + box[1] - 4, box[2] + 8, box[3] + 8))
        if picture:
            readme_picture(self.desktop, shot, picture, (left + box[0], top + box[1], box[2], box[3]))
        return shot


def rect(report):
    """GetWindowRect as left, top, width, height."""
    left, top, right, bottom = (int(v) for v in report["rect"].split())
    return left, top, right - left, bottom - top


def client_height(report):
    return int(report["client"].split()[3]) if "client" in report else None


@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_frame(desktop, wine, probe, metrics):
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", TIMETABLE)
    report = framed.wait_inside("the window titled «次8:00(あと15分)»",
                                lambda r: r.get("title") == title(8, 0, 15))
    unfolded = framed.box(UNFOLDED_HEIGHT)
    assert rect(report) == unfolded, f"GetWindowRect {report}"
    assert framed.outside() == unfolded, f"outside {framed.outside()}"
    # Printed for the record: what the caption is drawn with, and how wide
    # the title is in it.
    print(f"{metrics} unfolded: {report}")
    # The README shows the window with Windows 10-like metrics.
    for_readme = metrics == "windows10"
    framed.screenshot("unfolded", "windows-unfolded" if for_readme else None)
    # The program's face is a proportional one, as on Windows: a fixed-width
    # stand-in lays the labels out wider than their boxes.
    _, _, narrow, _, wide = report["programfont"].rsplit(" ", 4)
    assert int(narrow) < int(wide), f"a fixed-width face for the program's font: {report}"

    # The threshold list's rows hold the window's font at its scale.
    assert int(report.get("itemheight", 0)) >= scaled(FONT_PIXELS, framed.scale), \
        f"threshold list rows: {report}"

    # No non-client area whatever the metrics: the window is its strip.
    assert client_height(report) == unfolded[3], f"a non-client area: {report}"
    folded = framed.box(FOLDED_HEIGHT)
    framed.press_go_until("the window to fold to its strip",
                          lambda r: "rect" in r and rect(r)[3] == folded[3])
    report = framed.inside()
    assert rect(report) == folded, f"GetWindowRect {report}"
    assert framed.outside() == folded, f"outside {framed.outside()}"
    print(f"{metrics} folded: {report}")
    framed.screenshot("folded", "windows-folded" if for_readme else None)


@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_pointer(desktop, wine, probe, metrics):
    """The strip under the pointer: the lower edge unfolds the folded
    window, the strip moves it, and the close box ends the program through
    the close sequence, which saves the new position."""
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", TIMETABLE)
    framed.wait_inside("the window titled «次8:00(あと15分)»",
                       lambda r: r.get("title") == title(8, 0, 15))
    folded, unfolded = framed.box(FOLDED_HEIGHT), framed.box(UNFOLDED_HEIGHT)
    framed.press_go_until("the window to fold", lambda r: "rect" in r and rect(r) == folded)

    # Down past the full height: the window stops there. Wine's sizing stops
    # a pixel short of the largest tracking height, where Windows' stops at it.
    def unfolded_by_edge(report):
        return ("rect" in report and rect(report)[:3] == unfolded[:3]
                and unfolded[3] - 1 <= rect(report)[3] <= unfolded[3])
    framed.drag((folded[2] // 2, folded[3] - 1 - framed.at(EDGE_GRIP)),
                (0, unfolded[3] - folded[3] + framed.at(20)), "the window to unfold",
                unfolded_by_edge)
    unfolded = rect(framed.inside())
    framed.screenshot("edge-dragged")

    by = (150, 100)
    moved = (DEFAULT_POSITION[0] + by[0], DEFAULT_POSITION[1] + by[1])
    framed.drag(framed.at(STRIP_GRIP), by, f"the window to move to {moved}",
                lambda r: "rect" in r and rect(r)[:2] == moved)
    assert framed.outside() == (*moved, *unfolded[2:]), f"outside {framed.outside()}"
    framed.screenshot("moved")

    folder = wine[0]
    framed.desktop.move_and_click(framed.window(), framed.at(CLOSE_BOX))
    wait_for("dorvin.ini with the new position", lambda: folder.ini() == ini(*moved, -1),
             saw=folder.ini)
    framed.wait_inside("the window to go", lambda r: not r)
    framed.program.wait_end()


@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_fold_counts(desktop, wine, probe, metrics):
    """The folded window, however tall the system's title bar, counts as
    folded: with the threshold "10分以上" and 19 minutes left it leaves the
    screen for the notification area."""
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", ONE_DEPARTURE,
                    ini(*DEFAULT_POSITION, 2))
    framed.wait_inside("the window titled «次8:00(あと19分)»",
                       lambda r: r.get("title") == title(8, 0, 19))
    framed.press_go_until("the window to leave the screen", lambda r: not r)
    assert framed.window() is None, "its X window is still shown"
    framed.screenshot("in-tray")


@pytest.mark.parametrize("caption", sorted(CAPTIONS))
@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_caption(desktop, wine, probe, metrics, caption):
    """The other titles in the native caption, kept as screenshots; the
    window keeps its size whatever the title."""
    timetable, at, text = CAPTIONS[caption]
    framed = Framed(desktop, wine, probe, metrics, at, timetable)
    report = framed.wait_inside(f"the window titled «{text}»", lambda r: r.get("title") == text)
    assert rect(report) == framed.box(UNFOLDED_HEIGHT), f"GetWindowRect {report}"
    print(f"{metrics} {caption}: {report}")
    framed.screenshot("caption")


def work_area(report):
    """The work area of the window's screen, as Windows reports it: left, top, right, bottom."""
    return tuple(int(v) for v in report["workarea"].split())


@pytest.mark.parametrize("metrics", ["classic", "dpi144"])
def test_placed(desktop, wine, probe, metrics):
    """Saved far beyond the desktop's right and bottom edges, at 96 and at
    144 DPI: the window opens pulled back by its width and 100 (at its
    scale), all of it in the work area; the settings then hold that place."""
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", TIMETABLE, ini(5000, 3000, 1))
    report = framed.wait_inside("the window titled «次8:00(あと15分)»",
                                lambda r: r.get("title") == title(8, 0, 15))
    area = work_area(report)
    left, top, width, height = rect(report)
    assert (width, height) == framed.box(UNFOLDED_HEIGHT)[2:], f"GetWindowRect {report}"
    assert (left, top) == (area[2] - width, area[3] - scaled(100, framed.scale)), \
        f"GetWindowRect {report}"
    assert area[0] <= left and area[1] <= top and left + width <= area[2] and top + height <= area[3]
    print(f"windows, {metrics}: «5000», «3000» opened at {left},{top} {width} x {height} "
          f"in the work area {area}")
    framed.screenshot("pulled-back")
    folder = wine[0]
    framed.desktop.move_and_click(framed.window(), framed.at(CLOSE_BOX))
    wait_for("dorvin.ini with the place it opened at", lambda: folder.ini() == ini(left, top, 1),
             saw=folder.ini)
    framed.program.wait_end()

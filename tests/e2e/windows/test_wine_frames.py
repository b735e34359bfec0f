"""The Windows program's own frames, in Wine's virtual desktop: there Wine
draws the Win32 frame and title bar itself, from the system metrics in the
prefix's registry, instead of leaving them to the X window manager.

Each window is read twice: from outside, as the X child of the desktop
window that Wine makes for it (frame and title bar included), and from
inside, by a small Win32 probe (tests/wine/FrameProbe.cpp) run in the same
prefix, which finds the window by its class and prints GetWindowRect,
the client area and the system's metrics.

With its shell on, Wine's desktop has a taskbar with a notification area,
as Windows has: there the icon is read as pixels, and a second probe
(tests/wine/TrayProbe.cpp) plays the shell's part, deleting the icon behind
the program's back and announcing a new notification area, and reads the
open popup menu's rectangle."""

import subprocess

import pytest

from driver import (CLOSE_BOX, DEFAULT_POSITION, EDGE_GRIP, FOLDED_HEIGHT, NOT_FOUND, ONE_DEPARTURE,
                    OUTER_WIDTH, STRIP_GRIP, TIMETABLE, UNFOLDED_HEIGHT, WIN32_GO_BUTTON, Program,
                    crop_zoomed, ini, readme_picture, scaled, soft_wait, title, wait_for, wine_desktop_child,
                    wine_desktop_window, wine_case, WINE, set_registry, icon_images,
                    built_tool)

pytestmark = wine_case(300)

DESKTOP_NAME = "dorvin"
DESKTOP_SIZE = (800, 600)
WINDOW_CLASS = "TDorvinForm"
# The system's classes of a popup menu, the taskbar and a tooltip.
POPUP_MENU_CLASS, TASKBAR_CLASS, TOOLTIP_CLASS = "#32768", "Shell_TrayWnd", "tooltips_class32"
# Wine's first start of a desktop in a new prefix is slow on a busy machine.
START_TIMEOUT = 120

WINDOW_METRICS_KEY = r"HKEY_CURRENT_USER\Control Panel\Desktop\WindowMetrics"
DESKTOP_KEY = r"HKEY_CURRENT_USER\Control Panel\Desktop"
# Where Wine keeps whether a desktop has its shell: a taskbar, a start
# button and a notification area.
SHELL_KEY = rf"HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops\{DESKTOP_NAME}"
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
    return built_tool("DORVIN_FRAME_PROBE", "frame probe")


@pytest.fixture
def tray_probe():
    return built_tool("DORVIN_TRAY_PROBE", "tray probe")


class Framed:
    """The program in a Wine desktop, read from outside and from inside."""

    METRICS = METRICS  # the registry of each case, by name

    def __init__(self, desktop, wine, probe, metrics, at, timetable, settings=None,
                 tray_probe=None):
        """With a tray probe, the desktop has its shell."""
        folder, runner = wine
        self.desktop, self.probe_path, self.tray_probe_path = desktop, probe, tray_probe
        self.env = {**desktop.env, **runner.env}
        keys = {**self.METRICS[metrics], **({SHELL_KEY: {"EnableShell": 1}} if tray_probe else {})}
        if keys:
            set_registry(self.env, keys, runner.timeout)
        self.scale = self.METRICS[metrics].get(DESKTOP_KEY, {}).get("LogPixels", 96) / 96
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

    def tray(self, command, window_class=WINDOW_CLASS):
        """Runs the tray probe; its words after the first, or None where it
        found nothing or the shell refused."""
        done = subprocess.run([WINE, self.tray_probe_path, DESKTOP_NAME, window_class, command],
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=60)
        words = done.stdout.decode(errors="replace").split()
        return words[1:] if done.returncode == 0 else None

    def on_screen(self, point):
        """A point of the prefix's screen on the X screen."""
        left, top = self.desktop.x.origin(self.root)
        return left + point[0], top + point[1]

    def shown(self, window_class):
        """A shown window of that class: left, top, width, height, or None."""
        r = self.tray("rect", window_class)
        return (int(r[0]), int(r[1]), int(r[2]) - int(r[0]), int(r[3]) - int(r[1])) if r else None

    def menu(self):
        return self.shown(POPUP_MENU_CLASS)

    def tray_icon(self):
        """Where the notification area shows the program's icon, image for
        image as the icon resource holds it at the small icon size of the
        DPI: left, top of it in the prefix's screen, or None."""
        taskbar = self.shown(TASKBAR_CLASS)
        if not taskbar:
            return None
        left, top, right, bottom = taskbar[0], taskbar[1], taskbar[0] + taskbar[2], taskbar[1] + taskbar[3]
        size = scaled(16, self.scale)
        width = min(right - left, 8 * size)
        origin = self.on_screen((right - width, top))
        shot = self.desktop.run("import", "-window", "root", "-crop",
                                f"{width}x{bottom - top}+{origin[0]}+{origin[1]}", "+repage",
                                "-depth", "8", "rgb:-", timeout=30).stdout
        found = find_icon(shot, width, bottom - top, self.icon(size))
        return (right - width + found[0], top + found[1]) if found else None

    def icon(self, size):
        images = icon_images(self.program.folder.exe)
        assert size in images, f"no {size} px image in the icon resource: {sorted(images)}"
        return images[size][1]

    def click_tray_icon(self, button, repeat=1):
        """Points at the icon, then clicks; a busy Wine may miss a click
        that comes with the pointer's arrival."""
        left, top = wait_for("the icon in the notification area", self.tray_icon, START_TIMEOUT)
        half = scaled(8, self.scale)
        self.desktop.point_at(*self.on_screen((left + half, top + half)))
        self.desktop.run("xdotool", "click", "--repeat", str(repeat), "--delay", "100", str(button))

    def open_tray_menu(self, attempts=5):
        for _ in range(attempts):
            self.click_tray_icon(3)
            menu = soft_wait("the icon's menu", self.menu, 5)
            if menu:
                return menu
        return wait_for("the icon's menu", self.menu, 5)

    def click_at(self, point):
        self.desktop.point_at(*self.on_screen(point))
        self.desktop.run("xdotool", "click", "1")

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


def find_icon(rgb, width, height, icon):
    """Where in a picture (rgb bytes, width x height) the icon (rows of
    r, g, b, a) stands pixel for pixel, laid over the picture's own colour
    in its top left corner: left, top, or None."""
    size = len(icon)
    back = rgb[0:3]
    expected = [[tuple((c * pixel[3] + b * (255 - pixel[3]) + 127) // 255
                       for c, b in zip(pixel[:3], back)) for pixel in row] for row in icon]

    def matches(left, top):
        for y, row in enumerate(expected):
            at = ((top + y) * width + left) * 3
            for x, colour in enumerate(row):
                if any(abs(rgb[at + 3 * x + i] - colour[i]) > 4 for i in range(3)):
                    return False
        return True
    for top in range(height - size + 1):
        for left in range(width - size + 1):
            if matches(left, top):
                return left, top
    return None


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


# -- the notification area of Wine's shell -----------------------------------

def in_tray(desktop, wine, probe, tray_probe, metrics="classic"):
    """The program in a desktop with its shell, with "10分以上" and 19
    minutes left, folded with Go! into the notification area; its icon shown."""
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", ONE_DEPARTURE,
                    ini(*DEFAULT_POSITION, 2), tray_probe=tray_probe)
    framed.wait_inside("the window titled «次8:00(あと19分)»",
                       lambda r: r.get("title") == title(8, 0, 19))
    # Read at the start: from here on, a dorvin.ini is the program's save.
    framed.program.folder.file("dorvin.ini").unlink()
    framed.press_go_until("the window to leave the screen", lambda r: not r)
    wait_for("the icon in the notification area, pixel for pixel", framed.tray_icon, START_TIMEOUT)
    return framed


def tray_picture(framed, step, box, readme=None):
    """A screenshot, and the notification area's part of it (box, in the
    prefix's pixels) enlarged; and the README's picture of that name."""
    shot = framed.desktop.screenshot(step)
    left, top = framed.on_screen(box[:2])
    crop_zoomed(shot, shot.with_name(f"{shot.stem}-zoomed.png"), (left, top, *box[2:]))
    if readme:
        readme_picture(framed.desktop, shot, readme, (left + 6, top + 6, box[2] - 12, box[3] - 12))
    return shot


def taskbar_corner(framed, width=160):
    """The taskbar's right end: left, top, width, height in the prefix's pixels."""
    left, top, full, height = framed.shown(TASKBAR_CLASS)
    return left + full - width, top, width, height


@pytest.mark.parametrize("metrics", ["classic", "dpi144"])
def test_tray_icon(desktop, wine, probe, tray_probe, metrics):
    """The notification area shows the icon resource's own image of its
    size for the DPI (16 px at 96 dpi, 24 at 144), pixel for pixel: not a
    larger one shrunk by the shell."""
    framed = in_tray(desktop, wine, probe, tray_probe, metrics)
    tray_picture(framed, "in-tray", taskbar_corner(framed))


def back_unfolded_with_off(framed):
    """「表示」, as the double click: the window back unfolded; closed, it
    saves "OFF"."""
    unfolded = framed.box(UNFOLDED_HEIGHT)
    framed.wait_inside("the window back, unfolded", lambda r: "rect" in r and rect(r) == unfolded)
    framed.screenshot("back")
    framed.desktop.move_and_click(framed.window(), framed.at(CLOSE_BOX))
    folder = framed.program.folder
    wait_for("dorvin.ini with OFF", lambda: folder.ini() == ini(*DEFAULT_POSITION, 0), saw=folder.ini)
    framed.program.wait_end()


def ended_and_saved(framed):
    """「終了」: the program ends as its close box ends it, saving the place
    and the threshold."""
    framed.program.wait_end()
    assert framed.program.folder.ini() == ini(*DEFAULT_POSITION, 2)


def still_in_tray(framed):
    """A click elsewhere: the menu closes, and nothing else happens."""
    wait_for("the menu to close", lambda: framed.menu() is None, saw=framed.menu)
    assert not framed.inside(), "the window came back"
    assert framed.tray_icon(), "the icon went"
    framed.screenshot("menu-closed")


# Where to click once the menu is open, in quarters of its height (表示
# above 終了), or elsewhere on the desktop; and what then happens.
TRAY_MENU_ROWS = {
    "show": (1, back_unfolded_with_off),
    "quit": (3, ended_and_saved),
    "elsewhere": (None, still_in_tray),
}


@pytest.mark.parametrize("row", TRAY_MENU_ROWS)
def test_tray_menu(desktop, wine, probe, tray_probe, row):
    """The right button opens the menu at the pointer; either entry does
    what it says, and a click elsewhere closes it."""
    framed = in_tray(desktop, wine, probe, tray_probe)
    left, top, width, height = framed.open_tray_menu()
    corner = taskbar_corner(framed)
    # At the pointer: the system may move it off the screen's edge and the
    # taskbar.
    x, y = framed.desktop.x.pointer()
    ox, oy = framed.on_screen((left, top))
    away = max(ox - x, x - (ox + width), oy - y, y - (oy + height), 0)
    assert away <= corner[3] + 2, f"the menu at {left, top, width, height}, the pointer at {x, y}"
    quarter, outcome = TRAY_MENU_ROWS[row]
    # On its first entry, the icon's tooltip goes: the whole menu in sight.
    first = (left + width // 2, top + height // 4)
    framed.desktop.point_at(*framed.on_screen(first))
    soft_wait("the tooltip to go", lambda: framed.shown(TOOLTIP_CLASS) is None, 10)
    box = (min(left, corner[0]) - 6, top - 6, corner[0] + corner[2] - min(left, corner[0]) + 6,
           corner[1] + corner[3] - top + 6)
    tray_picture(framed, "menu", box, "windows-tray-menu" if row == "show" else None)
    if quarter is None:
        framed.click_at((DESKTOP_SIZE[0] // 2, DESKTOP_SIZE[1] // 2))
    else:
        framed.click_at((left + width // 2, top + height * quarter // 4))
    outcome(framed)


def test_tray_icon_lost(desktop, wine, probe, tray_probe):
    """The icon, deleted behind the program's back, comes back when the
    notification area is announced as new, and its double click still
    brings the window back."""
    framed = in_tray(desktop, wine, probe, tray_probe)
    corner = taskbar_corner(framed)
    assert framed.tray("forget") is not None, "the shell did not have the program's icon 0"
    wait_for("the icon to go", lambda: framed.tray_icon() is None)
    tray_picture(framed, "icon-deleted", corner)
    assert framed.tray("announce") is not None, "TaskbarCreated could not be broadcast"
    wait_for("the icon to come back", framed.tray_icon, START_TIMEOUT)
    tray_picture(framed, "icon-back", corner)
    assert not framed.inside(), "the window came back instead of its icon"
    unfolded = framed.box(UNFOLDED_HEIGHT)
    for _ in range(5):
        framed.click_tray_icon(1, repeat=2)
        if soft_wait("the window back", lambda: rect(framed.inside()) == unfolded
                     if framed.inside() else False, 5):
            break
    framed.wait_inside("the window back, unfolded", lambda r: "rect" in r and rect(r) == unfolded)
    framed.screenshot("back")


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

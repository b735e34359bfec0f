"""The Windows program in Wine's own virtual desktop, where Wine draws the
Win32 frame and title bar itself from the system metrics in the prefix's
registry: read from outside, as the X child of the desktop window Wine makes
for it, and from inside, by the frame probe (tests/wine/FrameProbe.cpp) and,
with the desktop's shell on, the tray probe (tests/wine/TrayProbe.cpp)."""

import subprocess

from .peicons import icon_images
from .processes import retry, soft_wait, wait_for
from .program import Program
from .reports import crop_zoomed, readme_picture
from .values import NOT_FOUND, scaled
from .wine import WINE, set_registry, wine_desktop_child, wine_desktop_window
from . import values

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
# How every title of the countdown starts, to tell its window from the
# others in the desktop (the notification area's, say).
COUNTDOWN_TITLES = ("次", "ダッシュ", NOT_FOUND, "計算中")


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
        return (*values.DEFAULT_POSITION, *scaled((values.OUTER_WIDTH, height), self.scale))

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

    def shown_text(self, window_class):
        """The text a shown window of that class holds (a tooltip's: its
        tip), or None."""
        done = subprocess.run([WINE, self.tray_probe_path, DESKTOP_NAME, window_class, "text"],
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=60)
        line = done.stdout.decode(errors="replace").rstrip("\r\n")
        return line.removeprefix("text ") if done.returncode == 0 else None

    def hovered_tray_tip(self, attempts=5):
        """Moves the pointer onto the icon, as a user does, until its
        tooltip shows; the tip it shows, or None."""
        left, top = wait_for("the icon in the notification area", self.tray_icon, START_TIMEOUT)
        half = scaled(8, self.scale)
        for _ in range(attempts):
            # Onto the icon from beside it: the tooltip counts from the entry.
            self.desktop.point_at(*self.on_screen((left - 3 * half, top + half)))
            self.desktop.point_at(*self.on_screen((left + half, top + half)))
            tip = soft_wait("the icon's tooltip", lambda: self.shown_text(TOOLTIP_CLASS), 10)
            if tip:
                return tip
        return None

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
        return (retry("the icon's menu", lambda: self.click_tray_icon(3), self.menu, attempts, 5)
                or wait_for("the icon's menu", self.menu, 5))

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
        def click_go():
            report = self.inside()
            left, top = rect(report)[:2]
            x, y = (int(v) for v in report["client"].split()[:2])
            go_x, go_y = scaled(values.GO_BUTTON, self.scale)
            self.desktop.move_and_click(self.window(), (x - left + go_x, y - top + go_y))
        if not retry(what, click_go, lambda: condition(self.inside()), attempts, 20):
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
        box = self.outside() or self.box(values.UNFOLDED_HEIGHT)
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

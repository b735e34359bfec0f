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

import pytest

from driver import (CLOSE_BOX, DAY_KINDS, DAY_TABLES, DEFAULT_POSITION, DESKTOP_SIZE, EDGE_GRIP,
                    FOLDED_HEIGHT, Framed, METRICS, NOT_FOUND, NO_THRESHOLD_ITEM, ONE_DEPARTURE,
                    START_TIMEOUT, STRIP_GRIP, TASKBAR_CLASS, TIMETABLE, TOOLTIP_CLASS, UNFOLDED_HEIGHT, client_height,
                    crop_zoomed, ini, readme_picture, rect, retry, scaled, soft_wait, threshold_item,
                    title, wait_for, wine_case)

pytestmark = wine_case(300)

# The window's font, in pixels at 96 DPI.
FONT_PIXELS = 12
# The other titles, each with a timetable and a start that shows it.
CAPTIONS = {
    "dash": (b"+5\r\n*7,10\r\n", "07:05:00", "ダッシュすれば..."),
    "not-found": (b"+5\r\n*7,05\r\n", "07:40:00", NOT_FOUND),
}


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


# Wine's own move loop follows the pointer late on a busy machine and
# overshoots a drag (seen on 2 processors beside other Wine cases): the
# pointer's cases get the machine to themselves.
@pytest.mark.ctest(serial=True)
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
    wait_for("dorvin.ini with the new position", lambda: folder.ini() == ini(*moved, NO_THRESHOLD_ITEM),
             saw=folder.ini)
    framed.wait_inside("the window to go", lambda r: not r)
    framed.program.wait_end()


@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_fold_counts(desktop, wine, probe, metrics):
    """The folded window, however tall the system's title bar, counts as
    folded: with the threshold "10分以上" and 19 minutes left it leaves the
    screen for the notification area."""
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", ONE_DEPARTURE,
                    ini(*DEFAULT_POSITION, threshold_item(10)))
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
                    ini(*DEFAULT_POSITION, threshold_item(10)), tray_probe=tray_probe)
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


@pytest.mark.parametrize("day", DAY_KINDS.values(), ids=DAY_KINDS.keys())
def test_tray_tip_names_the_table(desktop, wine, probe, tray_probe, day):
    """On a Saturday and on a holiday with a table for each kind of day, the
    icon's tip says which table the departure shown comes from."""
    date, table, title_then = day
    folder, _ = wine
    for name, data in DAY_TABLES.items():
        if name != "dorvin.txt":
            folder.write(name, data)
    framed = Framed(desktop, wine, probe, "classic", f"{date} 07:40:00", DAY_TABLES["dorvin.txt"],
                    ini(*DEFAULT_POSITION, threshold_item(10)), tray_probe=tray_probe)
    framed.wait_inside(f"the window titled «{title_then}»", lambda r: r.get("title") == title_then)
    framed.press_go_until("the window to leave the screen", lambda r: not r)
    shown = framed.hovered_tray_tip()
    assert shown == f"どるびん({table})「{title_then}」", f"the tip: «{shown}»"
    left, top, width, height = taskbar_corner(framed, 320)
    tray_picture(framed, "tip", (left, top - 40, width, height + 40))


def back_unfolded_with_off(framed):
    """「表示」, as the double click: the window back unfolded; closed, it
    saves "OFF"."""
    unfolded = framed.box(UNFOLDED_HEIGHT)
    framed.wait_inside("the window back, unfolded", lambda r: "rect" in r and rect(r) == unfolded)
    framed.screenshot("back")
    framed.desktop.move_and_click(framed.window(), framed.at(CLOSE_BOX))
    folder = framed.program.folder
    wait_for("dorvin.ini with OFF", lambda: folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None)), saw=folder.ini)
    framed.program.wait_end()


def ended_and_saved(framed):
    """「終了」: the program ends as its close box ends it, saving the place
    and the threshold."""
    framed.program.wait_end()
    assert framed.program.folder.ini() == ini(*DEFAULT_POSITION, threshold_item(10))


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
    retry("the window back", lambda: framed.click_tray_icon(1, repeat=2),
          lambda: "rect" in framed.inside() and rect(framed.inside()) == unfolded, 5, 5)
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
    framed = Framed(desktop, wine, probe, metrics, "07:40:00", TIMETABLE, ini(5000, 3000, threshold_item(30)))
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
    wait_for("dorvin.ini with the place it opened at", lambda: folder.ini() == ini(left, top, threshold_item(30)),
             saw=folder.ini)
    framed.program.wait_end()

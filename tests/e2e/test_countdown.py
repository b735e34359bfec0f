"""What both programs do alike, each case run over either: the Linux program
on Xvfb under each window manager where the window manager makes the
difference, and the Windows program under Wine, in a Japanese locale (ANSI
code page 932), under the first. The clock is set with libfaketime, which
Wine's clock follows; the title is read as the window manager sees it."""

import os
import re
import shutil
import signal
import tempfile
import time
from pathlib import Path

import pytest

from driver import (CLOCK_NOTICES, DAY_KINDS, DAY_TABLES, DEFAULT_POSITION,
                    FOLDED_HEIGHT, LOCALES, NO_THRESHOLD_ITEM, ONE_DEPARTURE,
                    OUTER_WIDTH, PROGRAM_NAME, PULL_BACK_TOP, REFUSED, SCREEN, SoakDay,
                    SwitchedClock, TIMETABLE, UNFOLDED_HEIGHT, ini, left_out, scaled, threshold_item,
                    title, wait_for)

DASH = "ダッシュすれば..."


def saved_settings(folder):
    """dorvin.ini as (left, top, threshold), or None without one."""
    data = folder.ini()
    return tuple(int(value) for value in data.split()) if data is not None else None


@pytest.mark.every_wm
def test_title(countdown, desktop):
    run = countdown.start("07:40:00", TIMETABLE)
    run.wait_title(title(8, 0, 15))
    countdown.expect_managed(run, (*DEFAULT_POSITION, OUTER_WIDTH, UNFOLDED_HEIGHT))
    # The window manager marks the window as kept on top when it manages it,
    # which may come after the geometry.
    run.wait("the window to be kept on top", run.always_on_top, saw=run.state)
    run.wait("the window to be drawn", lambda: desktop.shows_picture(run.window))
    # For people to look at: the caption whole in the strip, under each
    # window manager and under Wine.
    desktop.screenshot()
    desktop.screenshot("window", crop=run.outer_geometry())


@pytest.mark.every_wm
def test_go(countdown, desktop):
    # "Go!" folds the window to its title strip alone, and leaves it on the
    # screen with its title; the lower edge, dragged down, unfolds it again
    # as far as it goes.
    run = countdown.start("07:44:00", TIMETABLE)
    run.wait_title(title(8, 0, 11))
    countdown.press_go_until(run, "the window to fold to its strip", lambda: countdown.folded(run))
    assert run.mapped(), "folding alone hid the window"
    assert run.title() == title(8, 0, 11), "the title changed with Go!"
    countdown.expect_unfolded_by_the_edge(run, desktop.screenshot())


@pytest.mark.tray
def test_tray(countdown, desktop):
    # Folded with "10分以上": hidden while 11 minutes are left, back at 10.
    # Twenty seconds to fold in: a busy Wine takes seconds to take a click.
    run = countdown.folded_into_tray("07:48:40", 11)
    run.wait("the icon in the notification area", desktop.tray_icon_shown, saw=desktop.tray_icons)
    assert not run.listed_as_client(), "the hidden window still has a taskbar entry"
    countdown.expect_own_tray_icon(run)
    desktop.screenshot("in-tray")
    # The first tick after 7:49 finds 10 minutes left: up to 30 s after the
    # start, as the ticks come every 10 s.
    run.wait_mapped(timeout=60)
    run.wait("the icon to go", desktop.no_tray_icon, saw=desktop.tray_icons)
    run.wait("the taskbar entry to come back", run.listed_as_client)
    # The tick that brings the window back sets the new title after it, and
    # Wine passes it on to the X window later still.
    run.wait_title(title(8, 0, 10))
    run.wait("the window to be folded on its return", lambda: countdown.folded(run),
             saw=run.state)
    desktop.screenshot("back")


@pytest.mark.every_wm
@pytest.mark.tray
def test_focus(countdown, desktop, request):
    # Folded with "10分以上" while the user types in another program: at 10
    # minutes the window comes back without taking the keyboard, and what
    # is typed meanwhile reaches the other program.
    countdown.mark_if_shown_with_the_keyboard(request)
    run = countdown.folded_into_tray("07:48:40", 11)
    typing = desktop.typing_window()
    run.wait_mapped(timeout=60)
    run.wait_title(title(8, 0, 10))
    desktop.screenshot("back")
    typing.expect_keyboard_kept()


@pytest.mark.tray
@pytest.mark.double_click
@pytest.mark.windows_metrics("classic", "windows10")
def test_doubleclick(countdown, desktop):
    # "10分以上" chosen with the keyboard, then "Go!": into the tray. A double
    # click on the icon brings the window back unfolded, with "OFF". What
    # serves the notification area alone is loaded at that first fold, not
    # at the start.
    run = countdown.start("07:40:00", ONE_DEPARTURE)
    run.wait_title(title(8, 0, 19))
    for library in countdown.TRAY_LIBRARIES:
        assert not countdown.loaded(run, library), f"{library} loaded before the first fold"
    run.choose_threshold(threshold_item(10))
    countdown.press_go_until(run, "the window to leave the screen", lambda: not run.mapped())
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    for library in countdown.TRAY_LIBRARIES:
        assert countdown.loaded(run, library), f"{library} not loaded for the notification area"
    desktop.screenshot("in-tray")
    countdown.open_from_tray(run)
    countdown.wait_unfolded(run)
    run.wait("the icon to go", desktop.no_tray_icon, saw=desktop.tray_icons)
    desktop.screenshot("back")
    assert countdown.close(run) == 0, run.output()
    assert countdown.folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None))


@pytest.mark.every_wm
def test_settings(countdown, desktop):
    # Started from saved settings, the window stands where they put it.
    # Moved, given another threshold with the keyboard and closed through
    # the window manager, it saves the new ones; started again, it comes
    # back with them.
    run = countdown.start("07:40:00", TIMETABLE, ini(300, 200, NO_THRESHOLD_ITEM))
    run.wait_title(title(8, 0, 15))
    run.wait("the window at its saved place",
             lambda: countdown.stands_at(run.outer_geometry(), (300, 200)), saw=run.outer_geometry)
    run.choose_threshold(threshold_item(10))
    run.move(400, 300)
    run.wait("the window to move", lambda: 400 <= desktop.x.geometry(run.window)[0] <= 409,
             saw=run.outer_geometry)
    where = run.outer_geometry()
    assert countdown.close(run) == 0, run.output()
    left, top, threshold = saved_settings(countdown.folder)
    assert countdown.stands_at(where, (left, top)), f"saved ({left}, {top}) for a window at {where}"
    assert threshold == threshold_item(10), "the threshold chosen was not saved"
    countdown.folder.file("dorvin.ini.new").unlink(missing_ok=True)

    run = countdown.start("07:41:00")
    run.wait_title(title(8, 0, 14))
    run.wait("the position to be restored",
             lambda: countdown.stands_at(run.outer_geometry(), (left, top)), saw=run.outer_geometry)
    desktop.screenshot("restored")
    assert countdown.close(run) == 0, run.output()
    assert countdown.folder.ini() == ini(left, top, threshold_item(10)), "threshold not restored"


# -- where the window stands ------------------------------------------------

# Each system at scale 1 and 1.5: the Linux program with Qt's scale factor,
# the Windows one with the prefix's dots per inch (144).
SCALES = ["1", "1.5"]


INT_MAX, INT_MIN = 2**31 - 1, -2**31


def sizes(scale):
    """The window's outer size unfolded, and its strip's height, in screen pixels."""
    factor = float(scale)
    return scaled((OUTER_WIDTH, UNFOLDED_HEIGHT), factor), scaled(FOLDED_HEIGHT, factor)


def pulled_back(area, size, strip, scale):
    """A saved place beyond the right and bottom edges: back by the window's
    width and 100 (at its scale), where the whole window shows."""
    return area[2] - size[0], area[3] - scaled(PULL_BACK_TOP, float(scale))


# Saved places, in screen pixels of the work area (left, top, right, bottom)
# or, as numbers, as the settings file holds them; and where the whole window
# must then stand: unmoved where it is wholly in, else moved the shortest way.
PLACE_ROWS = {
    "inside": (lambda area, size, strip: (300, 200), lambda area, size, strip, scale: (300, 200)),
    "close-box-only": (lambda area, size, strip: (area[0] + 20 - size[0], area[1] - 15),
                       lambda area, size, strip, scale: area[:2]),
    # The strip clear of the panel, the row of controls over it.
    "under-the-panel": (lambda area, size, strip: (600, area[3] - strip),
                        lambda area, size, strip, scale: (600, area[3] - size[1])),
    "beyond-the-right-edge": (lambda area, size, strip: (area[2] - size[0] // 2, 300),
                              lambda area, size, strip, scale: (area[2] - size[0], 300)),
    "pulled-back": ((5000, 3000), pulled_back),
    "far-beyond": ((INT_MAX, INT_MAX), pulled_back),
    "far-above": ((500, INT_MIN), None),
}


def panel_work_area(desktop):
    """The work area once the panel's room is taken from it: some window
    managers publish the whole screen first."""
    return wait_for("the panel's room out of the work area",
                    lambda: (lambda area: area if area[2:] != SCREEN else None)(desktop.work_area()),
                    saw=desktop.work_area)


def wholly_in(box, area):
    left, top, width, height = box
    return area[0] <= left and area[1] <= top and left + width <= area[2] and top + height <= area[3]


def saved_for(countdown, place):
    """A place in screen pixels as the settings file holds it."""
    return tuple(round(v / countdown.units()) for v in place)


def on_screen(countdown, saved):
    """Where the settings put the window, in screen pixels."""
    return tuple(round(v * countdown.units()) for v in saved)


def near(countdown, got, expected):
    """Qt places the window in its device-independent pixels, a pixel and a
    half each at 1.5, rounded to screen pixels, and a window manager may
    round the size its own way (metacity makes 225 x 83 into 226 x 82);
    Windows places it to the pixel."""
    slack = 0 if countdown.units() == 1 else 3
    return all(abs(g - e) <= slack for g, e in zip(got, expected))


@pytest.mark.every_wm
@pytest.mark.tray
@pytest.mark.parametrize("scale", SCALES)
@pytest.mark.parametrize("row", PLACE_ROWS)
def test_placed(countdown, desktop, row, scale):
    saving, place = PLACE_ROWS[row]
    countdown.set_scale(scale)
    area = panel_work_area(desktop)
    size, strip = sizes(scale)
    saved = saving if isinstance(saving, tuple) else saved_for(countdown, saving(area, size, strip))
    if place is None:  # far above: straight down onto the top edge
        expected = (on_screen(countdown, saved)[0], area[1])
    else:
        expected = place(area, size, strip, scale)
    run = countdown.start("07:40:00", TIMETABLE, ini(*saved, threshold_item(None)))
    run.wait_title(title(8, 0, 15))
    run.wait("the whole window in the work area at its place",
             lambda: countdown.stands_at(run.outer_geometry(), expected)
             or near(countdown, run.outer_geometry() or (), expected),
             saw=lambda: f"{run.outer_geometry()} in {desktop.work_area()}, {expected} expected")
    where = run.outer_geometry()
    desktop.screenshot()
    assert countdown.close(run) == 0, run.output()
    left, top, threshold = saved_settings(countdown.folder)
    # The settings hold the place the window stood at, with all of it in.
    placed = on_screen(countdown, (left, top))
    assert near(countdown, placed, expected) and wholly_in((*placed, *size), area), \
        f"saved ({left}, {top}) for a window at {where}, in {area}, {expected} expected"
    assert countdown.stands_at(where, placed) or near(countdown, where, placed)
    assert wholly_in(where, area), f"the window at {where} sticks out of {area}"
    assert threshold == threshold_item(None)
    print(f"{countdown.system} at {scale}: saved {saved} opened at {placed} {size[0]} x {size[1]} "
          f"(outer geometry {where}) in the work area {area}")


@pytest.mark.tray
@pytest.mark.double_click
@pytest.mark.parametrize("scale", SCALES)
def test_folded_at_the_bottom(countdown, desktop, scale):
    # Folded with "10分以上" while the 8:00 departure is a minute away, and
    # moved down onto the panel's edge: at 8:00 the next is at 9:00 and the
    # window leaves for the tray. A double click brings it back unfolded,
    # the whole of it above the panel, and the settings keep that place.
    countdown.set_scale(scale)
    area = panel_work_area(desktop)
    size, strip = sizes(scale)
    # Twenty seconds to fold and move in: a busy Wine takes seconds to take
    # a click, and the tick at 8:00 must find the window on the edge.
    started = time.monotonic()
    run = countdown.start("07:59:40", b"+1\r\n*8,00\r\n*9,00\r\n",
                          ini(*saved_for(countdown, (600, 300)), threshold_item(10)))
    run.wait_title(DASH)
    countdown.press_go_until(run, "the window to fold to its strip", lambda: countdown.folded(run))
    bottom = (600, area[3] - strip)
    run.move(*bottom)
    run.wait("the folded window on the panel's edge",
             lambda: countdown.stands_at(run.outer_geometry(), bottom)
             or near(countdown, run.outer_geometry() or (), bottom), saw=run.outer_geometry)
    desktop.screenshot("folded-at-the-bottom")
    print(f"folded on the panel's edge {time.monotonic() - started:.1f} s after the start, at 7:59:40")
    run.wait("the window to leave for the tray at 8:00", lambda: not run.mapped(), timeout=120,
             saw=run.state)
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    countdown.open_from_tray(run)
    countdown.wait_unfolded(run)
    expected = (600, area[3] - size[1])
    run.wait("the whole unfolded window above the panel",
             lambda: countdown.stands_at(run.outer_geometry(), expected)
             or near(countdown, run.outer_geometry() or (), expected),
             saw=lambda: f"{run.outer_geometry()} in {desktop.work_area()}, {expected} expected")
    where = run.outer_geometry()
    desktop.screenshot("back-unfolded")
    assert countdown.close(run) == 0, run.output()
    left, top, threshold = saved_settings(countdown.folder)
    placed = on_screen(countdown, (left, top))
    assert near(countdown, placed, expected) and wholly_in((*placed, *size), area), \
        f"saved ({left}, {top}) for a window at {where}, in {area}, {expected} expected; {countdown.folder.ini()}"
    assert threshold == threshold_item(None)
    print(f"{countdown.system} at {scale}: back from the tray at {placed} {size[0]} x {size[1]} "
          f"(outer geometry {where}) in the work area {area}")


@pytest.mark.every_wm
@pytest.mark.tray
def test_second_copy(countdown, desktop):
    # In the tray with "10分以上", the program is started again from its
    # folder: the first comes back unfolded with "OFF", the second ends at
    # once and writes nothing.
    folder = countdown.folder
    first = countdown.folded_into_tray("07:40:00", 19)
    first.wait("the icon in the notification area", desktop.tray_icon_shown)
    assert len(desktop.tray_icons()) == 1
    second = countdown.launch("07:40:10")
    status = second.wait_end()
    assert status == 0, f"the second copy ended with {status}: {second.output()}"
    first.wait_mapped()
    countdown.wait_unfolded(first, "the first copy to unfold")
    first.wait("the icon to go", desktop.no_tray_icon, saw=desktop.tray_icons)
    countdown.expect_only_copy(first)
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(10)), "the second copy wrote dorvin.ini"
    desktop.screenshot("back")
    assert countdown.close(first) == 0, first.output()
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None))


# Folders whose names code page 932 cannot hold: the box names them as the
# system does, for the user to find. The Windows program on code page 1252
# is in test_wine_codepages.py.
MISSING_FOLDERS = {"plain": None, "latin": "Zoë", "hangul": "데이터", "emoji": "📅"}


@pytest.mark.every_wm
@pytest.mark.parametrize("name", MISSING_FOLDERS.values(), ids=MISSING_FOLDERS.keys())
def test_missing(countdown, desktop, name):
    if name:
        countdown.folder.move_into(name)
    run = countdown.launch("07:40:00")
    box = run.wait("the missing-file box", lambda: run.dialog(titled=PROGRAM_NAME),
                   saw=run.describe)
    assert desktop.x.text(box, "_NET_WM_NAME") == PROGRAM_NAME
    desktop.screenshot()
    shown = countdown.box_text(run, box)
    assert shown == countdown.missing_box(), f"box text: «{shown}»"
    desktop.press_return_in(box)
    run.expect_clean_exit()
    assert countdown.folder.ini() is None, "dorvin.ini was written"


# A program and folder named with double-byte characters whose second byte
# is the path separator's (表 is 0x95 0x5C, 予 0x97 0x5C in code page 932):
# the folder is still found, and the boxes are titled with the program's
# name.
RENAMED = "時刻表"
RENAMED_ROWS = {
    "beside": TIMETABLE,  # the countdown, and dorvin.ini written beside the program on close
    # A full-width character in the timetable: its box, then a window that
    # names the file.
    "box": TIMETABLE + "*9,００\r\n".encode("cp932"),
    "missing": None,  # the missing-file box, and an end without dorvin.ini
}


@pytest.mark.program_names(RENAMED, "dorvin e2e 予定表.")
@pytest.mark.parametrize("locale", LOCALES, indirect=True)
@pytest.mark.parametrize("timetable", RENAMED_ROWS.values(), ids=RENAMED_ROWS.keys())
def test_renamed(locale, countdown, desktop, timetable):
    folder = countdown.folder
    assert "予定表" in str(folder.path) and folder.exe.stem == RENAMED
    run = countdown.launch("07:40:00", timetable, env=locale.env)
    if timetable != TIMETABLE:
        box = run.wait(f"a box titled «{RENAMED}»", lambda: run.dialog(titled=RENAMED),
                       saw=run.describe)
        if timetable is None:
            shown = countdown.box_text(run, box)
            assert shown == countdown.missing_box(), f"box text: «{shown}»"
        desktop.screenshot("box")
        desktop.press_return_in(box)
        run.wait("the box to go", lambda: not desktop.x.mapped(box), saw=run.describe)
    if timetable is None:
        run.expect_clean_exit()
        assert folder.ini() is None, "dorvin.ini was written"
        return
    run.wait_framed()
    if timetable == TIMETABLE:
        run.wait_title(title(8, 0, 15))
    else:
        run.wait_title(REFUSED)
    desktop.screenshot()
    assert countdown.close(run) == 0, run.output()
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM), "dorvin.ini beside the program"


# Before 7:00, the title counts down to 7:05 (a 5 minutes' walk): a new
# title marks the first tick in a new minute, and the jump comes just after
# it, 10 s before the next tick.
JUMP_AT = "06:40:40"


def minutes_to_7_05(text):
    """The minutes left in a title «次7:05(あとN分)», else None."""
    found = re.fullmatch(r"次7:05\(あと(\d+)分\)", text or "")
    return int(found.group(1)) if found else None


@pytest.mark.parametrize("notice", CLOCK_NOTICES)
def test_clock_jump(countdown, desktop, notice):
    # The wall clock jumps an hour ahead, as after a sleep or a change of
    # the time, while the ten-second timer runs on as it was: told of it,
    # the program is right within a second, long before its next tick.
    notices = countdown.clock_notices()
    try:
        notices.skip_unless_told(notice)
        clock = SwitchedClock(desktop.dir / "clock", JUMP_AT, wall_only=True)
        run = countdown.start(None, TIMETABLE, clock=clock, env=notices.env())
        first = run.wait("the first countdown", lambda: minutes_to_7_05(run.title()), saw=run.title)
        notices.arm(run)

        def new_minute():
            left = minutes_to_7_05(run.title())
            return left if left is not None and left < first else None

        left = run.wait("a tick in a new minute", new_minute, timeout=75, saw=run.title)
        ticked = time.monotonic()
        clock.jump(3600)
        notices.tell(run, notice)
        told = time.monotonic()
        assert told - ticked < 7, f"telling took {told - ticked:.1f} s: the timer's tick is near"
        # An hour on, 8:00 is reached: the same minute of the hour, 5 less.
        run.wait_title(title(8, 0, left - 5), timeout=1)
        desktop.screenshot()
        assert countdown.close(run) == 0, run.output()
    finally:
        notices.stop()


# A stop with a table for each kind of day: on a Saturday Saturday's table
# counts, with its own walk, and on a national holiday the holidays' table.
@pytest.mark.parametrize("row", DAY_KINDS.values(), ids=DAY_KINDS.keys())
def test_day_table(countdown, desktop, row):
    day, _, expected = row
    for name, data in DAY_TABLES.items():
        countdown.folder.write(name, data)
    run = countdown.start(f"{day} 07:40:00")
    run.wait_title(expected)
    desktop.screenshot()
    assert countdown.close(run) == 0, run.output()


# A broken dorvin-hol.txt stops the start on any day, a weekday too: its
# box names it, and the window then counts nothing, not even to the
# weekday's 8:00, and names the file.
def test_broken_day_table(countdown, desktop):
    countdown.folder.write("dorvin.txt", DAY_TABLES["dorvin.txt"])
    countdown.folder.write("dorvin-hol.txt", "*8,０２\r\n".encode("cp932"))
    run = countdown.launch("07:40:00")
    box = run.wait(f"a box titled «{PROGRAM_NAME}»", lambda: run.dialog(titled=PROGRAM_NAME),
                   saw=run.describe)
    shown = countdown.box_text(run, box).replace("\r", "\n")
    assert shown == "dorvin-hol.txt\n初期ファイルに全角文字が含まれています!", f"box text: «{shown}»"
    desktop.screenshot("box")
    desktop.press_return_in(box)
    run.wait("the box to go", lambda: not desktop.x.mapped(box), saw=run.describe)
    countdown.wait_taken(run)
    run.wait_title("dorvin-hol.txt読めず")
    assert countdown.close(run) == 0, run.output()


# dorvin.txt in a form the program refuses, each with its box.
REFUSED_TABLES = {
    "full-width": (TIMETABLE + "*9,００\r\n".encode("cp932"), "初期ファイルに全角文字が含まれています!"),
    "utf-16": ("\ufeff".encode("utf-16-le") + TIMETABLE.decode("ascii").encode("utf-16-le"),
               "dorvin.txtがUTF-16で保存されています。\nShift-JIS(ANSI)で保存し直してください。"),
}


@pytest.mark.tray
@pytest.mark.parametrize("row", REFUSED_TABLES.values(), ids=REFUSED_TABLES.keys())
def test_refused(countdown, desktop, row):
    # After the box, the window stands whole with its controls, its title
    # names the file, and so it stays: "10分以上" chosen and folded, with an
    # 8:00 in the file an hour away, it never leaves for the tray.
    timetable, expected_box = row
    run = countdown.launch("07:00:00", timetable, ini(*DEFAULT_POSITION, threshold_item(10)))
    box = run.wait(f"a box titled «{PROGRAM_NAME}»", lambda: run.dialog(titled=PROGRAM_NAME),
                   saw=run.describe)
    shown = countdown.box_text(run, box).replace("\r", "\n")
    assert shown == expected_box, f"box text: «{shown}»"
    desktop.press_return_in(box)
    run.wait("the box to go", lambda: not desktop.x.mapped(box), saw=run.describe)
    countdown.wait_taken(run)
    run.wait_title(REFUSED)
    run.wait_outer_height(scaled(UNFOLDED_HEIGHT, run.scale), "the whole window")
    desktop.screenshot()
    desktop.screenshot("window", crop=run.outer_geometry())
    countdown.press_go_until(run, "the window to fold to its strip", lambda: countdown.folded(run))
    # No tick changes what it shows: a tick's time, and a little more, watched.
    started = time.monotonic()

    def a_tick_later():
        assert run.title() == REFUSED, f"the title became «{run.title()}»"
        assert run.mapped(), "the window left the screen"
        assert desktop.no_tray_icon(), f"a tray icon: {desktop.tray_icons()}"
        return time.monotonic() - started > 12
    run.wait("a tick to pass", a_tick_later, timeout=30)
    desktop.screenshot("folded")
    assert countdown.close(run) == 0, run.output()


# -- beside other users: what the save writes through --------------------------

@pytest.fixture
def elsewhere():
    """Another user's private file and folder, outside the program's, that
    a planted link points to."""
    made = Path(tempfile.mkdtemp(prefix="dorvin-elsewhere."))
    (made / "folder").mkdir()
    (made / "precious.txt").write_bytes(b"precious")
    (made / "precious.txt").chmod(0o600)
    yield made
    shutil.rmtree(made)


def expect_untouched(elsewhere):
    assert (elsewhere / "precious.txt").read_bytes() == b"precious", "the planted link was written through"
    assert sorted(p.name for p in elsewhere.iterdir()) == ["folder", "precious.txt"]
    assert not list((elsewhere / "folder").iterdir()), "a file was made through the planted link"


def held(path):
    """What a planted name holds: its link's target, or its bytes."""
    return os.readlink(path) if path.is_symlink() else path.read_bytes()


PLANTED_ROWS = {
    "link-to-a-file": lambda at, elsewhere: at.symlink_to(elsewhere / "precious.txt"),
    "link-to-a-folder": lambda at, elsewhere: at.symlink_to(elsewhere / "folder"),
    "link-to-nothing": lambda at, elsewhere: at.symlink_to(elsewhere / "none"),
    "leftover-temporary-file": lambda at, elsewhere: at.write_bytes(b"half-writ"),
}


@pytest.mark.parametrize("row", PLANTED_ROWS)
def test_planted(countdown, desktop, elsewhere, row):
    # In a folder others can write to, something waits under the name an
    # earlier save used for its temporary file: the close saves past it,
    # what was planted stays as it was, and no temporary file is left.
    folder = countdown.folder
    folder.path.chmod(0o1777)
    planted = folder.file(countdown.OLD_TEMPORARY)
    PLANTED_ROWS[row](planted, elsewhere)
    kind, before = planted.lstat().st_mode, held(planted)
    run = countdown.start("07:40:00", TIMETABLE)
    run.wait_title(title(8, 0, 15))
    assert countdown.close(run) == 0, run.output()
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)
    assert not folder.file("dorvin.ini").is_symlink()
    expect_untouched(elsewhere)
    assert (planted.lstat().st_mode, held(planted)) == (kind, before), "what was planted changed"
    left = sorted(p.name for p in folder.path.iterdir())
    assert left == sorted([folder.exe.name, "dorvin.ini", countdown.OLD_TEMPORARY, "dorvin.txt"]), \
        f"files left: {left}"


def test_ini_link(countdown, desktop):
    # The user keeps dorvin.ini elsewhere through a link: the save writes
    # what it points to (in CR LF, where the user's copy had LF alone), and
    # the link stays a link to it.
    folder = countdown.folder
    kept = folder.path.with_name(folder.path.name + ".kept")
    kept.mkdir()
    target = kept / "settings.ini"
    settings = ini(300, 200, threshold_item(30))
    target.write_bytes(settings.replace(b"\r\n", b"\n"))
    folder.file("dorvin.ini").symlink_to(target)
    run = countdown.start("07:40:00", TIMETABLE)
    run.wait("the window at its saved place",
             lambda: countdown.stands_at(run.outer_geometry(), (300, 200)), saw=run.outer_geometry)
    assert countdown.close(run) == 0, run.output()
    link = folder.file("dorvin.ini")
    assert link.is_symlink() and os.readlink(link) == str(target), "the link was replaced"
    assert target.read_bytes() == settings, "the link's target does not hold the new settings"
    assert sorted(p.name for p in kept.iterdir()) == ["settings.ini"]
    assert sorted(p.name for p in folder.path.iterdir()) == sorted([folder.exe.name, "dorvin.ini",
                                                                    "dorvin.txt"])



# Timed: with the machine to itself, so that what is timed is the program.
@pytest.mark.ctest(timeout=240, serial=True)
def test_frozen_first(countdown, desktop):
    # The first copy is stopped (SIGSTOP) and answers no one: each later
    # start says so in a box, in good time, and ends once the box is
    # answered, writing nothing; the first, let go on, runs on and closes,
    # come forward where the later starts' requests waited for it.
    folder = countdown.folder
    first = countdown.start("07:40:00", TIMETABLE)
    first.wait_title(title(8, 0, 15))
    countdown.ready_to_stop(first)
    first.signal(signal.SIGSTOP)
    try:
        for attempt in range(countdown.LATER_STARTS):
            started = time.monotonic()
            run = countdown.launch("07:40:00")
            box = run.wait("the box", lambda: run.dialog(titled=PROGRAM_NAME), saw=run.describe)
            took = time.monotonic() - started
            print(f"frozen first: start {attempt + 1} showed its box after {took:.2f} s")
            if countdown.UNANSWERED_WITHIN is not None:
                assert took <= countdown.UNANSWERED_WITHIN, \
                    f"start {attempt + 1}: the box came after {took:.2f} s"
            elif attempt == 0:
                left_out(countdown.system, "the time to the box",
                         "as the system's own start of each process takes its part", "no other case")
            if attempt == 0:
                desktop.screenshot("unanswered")
                shown = countdown.box_text(run, box)
                assert shown == countdown.unanswered_box(), f"box text: «{shown}»"
            desktop.press_return_in(box)
            run.expect_clean_exit()
            assert folder.ini() is None, "a later start wrote dorvin.ini"
        countdown.expect_only_copy(first)
    finally:
        first.signal(signal.SIGCONT)
    assert countdown.close(first) == 0, first.output()
    if countdown.ANSWERS_LATE:
        assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None)), \
            "the first copy did not come forward"
    else:
        assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM), \
            "the first copy came forward for starts it had not answered"


# Wine's start at the normal rate, then four minutes for the day.
@pytest.mark.ctest(timeout=600, cost=100)
@pytest.mark.tray
def test_soak(countdown, desktop, expected_titles, sample_timetable):
    # A whole day on a fast clock, folded with "10分以上" so that the window
    # goes into the notification area and back at every departure. Every
    # title the window manager saw must be the engine's answer for a minute
    # of that day, in order, every trip into the notification area and back
    # must match the titles, and memory must stay flat from the first fold
    # on; after the day the program still ends cleanly.
    soak = SoakDay(desktop, countdown.folder, expected_titles, sample_timetable.read_bytes())
    run, fast = countdown.start_soak(soak.RATE)
    soak.watch(run.window)
    run.wait("a computed title", lambda: any(t.startswith("次") for t in soak.titles()),
             saw=soak.titles)
    run.wait("the window's controls to be drawn", lambda: desktop.shows_picture(run.window))
    countdown.press_go_until(run, "the window to leave the screen", lambda: not run.mapped())
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    desktop.screenshot("in-tray")
    rss_start = run.resident_kb()
    day_left = fast()

    def day_over():
        assert run.running(), "the program ended during the day"
        return soak.over()

    # The program's clock started a moment after this one, the more so on a
    # busy machine: its day ends that much later.
    wait_for("the day's last title", day_over, timeout=day_left + 60,
             saw=lambda: soak.titles()[-3:], interval=0.5)
    rss_end, rss_peak = run.resident_kb(), run.resident_kb("VmHWM")
    desktop.screenshot("end")
    soak.judge(f"{countdown.system} soak", rss_start, rss_end, rss_peak)
    ended = countdown.end_session(run)
    assert ended in (0, None), f"exit status {ended} after the day"

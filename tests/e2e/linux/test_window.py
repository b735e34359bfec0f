"""The countdown window, end to end: the real program on Xvfb under a real
window manager, its clock set with libfaketime, its title read as the window
manager sees it. What the Linux program alone is asked is here; what both
programs do alike is in ../test_countdown.py."""

import random
import re
import signal
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import pytest
import Xlib.X

from driver import (DEFAULT_POSITION, FOLDED_HEIGHT, NO_THRESHOLD_ITEM, ONE_DEPARTURE,
                    OUTER_WIDTH, PULL_BACK_TOP, Picture, ProgramFolder, QtCountdown, Runner, SCREEN,
                    TIMETABLE, UNFOLDED_HEIGHT, colour_distance, follows, ini, scaled,
                    threshold_item, title, wait_for)

pytestmark = pytest.mark.ctest(label="window")


def start(desktop, folder, at, **kwargs):
    """Starts the program and waits for the window manager to take its window."""
    return QtCountdown(desktop, folder).start(at, **kwargs)


@pytest.mark.every_wm
def test_strip(desktop, folder):
    # The close box ends the program through the close sequence, which
    # saves the settings; the strip moves the window by the pointer's
    # movement, and the position saved is the new one.
    folder.write("dorvin.txt", TIMETABLE)
    run = start(desktop, folder, "07:40:00")
    run.wait_title(title(8, 0, 15))
    run.click_close_box()
    run.expect_clean_exit()
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)

    run = start(desktop, folder, "07:40:00")
    run.wait_title(title(8, 0, 15))
    run.wait_geometry((*DEFAULT_POSITION, OUTER_WIDTH, UNFOLDED_HEIGHT))
    run.drag_strip((200, 100))
    moved = (DEFAULT_POSITION[0] + 200, DEFAULT_POSITION[1] + 100)
    run.wait_geometry((*moved, OUTER_WIDTH, UNFOLDED_HEIGHT), "the moved geometry")
    desktop.screenshot("moved")
    run.click_close_box()
    run.expect_clean_exit()
    # The move takes the focus from the threshold box, which must not choose
    # an item for it.
    assert folder.ini() == ini(*moved, NO_THRESHOLD_ITEM)


@pytest.mark.parametrize("scale", ["1.5", "2"])
def test_scaled(desktop, folder, scale):
    # At a scale factor the layout keeps its proportions, and the fold shows
    # the strip alone.
    factor = float(scale)
    folder.write("dorvin.txt", TIMETABLE)
    run = start(desktop, folder, "07:44:00", env={"QT_SCALE_FACTOR": scale})
    run.wait_title(title(8, 0, 11))
    position = scaled(DEFAULT_POSITION, factor)
    run.wait_geometry((*position, *scaled((OUTER_WIDTH, UNFOLDED_HEIGHT), factor)))
    run.wait("the window to be drawn", lambda: desktop.shows_picture(run.window))
    desktop.screenshot()
    run.click_go()
    run.wait_outer_height(scaled(FOLDED_HEIGHT, factor), "the window to fold")
    run.wait_geometry((*position, *scaled((OUTER_WIDTH, FOLDED_HEIGHT), factor)),
                      "the folded geometry")
    desktop.screenshot("folded")


def test_notray(desktop, folder):
    # No notification area: folding with a threshold keeps the window on screen.
    folder.write("dorvin.txt", ONE_DEPARTURE)
    folder.write("dorvin.ini", ini(*DEFAULT_POSITION, threshold_item(10)))
    run = start(desktop, folder, "07:40:00")
    run.wait_title(title(8, 0, 19))
    run.click_go()
    run.wait_outer_height(FOLDED_HEIGHT, "the window to fold")
    assert run.mapped(), "the window left the screen"
    desktop.screenshot()


def set_openbox_margins(desktop, bottom):
    """Keeps `bottom` pixels of the screen free, as a larger panel would:
    openbox takes its configuration afresh and shrinks the work area."""
    config = Path(desktop.env["XDG_CONFIG_HOME"]) / "openbox"
    config.mkdir(parents=True, exist_ok=True)
    rc = Path("/etc/xdg/openbox/rc.xml").read_text()
    assert "<bottom>0</bottom>" in rc, "openbox's configuration has no bottom margin"
    (config / "rc.xml").write_text(rc.replace("<bottom>0</bottom>", f"<bottom>{bottom}</bottom>", 1))
    desktop.run("openbox", "--reconfigure")


# With a bus comes a scratch settings folder, which openbox reads its
# configuration from.
@pytest.mark.dbus
@pytest.mark.tray
def test_shrunk_in_tray(desktop, folder):
    # Near the bottom, into the tray; there the work area loses 300 pixels
    # at the bottom. At 10 minutes the strip comes back wholly inside it.
    run = QtCountdown(desktop, folder).folded_into_tray("07:48:45", 11, ini(1100, 700, threshold_item(10)))
    set_openbox_margins(desktop, 300)
    run.wait("the work area to shrink", lambda: desktop.work_area()[3] <= SCREEN[1] - 300,
             saw=desktop.work_area)
    run.wait_mapped()
    run.wait_title(title(8, 0, 10))
    run.wait("the strip wholly in the smaller work area",
             lambda: run.outer_geometry()[:2] == (1100, desktop.work_area()[3] - FOLDED_HEIGHT),
             saw=lambda: f"{run.outer_geometry()} in {desktop.work_area()}")
    desktop.screenshot("back")


def test_copies_in_two_folders(desktop, folder, program):
    folder.write("dorvin.txt", TIMETABLE)
    other = ProgramFolder(program)
    try:
        other.write("dorvin.txt", TIMETABLE)
        first = start(desktop, folder, "07:40:00")
        second = start(desktop, other, "07:40:00")
        for run in (first, second):
            run.wait_title(title(8, 0, 15))
        desktop.screenshot()
        for run in (first, second):
            run.close()
            assert run.wait_end() == 0
    finally:
        other.remove()


@pytest.mark.parametrize("scale", ["1", "2"])
def test_threshold_box(desktop, folder, scale):
    # "30分以上" whole in the box, clear of its arrow, beside its label.
    factor = float(scale)
    folder.write("dorvin.txt", TIMETABLE)
    folder.write("dorvin.ini", ini(*DEFAULT_POSITION, threshold_item(30)))
    run = start(desktop, folder, "07:40:00", env={"QT_SCALE_FACTOR": scale})
    run.wait_title(title(8, 0, 15))
    run.wait("the window to be drawn", lambda: desktop.shows_picture(run.window))
    left, top = run.outer_geometry()[:2]
    # The edit field inside the box's frame, up to the arrow.
    field = (30 + 2, FOLDED_HEIGHT + 4 + 2, 73 - 2 - 11, 20 - 4)
    crop = (left + round(field[0] * factor), top + round(field[1] * factor),
            round(field[2] * factor), round(field[3] * factor))
    run.wait("the box to show its text", lambda: ink_box(desktop.screenshot("box", crop)),
             saw=lambda: ink_box(desktop.screenshot("box", crop)))
    ink = ink_box(desktop.screenshot("box", crop))
    # Scrolled to its end, a text too long would run up to the arrow.
    assert ink[0] + ink[2] <= crop[2] - round(2 * factor), \
        f"the text runs up to the arrow: ink {ink} in a field {crop[2]} wide"
    desktop.screenshot("window", crop=(left, top, *scaled((OUTER_WIDTH, UNFOLDED_HEIGHT), factor)))


def test_edge(desktop, folder):
    # A one-pixel outline round the window, in the desktop's colours, that
    # shows against a white window behind it, unfolded and folded.
    x = desktop.x.d
    screen = x.screen()
    left, top = DEFAULT_POSITION
    white = screen.root.create_window(left - 40, top - 40, OUTER_WIDTH + 80, UNFOLDED_HEIGHT + 80, 0,
                                      screen.root_depth, background_pixel=screen.white_pixel,
                                      override_redirect=True)
    white.map()
    x.sync()
    try:
        folder.write("dorvin.txt", TIMETABLE)
        run = start(desktop, folder, "07:40:00")
        run.wait_title(title(8, 0, 15))
        # Behind every other window, as a window the user worked in before.
        white.configure(stack_mode=Xlib.X.Below)
        x.sync()
        for step, height in (("unfolded", UNFOLDED_HEIGHT), ("folded", FOLDED_HEIGHT)):
            if step == "folded":
                run.click_go()
                run.wait_outer_height(FOLDED_HEIGHT, "the window to fold")
            geometry = (left, top, OUTER_WIDTH, height)
            run.wait_geometry(geometry)
            run.wait("the window to be drawn", lambda: desktop.shows_picture(run.window))
            # The pointer away, so that the close box is idle.
            desktop.point_at(left + OUTER_WIDTH // 2, top + height + 20)
            last = {}

            def outlined():
                ok, last["seen"] = edge_seen(desktop, step, geometry)
                return ok
            wait_for(f"the {step} window's outline against white", outlined, saw=lambda: last.get("seen"))
            print(f"{step}: outside, edge, inside: {last['seen']}")
        run.close()
        run.wait_end()
    finally:
        white.destroy()
        x.sync()


def edge_seen(desktop, step, geometry):
    """Whether the outermost pixels of the window at geometry differ from the
    white outside and from the window's own inside; and what was seen."""
    left, top, width, height = geometry
    picture = Picture(desktop.screenshot(f"edge-{step}"))
    low, middle = top + height - 3, left + width // 2
    sides = {"left": ((left - 1, low), (left, low), (left + 3, low)),
             "right": ((left + width, low), (left + width - 1, low), (left + width - 4, low)),
             "bottom": ((middle, top + height), (middle, top + height - 1), (middle, top + height - 4)),
             "top": ((middle, top - 1), (middle, top), (middle, top + 3))}
    seen = {side: tuple(picture[p] for p in points) for side, points in sides.items()}
    ok = all(outside == (255, 255, 255) and colour_distance(edge, outside) >= 60
             and colour_distance(edge, inside) >= 60 for outside, edge, inside in seen.values())
    return ok, seen


def ink_box(picture):
    """(left, top, width, height) of the dark pixels in a picture, or None."""
    found = subprocess.run(["convert", str(picture), "-colorspace", "gray", "-threshold", "50%",
                            "-bordercolor", "white", "-border", "1", "-format", "%@", "info:"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30, check=False)
    match = re.fullmatch(rb"(\d+)x(\d+)\+(\d+)\+(\d+)", found.stdout.strip())
    if not match:
        return None
    width, height, x, y = map(int, match.groups())
    if width == 0 or height == 0 or (width, height) == (1, 1):
        return None
    return x - 1, y - 1, width, height


def test_huge_caption(desktop, folder):
    # A minute token of ten million characters is the title as written. The
    # strip lays out no more of it than it can show, so a paint costs what
    # any paint costs, and a signal, as at log-off, is acted on at once.
    folder.write("dorvin.txt", b"+5\r\n*12," + b"0" * 10_000_000 + b"30\r\n")
    run = start(desktop, folder, "07:40:00")
    beginning = "次12:000000"
    run.wait("the long title", lambda: (run.title() or "").startswith(beginning), 60,
             saw=lambda: (run.title() or "")[:40])
    run.wait("the window to be drawn", lambda: desktop.shows_picture(run.window))
    desktop.screenshot("window", crop=run.outer_geometry())
    run.signal(signal.SIGTERM)
    assert run.wait_end(10) == 0, "exit status after the signal"
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)


# Ways a user starts the program with an end signal ignored: nohup, and a
# shell that ignores SIGINT for what it starts.
IGNORED_SIGNALS = {
    "nohup": (["nohup"], signal.SIGHUP),
    "sigint-ignored": (["sh", "-c", 'trap "" INT; exec "$0" "$@"'], signal.SIGINT),
}


def ignored_signals(pid):
    """The signals a process ignores, as numbers."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("SigIgn:"):
            mask = int(line.split()[1], 16)
            return {number for number in range(1, 65) if mask & (1 << (number - 1))}
    raise AssertionError(f"no SigIgn for {pid}")


@pytest.mark.parametrize("way", IGNORED_SIGNALS)
def test_ignored_signal(desktop, folder, way):
    # A signal ignored when the program starts stays ignored: it neither
    # ends the program nor loses a tick, and the close still saves.
    prefix, number = IGNORED_SIGNALS[way]
    folder.write("dorvin.txt", TIMETABLE)
    run = QtCountdown(desktop, folder, Runner(prefix=prefix)).start("07:40:50")
    run.wait_title(title(8, 0, 15))
    assert number in ignored_signals(run.pid), f"{signal.Signals(number).name} is caught"
    run.signal(number)
    # The next minute's tick comes all the same.
    run.wait_title(title(8, 0, 14))
    assert run.running(), "the program ended"
    run.close()
    assert run.wait_end() == 0, run.output()
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)


# Thirty starts of the program: on a busy machine each takes seconds.
@pytest.mark.ctest(timeout=360, cost=50)
def test_killsave(desktop, folder):
    # Killed at random moments while saving, the file is always whole.
    folder.write("dorvin.txt", TIMETABLE)
    # Saved beyond the screen's bottom right corner: pulled back at the start,
    # the save keeps it there.
    old = ini(5000, 3000, 7)
    new = ini(SCREEN[0] - OUTER_WIDTH, SCREEN[1] - PULL_BACK_TOP, NO_THRESHOLD_ITEM)
    runs, kept = 30, {old: 0, new: 0}
    for attempt in range(runs):
        folder.write("dorvin.ini", old)
        run = start(desktop, folder, "07:40:00")
        run.wait_title(title(8, 0, 15))
        # Drawn, so that start-up is over and the save alone is being timed.
        run.wait("the window's controls to be drawn", lambda: desktop.shows_picture(run.window))
        run.signal(signal.SIGTERM)  # saves, as at log-off
        # From at once to a few milliseconds: before, during and after the save.
        if random.randrange(4):
            time.sleep(random.randrange(60) / 10000)
        run.signal(signal.SIGKILL)
        run.wait_end()
        left = folder.ini()
        assert left in kept, f"run {attempt} left dorvin.ini as {left!r}"
        kept[left] += 1
    print(f"killsave: {runs} runs, old file kept {kept[old]} times, new file {kept[new]} times")
    assert kept[new] > 0, "the save never completed: the test proved nothing"


@pytest.mark.ctest(label=None, timeout=60, serial=False, group="driver")
def test_follows_rejects_a_title_out_of_order():
    # The soak's verdict itself: a title seen out of order or not the
    # engine's fails it, a run cut short fails it.
    expected = ["a", "b", "c", "d"]
    assert follows(["a", "c", "d"], expected, 4) == 3
    with pytest.raises(AssertionError, match="out of order"):
        follows(["a", "c", "b"], expected, 4)
    with pytest.raises(AssertionError, match="ended early"):
        follows(["a", "b"], expected, 4)


# Typing into the threshold box's edit field leaves no item chosen, even
# when the text is an item's own: no threshold applies, and -1 is saved.
# Choosing with the keyboard is the control: that item is saved.
@dataclass
class TypedRow:
    keys: tuple  # what the user does in the threshold box, after a click into it
    typed: str = ""  # text typed first, over the selected text
    go: bool = False  # "Go!" pressed before the close
    threshold: int = threshold_item(10)  # the item dorvin.ini starts with
    saved: int = NO_THRESHOLD_ITEM


TYPED_ROWS = {
    "item-text-return": TypedRow(("Return",), "OFF"),
    "item-text": TypedRow((), "OFF"),
    # "Go!" takes the focus from the box: that commits no text either.
    "item-text-go": TypedRow((), "OFF", go=True),
    "nothing-go": TypedRow((), threshold=NO_THRESHOLD_ITEM, go=True),
    "keyboard": TypedRow(("alt+Down", "Down", "Return"), saved=threshold_item(5)),
}


@pytest.mark.parametrize("row", TYPED_ROWS.values(), ids=TYPED_ROWS.keys())
def test_typed(desktop, folder, row):
    folder.write("dorvin.txt", TIMETABLE)
    folder.write("dorvin.ini", ini(300, 200, row.threshold))
    run = start(desktop, folder, "07:40:00")
    run.wait_title(title(8, 0, 15))
    run.wait("the window's controls to be drawn", lambda: desktop.shows_picture(run.window))
    run.edit_threshold(row.typed)
    for key in row.keys:
        run.desktop.key(key)
        if key == "alt+Down":
            run.wait("the threshold box's list", lambda: run.popup() is not None, saw=run.describe)
    run.wait("the threshold box's list to close", lambda: run.popup() is None, saw=run.describe)
    if row.go:
        run.click_go()
        run.wait_outer_height(FOLDED_HEIGHT, "the window to fold")
    desktop.screenshot()
    left, top, _, _ = run.outer_geometry()
    run.close()
    run.expect_clean_exit()
    assert folder.ini() == ini(left, top, row.saved)

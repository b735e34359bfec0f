"""The Windows program under Wine, in a Japanese locale (ANSI code page 932),
on Xvfb with a window manager and, where a case needs one, a notification
area. The clock is set with libfaketime, which Wine's clock follows."""

import os
import subprocess
import time
from pathlib import Path

import pytest

from driver import (CALCULATING, DEFAULT_POSITION, FOLDED_HEIGHT, NOT_FOUND, ONE_DEPARTURE, OUTER_WIDTH,
                    PROGRAM_NAME, SCREEN, TIMETABLE, UNFOLDED_HEIGHT, WIN32_GO_BUTTON, WINE_TIMEOUT,
                    WINESERVER, Program, SoakDay, SwitchedClock, check_departures, ini, soft_wait,
                    title, wait_for, wine_folder)

# Wine starts slowly and drops clicks while the machine is busy with the
# other desktops: each Wine case gets the machine to itself.
pytestmark = pytest.mark.ctest(label="wine", timeout=180, serial=True)

def start(desktop, wine, at, timetable=None, settings=None):
    folder, runner = wine
    if timetable is not None:
        folder.write("dorvin.txt", timetable)
    if settings is not None:
        folder.write("dorvin.ini", settings)
    return Program(desktop, folder, at, runner=runner)


def folded_into_tray(desktop, wine, at, minutes_left):
    """As under Linux: one departure at 8:00, "10分以上", folded while more
    than 10 minutes are left, so that the window leaves for the tray."""
    run = start(desktop, wine, at, ONE_DEPARTURE, ini(*DEFAULT_POSITION, 2))
    run.wait_framed()
    run.wait_title(title(8, 0, minutes_left))
    run.press_go_until("the window to leave the screen", lambda: not run.mapped(),
                       go=WIN32_GO_BUTTON)
    return run


def strip_only(run):
    """The window draws its own strip and has no frame of the system's:
    folded, it is the strip alone."""
    return run.client_height() == FOLDED_HEIGHT


def icon_docked(desktop):
    """Wine's icon, once docked, sits at the origin of the panel's socket for it."""
    return any(desktop.x.placement(w) == (0, 0, 24, 24)
               for w in desktop.x.windows_of_class("explorer.exe"))


def test_title(desktop, wine):
    run = start(desktop, wine, "07:40:00", TIMETABLE)
    run.wait_framed()
    run.wait_title(title(8, 0, 15))
    run.wait("the window to be kept on top", run.always_on_top, saw=run.state)
    desktop.screenshot()


def test_go(desktop, wine):
    run = start(desktop, wine, "07:44:00", TIMETABLE)
    run.wait_framed()
    run.wait_title(title(8, 0, 11))
    run.press_go_until("the window to fold to its strip", lambda: strip_only(run),
                      go=WIN32_GO_BUTTON)
    assert run.mapped(), "folding alone hid the window"
    desktop.screenshot()


@pytest.mark.tray
def test_tray(desktop, wine):
    run = folded_into_tray(desktop, wine, "07:48:50", 11)
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    desktop.screenshot("in-tray")
    run.wait_mapped()
    run.wait("the icon to go", desktop.no_tray_icon, saw=desktop.tray_icons)
    # The tick that brings the window back sets the new title after it, and
    # Wine passes it on to the X window later still.
    run.wait_title(title(8, 0, 10))
    run.wait("the window to be folded on its return", lambda: strip_only(run),
             saw=run.client_height)
    desktop.screenshot("back")


@pytest.mark.tray
@pytest.mark.xfail(strict=True, reason="Wine maps every window of a process with the user time of one "
                   "window it shares among them, never 0, so openbox focuses a window shown with "
                   "SW_SHOWNOACTIVATE; on Windows that call leaves the keyboard where it is")
def test_focus(desktop, wine):
    # As under Linux: the return at 10 minutes leaves the keyboard with the
    # program the user types in.
    run = folded_into_tray(desktop, wine, "07:48:45", 11)
    typing = desktop.typing_window()
    run.wait_mapped()
    run.wait_title(title(8, 0, 10))
    desktop.screenshot("back")
    typing.expect_keyboard_kept()


@pytest.mark.tray
def test_doubleclick(desktop, wine):
    run = folded_into_tray(desktop, wine, "07:40:00", 19)
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    if not soft_wait("the icon to be docked", lambda: icon_docked(desktop), 10):
        pytest.skip("Wine put its icon outside the notification area's socket; "
                    "no double click can reach it")
    # Wine's notification area may miss a double click that comes with the
    # pointer's arrival: try again until the window shows, a few times.
    for _ in range(5):
        desktop.double_click_tray_icon()
        if soft_wait("the window to come back", run.mapped, 3):
            break
    else:
        pytest.skip("Wine's notification area passed none of 5 double clicks on to the program")
    run.wait("the unfolded window", lambda: (run.client_height() or 0) > FOLDED_HEIGHT, saw=run.state)
    run.wait("the icon to go", desktop.no_tray_icon, saw=desktop.tray_icons)
    desktop.screenshot("back")
    run.close_until_ended()
    assert wine[0].ini() == ini(*DEFAULT_POSITION, 0)


def test_settings(desktop, wine):
    run = start(desktop, wine, "07:40:00", TIMETABLE, ini(300, 200, 1))
    run.wait_framed()
    run.wait_title(title(8, 0, 15))
    # The window manager's frame lies a few pixels inside Windows' own.
    def placed():
        left, top, _, _ = run.outer_geometry()
        return 300 <= left < 310 and 200 <= top < 210
    run.wait("the window at its saved position", placed, saw=run.outer_geometry)
    run.close_until_ended()
    assert wine[0].ini() == ini(300, 200, 1)
    desktop.screenshot()


# Saved places, and the places Windows may report on close: without a
# panel the work area is the whole screen. The program brings the title
# strip in; the window manager may go further and keep the whole framed
# window in, which is no less right.
WINE_PLACE_ROWS = {
    "inside": ((700, 500), [(700, 500)]),
    "close-box-only": ((-130, -15), [(0, 0)]),
    "far-beyond": ((2147483647, 2147483647),
                   [(SCREEN[0] - OUTER_WIDTH, SCREEN[1] - height)
                    for height in (FOLDED_HEIGHT, UNFOLDED_HEIGHT)]),
}


@pytest.mark.parametrize("row", WINE_PLACE_ROWS)
def test_placed(desktop, wine, row):
    saved, allowed = WINE_PLACE_ROWS[row]
    run = start(desktop, wine, "07:40:00", TIMETABLE, ini(*saved, 0))
    run.wait_framed()
    run.wait_title(title(8, 0, 15))
    desktop.screenshot()
    run.close_until_ended()
    assert wine[0].ini() in [ini(*place, 0) for place in allowed]


@pytest.mark.tray
def test_second_copy(desktop, wine):
    # As under Linux: started again from its folder while in the tray, the
    # first copy comes back unfolded with "OFF", and the second ends.
    folder, runner = wine
    run = folded_into_tray(desktop, wine, "07:40:00", 19)
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    second = Program(desktop, folder, "07:40:10", runner=runner)
    status = second.wait_end()
    assert status == 0, f"the second copy ended with {status}: {second.output()}"
    run.wait_mapped()
    run.wait("the unfolded window", lambda: (run.client_height() or 0) > FOLDED_HEIGHT, saw=run.state)
    run.wait("the icon to go", desktop.no_tray_icon, saw=desktop.tray_icons)
    assert folder.ini() == ini(*DEFAULT_POSITION, 2), "the second copy wrote dorvin.ini"
    desktop.screenshot("back")
    run.close_until_ended()
    assert folder.ini() == ini(*DEFAULT_POSITION, 0)


def test_missing(desktop, wine):
    run = start(desktop, wine, "07:40:00")
    box = run.wait("the missing-file box", lambda: run.dialog(titled=PROGRAM_NAME),
                   saw=run.describe)
    assert desktop.x.text(box, "_NET_WM_NAME") == PROGRAM_NAME
    desktop.screenshot()
    desktop.press_return_in(box)
    run.wait_end()
    assert wine[0].ini() is None, "dorvin.ini was written"


@pytest.mark.tray
def test_contract(desktop, wine):
    # What the toolkit promises, checked against the Win32 backend, as it is
    # against the others by CTest.
    path = os.environ.get("DORVIN_WIN32_CONTRACT")
    if not path or not os.path.isfile(path):
        pytest.skip("no Win32 contract check built (DORVIN_WIN32_CONTRACT)")
    folder, runner = wine
    check = subprocess.run([*runner.prefix, path], env={**desktop.env, **runner.env},
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=WINE_TIMEOUT,
                           check=False)
    output = check.stdout.decode(errors="replace")
    print(output)
    assert check.returncode == 0 and " 0 failed" in output, output


@pytest.mark.ctest(label=None, timeout=60, serial=False)
def test_check_departures_rejects_a_wrong_trip():
    # The soak's verdict on the trips itself: a trip too many, one missing or
    # one at the wrong minute fails it.
    far, near, dash = title(5, 52, 11), title(5, 52, 10), "ダッシュすれば..."
    good = [("mapped", False), ("title", far), ("title", near), ("mapped", True),
            ("title", dash), ("title", title(6, 5, 12)), ("mapped", False)]
    assert check_departures(good) == 1
    early = [("mapped", False), ("mapped", True), ("title", far), ("title", near),
             ("title", dash), ("title", title(6, 5, 12)), ("mapped", False)]
    with pytest.raises(AssertionError, match="came back between"):
        check_departures(early)
    with pytest.raises(AssertionError, match="came back 0 times"):
        check_departures([e for e in good if e != ("mapped", True)])
    with pytest.raises(AssertionError, match="came back 2 times"):
        check_departures(good + [("mapped", True)])


# Wine's start at the normal rate, then four minutes for the day.
@pytest.mark.ctest(timeout=600, cost=100)
@pytest.mark.tray
def test_soak(desktop, wine, request, sample_timetable):
    # A whole day on a fast clock, folded with "10分以上" so that the window
    # goes into the notification area and back at every departure. Every
    # title must be the engine's answer for a minute of that day, in order,
    # every trip into the notification area and back must match the titles,
    # and memory must stay flat.
    #
    # Wine times its own start-up waits (services answering, the desktop's
    # explorer coming up) on the wineserver's clock, and on a clock hundreds
    # of times as fast they all run out at once: Wine never shows a window. The
    # program's timer is the wineserver's too, so the whole of Wine must run
    # fast for its ticks to. All of Wine's processes read one clock from a
    # file: it runs at the normal rate until the window is up and in the
    # notification area, then fast from where it stands.
    expected_titles = request.config.getoption("expected_titles")
    if not expected_titles:
        pytest.skip("no --expected-titles given")
    folder, runner = wine
    soak = SoakDay(desktop, folder, expected_titles, sample_timetable.read_bytes())

    # The prefix's first server runs on the true clock: the program must
    # start its own, which reads the clock file like the program.
    subprocess.run([WINESERVER, "-w"], env={**desktop.env, **runner.env}, timeout=60)
    clock = SwitchedClock(desktop.dir / "clock", "00:00:00")
    # File times stay true: on shifted ones Wine takes the prefix for out of
    # date and updates it before the program starts.
    run = Program(desktop, folder, None, runner=runner, clock=clock, env={"NO_FAKE_STAT": "1"})
    window = run.wait_framed()
    # Wine runs the program in the process it was started as: its memory is
    # that process's.
    assert Path(f"/proc/{run.pid}/cmdline").read_bytes().split(b"\0")[0].endswith(b"dorvin.exe")
    soak.watch(window)
    run.wait("a computed title", lambda: run.title().startswith("次"), saw=run.title)
    run.press_go_until("the window to leave the screen", lambda: not run.mapped(),
                       go=WIN32_GO_BUTTON)
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    desktop.screenshot("in-tray")
    rss_start = run.resident_kb()
    clock.speed_up(soak.RATE)
    day_left = 86400 - (time.time() - clock.started)

    def day_over():
        assert run.running(), "the program ended during the day"
        return soak.over()

    wait_for("the day's last title", day_over, timeout=day_left / soak.RATE + 60,
             saw=lambda: soak.titles()[-3:], interval=0.5)
    rss_end, rss_peak = run.resident_kb(), run.resident_kb("VmHWM")
    desktop.screenshot("end")
    soak.judge("wine soak", rss_start, rss_end, rss_peak)


# Renamed 時刻表.exe in a folder 予定表: both end in a character whose second
# byte in code page 932 is "\\" (表 0x95 0x5C, 予 0x97 0x5C). The folder is
# still found, and the boxes are titled with the program's name.
RENAMED = "時刻表"
RENAMED_NAMES = (f"{RENAMED}.exe", "dorvin e2e 予定表.")
RENAMED_ROWS = {
    "beside": TIMETABLE,  # the countdown, and dorvin.ini written beside the program on close
    # A full-width character in the timetable: its box, then an idle window.
    "box": TIMETABLE + "*9,００\r\n".encode("cp932"),
    "missing": None,  # the missing-file box, and an end without dorvin.ini
}


@pytest.fixture
def renamed_wine(request, desktop):
    yield from wine_folder(request, desktop, *RENAMED_NAMES)


@pytest.mark.parametrize("timetable", RENAMED_ROWS.values(), ids=RENAMED_ROWS.keys())
def test_renamed(desktop, renamed_wine, timetable):
    wine = renamed_wine
    folder = wine[0]
    assert "予定表" in str(folder.path) and folder.exe.name == f"{RENAMED}.exe"
    run = start(desktop, wine, "07:40:00", timetable)
    if timetable != TIMETABLE:
        box = run.wait(f"a box titled «{RENAMED}»", lambda: run.dialog(titled=RENAMED),
                       saw=run.describe)
        desktop.screenshot("box")
        desktop.press_return_in(box)
        run.wait("the box to go", lambda: not desktop.x.mapped(box), saw=run.describe)
    if timetable is None:
        run.wait_end()
        assert folder.ini() is None, "dorvin.ini was written"
        return
    run.wait_framed()
    if timetable == TIMETABLE:
        run.wait_title(title(8, 0, 15))
    else:
        run.wait("the idle title", lambda: run.title() in (CALCULATING, NOT_FOUND), saw=run.title)
    desktop.screenshot()
    run.close_until_ended()
    assert folder.ini() == ini(*DEFAULT_POSITION, -1), "dorvin.ini beside the program"

"""The Windows program under Wine beside other users and other programs: one
folder, however it is reached, runs one copy; the messages any program may
send it, with any values, break nothing. What its save writes through (a
planted temporary name, a link at dorvin.ini) and a first copy that does not
answer are asked of both programs in ../test_countdown.py.

Wine's exceptions inside a window procedure are swallowed: the traces that
every Wine case checks (driver.wine_runner) tell them."""

import os
import re
import subprocess
from pathlib import Path

import pytest

from driver import (DEFAULT_POSITION, PROGRAM_NAME, TIMETABLE, TOO_LARGE_BOX, TOOLS, WINE,
                    WindowsCountdown, box_texts, built_tool, ini, soft_wait, threshold_item, title,
                    windows_of_class, wine_case)

pytestmark = wine_case()

AT = "07:40:00"
COUNTDOWN = title(8, 0, 15)
# dorvin.ini with bare line feeds: read alike, written back with CR LF, so
# that a save shows.
LF_SETTINGS = b"%d\n%d\n0\n" % DEFAULT_POSITION
SAVED = ini(*DEFAULT_POSITION, threshold_item(None))


def wine_path(runner, *args):
    """What `winepath` prints for args, in the case's prefix."""
    done = subprocess.run([WINE, "winepath", *args], env={**os.environ, **runner.env},
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60, check=True)
    return done.stdout.decode().strip()


def second_drive(folder, runner):
    """The program through a drive letter of its own: a Wine drive is a link
    in the prefix's dosdevices to the folder it shows. Wine names a Unix
    folder by one drive whatever path reached it, so that the program's own
    path reads alike either way; the volume and file index must too."""
    drive = Path(runner.env["WINEPREFIX"]) / "dosdevices" / "y:"
    drive.symlink_to(folder.path)
    return r"Y:\dorvin.exe"


def short_name(folder, runner):
    """The program through its folder's 8.3 name, as Windows gives it."""
    long = wine_path(runner, "-w", str(folder.exe))
    short = wine_path(runner, "-s", long)
    assert short != long and "~" in short, f"no short name for {long}: {short}"
    return short


REACHED = {"second-drive": second_drive, "short-name": short_name}


@pytest.mark.tray
@pytest.mark.parametrize("reach", REACHED.values(), ids=REACHED.keys())
def test_one_folder_however_reached(desktop, wine, reach):
    # The first copy in the tray with "10分以上"; the program started again
    # from the same folder by another path: the first comes back unfolded,
    # the second ends at once and writes nothing.
    folder, runner = wine
    # The other path is there before the first start, as a drive letter
    # given at logon is: Wine tells a folder's volume by the drive letter it
    # finds for it, and a drive made later would change that under a
    # running copy.
    exe = reach(folder, runner)
    countdown = WindowsCountdown(desktop, folder, runner)
    first = countdown.folded_into_tray(AT, 19)
    first.wait("the icon in the notification area", desktop.tray_icon_shown)
    second = countdown.launch(AT, command=[*runner.prefix, exe])
    status = second.wait_end()
    assert status == 0, f"the second copy through {exe} ended with {status}: {second.output()}"
    first.wait_mapped("the first copy to come back")
    countdown.wait_unfolded(first, "the first copy to unfold")
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(10)), "the second copy wrote dorvin.ini"
    desktop.screenshot("back")
    assert countdown.close(first) == 0, first.output()
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None))


def test_folder_held(desktop, wine):
    # While the copy runs, a Windows program of the same prefix can neither
    # rename its folder nor remove it: no folder made anew at its path can
    # take the copy's settings. (Wine's share modes bind Wine's processes
    # alone, so the attempt is made through Wine's own command line.)
    folder, runner = wine
    run = WindowsCountdown(desktop, folder, runner).start(AT, TIMETABLE, LF_SETTINGS)
    run.wait_title(COUNTDOWN)
    where = wine_path(runner, "-w", str(folder.path)).rstrip("\\")
    for command in (["move", where, where + "-moved"], ["rd", "/s", "/q", where]):
        done = subprocess.run([WINE, "cmd", "/c", *command], env={**desktop.env, **runner.env},
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        print(command[0], done.returncode, done.stdout.decode(errors="replace").strip())
        assert folder.path.is_dir(), f"{command[0]} took the running copy's folder away"
    assert not Path(str(folder.path) + "-moved").exists()
    assert run.close_until_ended() == 0, run.output()
    assert folder.ini() == SAVED


def test_huge_settings(desktop, wine):
    # A sparse gigabyte at dorvin.ini: the box comes at once, unread, the
    # countdown runs, and the close writes a good file.
    folder, runner = wine
    with open(folder.file("dorvin.ini"), "wb") as huge:
        huge.write(LF_SETTINGS)
        huge.truncate(1 << 30)
    countdown = WindowsCountdown(desktop, folder, runner)
    run = countdown.launch(AT, TIMETABLE)
    box = run.wait("the box of the settings", lambda: run.dialog(titled=PROGRAM_NAME), saw=run.describe)
    resident = run.resident_kb()
    print(f"resident {resident} kB with the box up")
    assert resident < 64 * 1024, "the file was read"
    probe = TOOLS.get("DORVIN_TEXT_PROBE")
    if probe and os.path.isfile(probe):
        boxes = soft_wait("the box's text", lambda: windows_of_class(probe, runner, desktop, "#32770"),
                          runner.timeout)
        assert boxes and [box_texts(b) for b in boxes] == [[TOO_LARGE_BOX]], f"boxes: {boxes}"
    desktop.press_return_in(box)
    run.wait("the box to go", lambda: run.dialog(titled=PROGRAM_NAME) is None, saw=run.describe)
    countdown.wait_taken(run)
    run.wait_title(COUNTDOWN)
    assert run.close_until_ended() == 0, run.output()
    # A good file of three lines, no item chosen. (The place it holds is
    # not checked here: after a box before the first show, Wine's idea of
    # the window's place can differ from the window manager's.)
    lines = folder.ini().split(b"\r\n")
    assert len(lines) == 4 and lines[2] == b"-1" and lines[3] == b"", folder.ini()
    assert all(re.fullmatch(rb"-?\d+", line) for line in lines[:2]), folder.ini()


def message_probe():
    return built_tool("DORVIN_MESSAGE_PROBE", "message probe")


def send_odd_messages(desktop, runner):
    """Runs the message probe; its report as {row: result}. A row whose
    rectangle could not be put into the countdown's memory is left out."""
    done = subprocess.run([*runner.prefix, message_probe()], env={**desktop.env, **runner.env},
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    report = done.stdout.decode(errors="replace")
    print(report)
    assert done.returncode == 0, report
    sent = dict(line.split(" ", 1) for line in report.splitlines())
    answered = {name: result for name, result in sent.items() if result != "no-memory"}
    assert set(answered.values()) == {"sent"}, f"the window did not answer: {report}"
    assert "rect-unreadable" in answered and "dpi-huge-no-rect" in answered, report
    return answered


# Resident size the odd messages may add at most: an icon at the size of a
# DPI of 65535 alone takes hundreds of megabytes.
MESSAGES_GROWTH_KB = 10 * 1024


def test_messages_from_other_programs(desktop, wine):
    # Another program sends the countdown a DPI of 0, 1, ten times and far
    # beyond any screen's, two DPIs for the two axes, a DPI change with no
    # rectangle, one it cannot read, one larger than every screen and one
    # off them all, the tray icon's message and the second start's with
    # values they never carry, and settings changes: the window keeps its
    # size and place, counts on, and closes as ever; the traces' check fails
    # the case on any fault they caused.
    folder, runner = wine
    # Late in a minute, so that the next one comes soon after the messages.
    run = WindowsCountdown(desktop, folder, runner).start("07:40:45", TIMETABLE, LF_SETTINGS)
    shown = run.wait("a countdown title", lambda: re.fullmatch(r"次8:00\(あと(\d+)分\)", run.title() or ""),
                     saw=run.title)
    left = int(shown.group(1))
    before, rss_before = run.outer_geometry(), run.resident_kb()
    send_odd_messages(desktop, runner)
    run.wait_title(title(8, 0, left - 1))
    desktop.screenshot("after")
    rss_after = run.resident_kb()
    print(f"resident {rss_before} kB before the messages, {rss_after} kB after")
    assert rss_after <= rss_before + MESSAGES_GROWTH_KB
    assert run.outer_geometry() == before, "the window changed its size or place"
    assert run.close_until_ended() == 0, run.output()
    assert folder.ini() == SAVED


@pytest.mark.tray
def test_messages_in_the_tray(desktop, wine):
    # The same messages while the window is hidden with its icon in the
    # notification area, where a new DPI reaches the icon: no icon is made
    # at a size the system never asks for, and the window comes back by
    # itself as the minutes left reach the threshold.
    folder, runner = wine
    countdown = WindowsCountdown(desktop, folder, runner)
    settings = ini(*DEFAULT_POSITION, threshold_item(10))
    run = countdown.folded_into_tray("07:48:40", 11, settings)
    run.wait("the icon in the notification area", desktop.tray_icon_shown, saw=desktop.tray_icons)
    rss_before = run.resident_kb()
    send_odd_messages(desktop, runner)
    rss_after = run.resident_kb()
    print(f"resident {rss_before} kB before the messages, {rss_after} kB after")
    assert rss_after <= rss_before + MESSAGES_GROWTH_KB
    # At 7:49 ten minutes are left.
    run.wait_mapped()
    run.wait_title(title(8, 0, 10))
    desktop.screenshot("back")
    assert run.close_until_ended() == 0, run.output()
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(10))

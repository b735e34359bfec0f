"""The Windows program under Wine, in a Japanese locale (ANSI code page 932),
on Xvfb with a window manager and, where a case needs one, a notification
area: what it alone is asked (its backend's contract, a day's soak on Wine's
clock, its icon resource) and the checks of Wine's traces; what both programs
do alike, a program renamed in code page 932 included, is in
../test_countdown.py. The clock is set with libfaketime, which Wine's clock
follows."""

import subprocess
import time
from pathlib import Path

import pytest

from driver import (Program, SoakDay, SwitchedClock, WINE_TIMEOUT, built_tool, check_departures,
                    end_wineserver, icon_images, loaded_libraries, title, trace_faults, wait_for,
                    wine_case)

pytestmark = wine_case()


@pytest.mark.tray
def test_contract(desktop, wine):
    # What the toolkit promises, checked against the Win32 backend, as it is
    # against the others by CTest.
    path = built_tool("DORVIN_WIN32_CONTRACT", "Win32 contract check")
    folder, runner = wine
    check = subprocess.run([*runner.prefix, path], env={**desktop.env, **runner.env},
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=WINE_TIMEOUT,
                           check=False)
    output = check.stdout.decode(errors="replace")
    print(output)
    assert check.returncode == 0 and " 0 failed" in output, output


@pytest.mark.ctest(label=None, timeout=60, serial=False, group="driver")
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


# Wine's traces of a start, cut short: explorer (004c) and winedevice (0070)
# with their own handled exceptions and fixmes, then the program (0110).
TRACES = r"""004c:0050:trace:loaddll:build_module Loaded L"C:\\windows\\system32\\explorer.exe" at 0000000140000000: builtin
004c:0050:trace:seh:dispatch_exception code=6ba flags=0 addr=000000007B013D7E ip=7b013d7e
004c:0050:warn:seh:dispatch_exception unknown exception (code=6ba) raised
004c:0050:trace:seh:RtlRestoreContext returning to 000000031C5F65DA stack 000000000021EC20
0070:008c:fixme:hid:handle_IRP_MN_QUERY_ID Unhandled type 00000005
0070:008c:warn:heap:RtlFreeHeap invalid ptr
0110:0114:trace:loaddll:build_module Loaded L"Z:\\tmp\\dorvin e2e\\dorvin.exe" at 0000000140000000: native
0110:0114:trace:seh:dispatch_exception code=40010006 flags=0 addr=000000007B012F0A ip=7b012f0a
0110:0114:warn:seh:dispatch_exception OUTPUT_DEBUG_STRING exception (code=40010006) raised
0110:0114:fixme:imm:ImeSetActiveContext (0000000000010080, 1): stub
"""
ACCESS_VIOLATION = """0110:0114:trace:seh:dispatch_exception code=c0000005 flags=0 addr=0000000140015045 ip=140015045
0110:0114:warn:seh:dispatch_exception EXCEPTION_ACCESS_VIOLATION exception (code=c0000005) raised
0110:0114:trace:seh:call_handler handler at 000000014003E350 returned 1
0110:0114:err:seh:KiUserCallbackDispatcher ignoring exception
"""
FAULTS = {
    "none": ("", []),
    "ignored-access-violation": (ACCESS_VIOLATION, [ACCESS_VIOLATION.splitlines()[i] for i in (0, 1, 3)]),
    "heap-warning": ("0110:0118:warn:heap:validate_free invalid block\n",
                     ["0110:0118:warn:heap:validate_free invalid block"]),
    # The program's process told by its executable's path cut short.
    "long-path": ('0200:0204:trace:loaddll:build_module Loaded L"Z:\\\\tmp\\\\xxxxxxxxxxxx"... at '
                  '0000000140000000: native\n0200:0204:err:seh:KiUserCallbackDispatcher ignoring exception\n',
                  ["0200:0204:err:seh:KiUserCallbackDispatcher ignoring exception"]),
    "crash": ("wine: Unhandled page fault on read access to 00000000000000C9 at address 0000000140015045\n",
              ["wine: Unhandled page fault on read access to 00000000000000C9 at address 0000000140015045"]),
}


@pytest.mark.ctest(label=None, timeout=60, serial=False, group="driver")
@pytest.mark.parametrize("added", FAULTS.values(), ids=FAULTS.keys())
def test_trace_faults(added):
    # The check on Wine's traces: the program's faults are quoted, Wine's own
    # processes and the program's handled first-chance exceptions pass.
    text, expected = added
    assert trace_faults(TRACES + text) == expected


# shell32 loaded by explorer (004c), then by the program (0110).
SHELL32 = r'L"C:\\windows\\system32\\shell32.dll" at 00006FFFF0000000: builtin'
LOADED_ROWS = {
    "start": ("", {"dorvin.exe"}),
    "explorer's": (f"004c:0050:trace:loaddll:build_module Loaded {SHELL32}\n", {"dorvin.exe"}),
    "own": (f"0110:0114:trace:loaddll:build_module Loaded {SHELL32}\n", {"dorvin.exe", "shell32.dll"}),
}


@pytest.mark.ctest(label=None, timeout=60, serial=False, group="driver")
@pytest.mark.parametrize("added", LOADED_ROWS.values(), ids=LOADED_ROWS.keys())
def test_loaded_libraries(added):
    # The DLLs of the program's process alone, by file name, as the check
    # that shell32 comes late reads them.
    text, expected = added
    assert loaded_libraries(TRACES + text) == expected


# Every size Windows asks for of a small and a large icon, 96 to 192 dpi.
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64]


@pytest.mark.ctest(label=None, timeout=60, serial=False)
@pytest.mark.needs("windows_exe")
def test_icon_resource(request):
    # Read from the program file: the icon has an image of every size, each
    # in 32-bit colour with its alpha (a palette's one-bit mask would notch
    # and dot its smoothed edges), clear in its outer pixels and opaque in
    # its middle.
    exe = request.config.getoption("windows_exe")
    if not exe:
        pytest.skip("no --windows-exe given")
    images = icon_images(exe)
    assert sorted(images) == ICON_SIZES
    for size, (bits, rows) in images.items():
        assert bits == 32, f"the {size} px image has {bits} bits a pixel"
        border = rows[0] + rows[-1] + [row[0] for row in rows] + [row[-1] for row in rows]
        assert all(alpha == 0 for *_, alpha in border), f"the {size} px image has ink on its edge"
        assert rows[size // 2][size // 2][3] == 255, f"the {size} px image is not opaque inside"


# Wine's start at the normal rate, then four minutes for the day.
@pytest.mark.ctest(timeout=600, cost=100)
@pytest.mark.tray
def test_soak(desktop, wine, expected_titles, sample_timetable):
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
    folder, runner = wine
    soak = SoakDay(desktop, folder, expected_titles, sample_timetable.read_bytes())

    # The prefix's server, started before the case, runs on the true clock:
    # the program must start its own, which reads the clock file like the
    # program.
    end_wineserver({**desktop.env, **runner.env})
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
    run.press_go_until("the window to leave the screen", lambda: not run.mapped())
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

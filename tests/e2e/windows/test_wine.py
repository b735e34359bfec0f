"""The Windows program under Wine, in a Japanese locale (ANSI code page 932),
on Xvfb with a window manager and, where a case needs one, a notification
area: what it alone is asked (its backend's contract, its icon resource) and
the checks of Wine's traces; what both programs do alike, a program renamed
in code page 932 and a day's soak included, is in ../test_countdown.py. The clock is set with libfaketime, which Wine's clock
follows."""

import subprocess

import pytest

from driver import (PNG_SIGNATURE, WINE_TIMEOUT, built_tool, check_departures, icon_images,
                    icon_resource_images, loaded_libraries, title,
                    trace_faults, wine_case)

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


# Every size Windows asks for of a small and a large icon, 96 to 192 dpi,
# and Explorer's largest.
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]


@pytest.mark.ctest(label=None, timeout=60, serial=False)
@pytest.mark.needs("windows_exe")
def test_icon_resource(request):
    # Read from the program file: the icon has an image of every size, each
    # in 32-bit colour with its alpha (a palette's one-bit mask would notch
    # and dot its smoothed edges), clear in its outer pixels and opaque in
    # its middle; the 256 px one a PNG, as Windows keeps that size, the
    # others bitmaps, which every version reads.
    exe = request.config.getoption("windows_exe")
    if not exe:
        pytest.skip("no --windows-exe given")
    stored = icon_resource_images(exe)
    assert sorted(size for size, (_, image) in stored.items()
                  if image.startswith(PNG_SIGNATURE)) == [256]
    images = icon_images(exe)
    assert sorted(images) == ICON_SIZES
    for size, (bits, rows) in images.items():
        assert bits == 32, f"the {size} px image has {bits} bits a pixel"
        border = rows[0] + rows[-1] + [row[0] for row in rows] + [row[-1] for row in rows]
        assert all(alpha == 0 for *_, alpha in border), f"the {size} px image has ink on its edge"
        assert rows[size // 2][size // 2][3] == 255, f"the {size} px image is not opaque inside"

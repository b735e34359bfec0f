"""Hostile and broken input, end to end: one row per kind of damage to
dorvin.txt, dorvin.ini or the program folder. Each row checks the box the
user sees (its text, copied as a user would), that the program neither
crashes nor hangs, that the window still works where it should, and that
dorvin.ini is whole afterwards."""

import os
import re
from dataclasses import dataclass
from typing import Callable, Optional, Union

import pytest

from driver import (BAD_LINE_BOX, DOUBLE_BYTE_BOX, FOLDED_HEIGHT, JAPANESE, LOCALES, MISSING_BOX,
                    Program, REFUSED, SCREEN, TIMETABLE, UNFOLDED_HEIGHT, as_user_nobody, expect_box,
                    ini, threshold_item, title)

pytestmark = pytest.mark.ctest(label="input", timeout=180)

AT = "07:40:00"
NEXT_8_00 = title(8, 0, 15)
# A whole dorvin.ini: three decimal lines, the last one a threshold index.
WHOLE_INI = re.compile(rb"-?[0-9]+\r\n-?[0-9]+\r\n(-1|[0-3])\r\n\Z")
# What the program does after the box, if anything.
ENDS = "ends"  # by itself, without writing dorvin.ini
IDLE = "idle"  # a whole window that names dorvin.txt, yet folds


def ini_box(line, problem):
    return f"dorvin.ini {line}行目が{problem}。直すか、dorvin.iniを削除してください"


@dataclass
class Row:
    # The bytes of dorvin.txt, or what makes them; None: no file; a str: a
    # folder of that name in its place.
    timetable: Union[bytes, str, Callable, None] = TIMETABLE
    settings: Optional[bytes] = None
    box: Optional[str] = None  # the box it shows first
    box_exact: bool = True  # or the box only begins with it
    then: str = NEXT_8_00  # ENDS, IDLE, or the title the countdown shows
    title_timeout: Optional[float] = None
    settings_after: Optional[bytes] = None  # dorvin.ini exactly, after a close
    unreadable_timetable: bool = False
    fifo_timetable: bool = False  # dorvin.txt a FIFO that nobody writes


def words_then_timetable():
    # 50 MB: a free first line of kilobyte words, then the timetable.
    return ("w" * 1000 + " ").encode() * 50000 + b"\r\n" + TIMETABLE


def long_hour_line():
    # One hour line of a megabyte: its last minute is still found.
    return b"+5\r\n*7" + b",05" * 333333 + b",50\r\n"


ROWS = {
    "huge": Row(words_then_timetable, then=NEXT_8_00, title_timeout=60),
    # A zero byte ends the text: what follows it is never read.
    "nul": Row(TIMETABLE + b"\0Bus 12\r\n" + "全角".encode("cp932") + b"\r\n"),
    "cr-only": Row(b"Bus 12\r+5\r*7,05,20,41\r*8,00,30\r"),
    "mixed-ends": Row(b"Bus 12\r\n+5\r*7,05,20,41\n\n*8,00,30"),
    "long-line": Row(long_hour_line, then=title(7, 50, 5)),
    "full-width": Row(TIMETABLE + "*9,００\r\n".encode("cp932"), box=DOUBLE_BYTE_BOX, then=IDLE),
    # Half-width katakana are single bytes and pass.
    "katakana": Row("ﾊﾞｽ 12\r\n".encode("cp932") + TIMETABLE),
    # A folder named dorvin.txt is no timetable.
    "directory": Row("dorvin.txt", box=MISSING_BOX, then=ENDS),
    "unreadable": Row(unreadable_timetable=True, box="Cannot open file: {folder}/dorvin.txt "
                      "({EACCES})", then=IDLE),
    # Read without blocking, a FIFO is refused as no file.
    "fifo": Row(None, fifo_timetable=True, box="Cannot read file: {folder}/dorvin.txt ({EINVAL})",
                then=IDLE),
    "ini-text": Row(settings=b"left\r\n171\r\n2\r\n", box=ini_box(1, "整数ではありません") + ":\n「left」"),
    "ini-short": Row(settings=b"202\r\n171\r\n", box=ini_box(3, "ありません") + "。"),
    "ini-empty": Row(settings=b"", box=ini_box(1, "ありません") + "。"),
    "ini-overflow": Row(settings=b"99999999999\r\n171\r\n2\r\n",
                        box=ini_box(1, "整数ではありません") + ":\n「99999999999」"),
    # The largest numbers there are: brought onto the screen.
    "ini-far": Row(settings=b"2147483647\r\n2147483647\r\n3\r\n"),
    "ini-negative": Row(settings=b"-2147483648\r\n-500\r\n-1\r\n"),
    # Hexadecimal is a number too, and is written back in decimal.
    "ini-hex": Row(settings=b"$CA\r\n0xAB\r\n2\r\n", settings_after=ini(202, 171, threshold_item(10))),
    # A threshold index that names no entry.
    "ini-index": Row(settings=b"202\r\n171\r\n7\r\n"),
    "ini-binary": Row(settings=os.urandom(4096), box="dorvin.ini ", box_exact=False),
}


# The rows whose box text the locale could change: every box of the
# program's own Japanese text, and the errors that quote the C library's
# reason. Not ini-binary: its box quotes random bytes, which no locale
# makes readable.
JAPANESE_ROWS = ("full-width", "directory", "unreadable", "fifo", "ini-text", "ini-short",
                 "ini-empty", "ini-overflow")
LOCALE_ROWS = [pytest.param(ROWS[name], locale, id=f"{name}-{locale}")
               for locale in LOCALES for name in ROWS
               if locale != JAPANESE or name in JAPANESE_ROWS]


@pytest.mark.parametrize("row,locale", LOCALE_ROWS, indirect=["locale"])
def test_row(desktop, folder, row, locale):
    if isinstance(row.timetable, str):
        folder.file(row.timetable).mkdir()
    elif callable(row.timetable):
        folder.write("dorvin.txt", row.timetable())
    elif row.timetable is not None:
        folder.write("dorvin.txt", row.timetable)
    if row.settings is not None:
        folder.write("dorvin.ini", row.settings)
    as_user = []
    if row.unreadable_timetable:
        as_user = run_as_unprivileged(folder)
        folder.file("dorvin.txt").chmod(0o000)
        folder.path.chmod(0o777)
    if row.fifo_timetable:
        os.mkfifo(folder.file("dorvin.txt"))
    run = Program(desktop, folder, AT, as_user=as_user, env=locale.env)
    if row.box:
        expect_box(desktop, run, row.box.format(folder=folder.path, **locale.reasons),
                   row.box_exact)
    if row.then == ENDS:
        expect_end_without_save(run, folder)
        return
    if row.then == IDLE:
        expect_idle_window(run)
    else:
        expect_countdown(run, row.then, row.title_timeout)
    close_and_expect_whole_ini(desktop, run, folder)
    if row.settings_after is not None:
        assert folder.ini() == row.settings_after


def test_random(desktop, folder):
    # Random bytes: which check speaks first follows from the bytes, as the
    # rules read: the text ends at the first zero byte, a later line that
    # starts with anything but "*" or "+" is refused first, then any lead
    # byte of a double-byte character.
    data = os.urandom(65536)
    folder.write("dorvin.txt", data)
    text = data.split(b"\0")[0]
    lines = text.replace(b"\r", b"\n").split(b"\n")
    run = Program(desktop, folder, AT)
    if any(line and line[:1] not in b"*+" for line in lines[1:]):
        print("random: a refused line")
        expect_box(desktop, run, BAD_LINE_BOX + "\n", exact=False)
        expect_end_without_save(run, folder)
    elif any(is_lead_byte(b) for b in text):
        print("random: a double-byte character")
        expect_box(desktop, run, DOUBLE_BYTE_BOX)
        expect_idle_window(run)
        close_and_expect_whole_ini(desktop, run, folder)
    else:
        print("random: read as a timetable")
        run.wait_window()
        computed = ("次", "ダッシュ", "見つかり")
        run.wait("a computed title", lambda: (run.title() or "").startswith(computed),
                 saw=run.title)
        close_and_expect_whole_ini(desktop, run, folder)


def is_lead_byte(byte):
    """Code page 932's lead bytes of a double-byte character."""
    return 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC


@pytest.mark.parametrize("locale", LOCALES, indirect=True)
def test_readonly_folder(desktop, folder, locale):
    # Nothing can be written beside the program: closing says so, in the
    # locale's words for the reason, and the old dorvin.ini stays as it was.
    folder.write("dorvin.txt", TIMETABLE)
    folder.write("dorvin.ini", ini(300, 200, threshold_item(30)))
    as_user = run_as_unprivileged(folder)
    folder.file("dorvin.txt").chmod(0o644)
    folder.file("dorvin.ini").chmod(0o644)
    run = Program(desktop, folder, AT, as_user=as_user, env=locale.env)
    expect_countdown(run, NEXT_8_00)
    run.move(400, 300)
    desktop.screenshot()
    run.close()
    # The box names dorvin.ini, never the temporary file the save could not make.
    expect_box(desktop, run, f"Cannot create file: {folder.path}/dorvin.ini ({locale.reasons['EACCES']})")
    run.expect_clean_exit()
    assert folder.ini() == ini(300, 200, threshold_item(30))
    left = sorted(p.name for p in folder.path.iterdir())
    assert left == ["dorvin", "dorvin.ini", "dorvin.txt"], f"files left: {left}"


def run_as_unprivileged(folder):
    folder.path.chmod(0o755)
    folder.exe.chmod(0o755)
    return as_user_nobody()


def expect_end_without_save(run, folder):
    run.expect_clean_exit()
    assert folder.ini() is None, "dorvin.ini was written"


def expect_countdown(run, text, timeout=None):
    """The countdown window comes up on the screen and shows text."""
    run.wait_window()
    run.wait_title(text, timeout)
    left, top, width, _ = run.outer_geometry()
    assert left < SCREEN[0] and left + width > 0 and top < SCREEN[1] and top + FOLDED_HEIGHT > 0, \
        f"window off the screen at {left},{top}"


def expect_idle_window(run):
    """After a failed load the window stays whole, its controls in sight,
    titled with the file it could not take; "Go!" still folds it."""
    expect_countdown(run, REFUSED)
    run.wait_outer_height(UNFOLDED_HEIGHT, "the whole window")
    run.click_go()
    run.wait_outer_height(FOLDED_HEIGHT, "the window to fold")
    assert run.title() == REFUSED, f"folded, the title became «{run.title()}»"


def close_and_expect_whole_ini(desktop, run, folder):
    """Closed by the user, the program ends cleanly and leaves a whole dorvin.ini."""
    desktop.screenshot()
    run.close()
    run.expect_clean_exit()
    assert WHOLE_INI.match(folder.ini() or b""), f"dorvin.ini: {folder.ini()!r}"
    left = list(folder.path.glob("dorvin.ini.new*"))
    assert not left, f"temporary files left behind: {left}"

"""The Windows program under Wine on any ANSI code page and in any folder:
932 (Japanese), 1252 (Western) and 65001 (UTF-8, as with Windows' "UTF-8 for
worldwide language support"); folder and file names outside code page 932;
folder paths longer than the classic 260-character limit.

Each row starts the program with a dorvin.ini it refuses, so that a box shows
first: its title is the application title, its text Japanese. Then the
countdown shows its title, and a close rewrites dorvin.ini in the program's
own folder, and nowhere else. Where a row has a twin folder beside it, the
same name without the accents and holding another timetable, that twin is
never read nor written: it is where a code page's best fit of the folder's
name would lead."""

import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import pytest

from driver import (JAPANESE, NO_THRESHOLD_ITEM, Program, ProgramFolder, TIMETABLE, WINE, box_texts,
                    built_tool, ini, locale_generated, make_prefix, soft_wait, title,
                    windows_missing_box, windows_of_class, windows_path, wine_case, wine_env_of,
                    wine_runner)

pytestmark = [wine_case(240), pytest.mark.needs("windows_exe")]

AT = "07:40:00"
COUNTDOWN = title(8, 0, 15)
# The twin's timetable gives a title of its own.
TWIN_TIMETABLE = b"+1\r\n*9,00\r\n"
TWIN_COUNTDOWN = title(9, 0, 79)
# The countdown window's controls as Windows holds them, and the threshold
# box's entries.
CONTROLS = [("static", "トレイ"), ("combobox", "OFF"), ("button", "Go!")]
ITEMS = ["OFF", "30分以上", "10分以上", "５分以上"]
# A first line of dorvin.ini that is no number, longer than the box quotes:
# the cut at 40 bytes falls between the two bytes of a character, and must
# move before it whatever the system's code page. The box quotes the line
# in 「」.
BAD_LINE = "x" + "あ" * 25
BAD_INI = BAD_LINE.encode("cp932") + b"\r\n171\r\n2\r\n"
BOX = ("dorvin.ini 1行目が整数ではありません。直すか、dorvin.iniを削除してください:\r"
       + "「x" + "あ" * 19 + "」...")


@dataclass(frozen=True)
class CodePage:
    env: dict
    generated: Optional[str] = None  # a locale to build for the row alone


# Wine takes the ANSI code page from the locale. Hindi has none of its own:
# Wine gives it UTF-8, like Windows with the UTF-8 option set.
CODE_PAGES = {
    932: CodePage({"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"}),
    1252: CodePage({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}),
    65001: CodePage({"LANG": "hi_IN.UTF-8", "LC_ALL": "hi_IN.UTF-8"}, generated="hi_IN"),
}


@dataclass(frozen=True)
class Row:
    code_page: int
    # The program folder's path below the case's own folder, one name a part.
    parts: tuple = ("plain",)
    exe: str = "dorvin.exe"
    twin: Optional[str] = None  # a folder beside it, by name
    # The length the program folder's Windows path (Z:\..., with its final
    # "\") is brought to with a last part of padding, if given.
    length: Optional[int] = None
    # No dorvin.txt: the box names the folder, and the program ends.
    missing: bool = False

    def app_title(self):
        # The file name up to its first dot, ASCII capitals after the first
        # character in lower case.
        name = self.exe.split(".")[0]
        return name[0] + "".join(c.lower() if "A" <= c <= "Z" else c for c in name[1:])


# A plain folder on code page 932 is the Wine cases' own (test_wine.py).
ROWS = {
    "cp1252": Row(1252),
    "cp65001": Row(65001),
    # é has no code page 932 character; its best fit is e.
    "accented.cp932": Row(932, ("café",), twin="cafe"),
    # ő has no code page 1252 character; its best fit is o.
    "accented.cp1252": Row(1252, ("Fahrplan ő",), twin="Fahrplan o"),
    "hangul.cp932": Row(932, ("시간표",)),
    "hangul.cp65001": Row(65001, ("시간표",)),
    "emoji.cp1252": Row(1252, ("📅 Fahrplan",)),
    "exe-name.cp932": Row(932, exe="시간표 Plan.exe"),
    "exe-name.cp1252": Row(1252, ("Fahrplan ő",), exe="Fahrplan ő.exe"),
    # 248: the program and its files fit in 260 characters, the temporary
    # file of the save (one more name in the folder) must too.
    "long-248.cp932": Row(932, length=248),
    "long-263.cp932": Row(932, length=263),
    "long-1000.cp1252": Row(1252, ("時刻表 café",), length=1000),
    # The missing-file box names the folder as Windows does, whatever the
    # code page lacks (on code page 932 also in test_countdown.py).
    "missing.latin.cp1252": Row(1252, ("Zoë",), missing=True),
    "missing.hangul.cp1252": Row(1252, ("데이터",), missing=True),
    "missing.emoji.cp1252": Row(1252, ("📅",), missing=True),
    "missing.accented.cp1252": Row(1252, ("Fahrplan ő",), twin="Fahrplan o", missing=True),
    "missing.accented.cp932": Row(932, ("café",), twin="cafe", missing=True),
}



def windows_length(path):
    """Its length in UTF-16 code units, as Windows counts."""
    return len(windows_path(path).encode("utf-16-le")) // 2


def padded(base, parts, length):
    """base/parts..., then parts of padding (at most 200 ASCII characters
    each), so that the path with its final separator is `length` units long."""
    path = Path(base, *parts)
    left = length - windows_length(path) - 1
    assert left >= 2, f"{path} is already {windows_length(path) + 1} units long"
    while left > 0:
        # A part costs its characters and a separator; none may be empty.
        size = min(200, left - 1)
        if left - (size + 1) == 1:
            size -= 1
        path /= "x" * size
        left -= size + 1
    assert windows_length(path) + 1 == length
    return path


class CaseFolder(ProgramFolder):
    """A case's own folder: the Wine prefix, the program folder below it
    and, where the row has one, the twin folder beside the program's."""

    def __init__(self, program, row):
        self.base = Path(tempfile.mkdtemp(prefix="dorvin e2e cp.", dir="/tmp"))
        parts = Path(self.base, *row.parts)
        self.path = padded(self.base, row.parts, row.length) if row.length else parts
        self.path.mkdir(parents=True)
        self.exe = self.path / row.exe
        shutil.copy(program, self.exe)
        self.twin = self.path.parent / row.twin if row.twin else None
        if self.twin:
            self.twin.mkdir()
            (self.twin / "dorvin.txt").write_bytes(TWIN_TIMETABLE)

    def files(self):
        """Every file below the case's folder, with its bytes, but the prefix
        and the program's output."""
        found = {}
        for folder, dirs, names in os.walk(self.base):
            dirs[:] = [d for d in dirs if Path(folder, d) != self.base / "prefix"]
            for name in names:
                path = Path(folder, name)
                if path != Path(f"{self.path}.log"):
                    found[path.relative_to(self.base)] = path.read_bytes()
        return found

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def generated_locale(request, name):
    """A locale this machine lacks, built once into the build tree (or a
    scratch folder): its LOCPATH."""
    root = Path(request.config.getoption("build_dir") or tempfile.gettempdir()) / "e2e-locales"
    target = root / f"{name}.UTF-8"
    if not target.is_dir():
        root.mkdir(parents=True, exist_ok=True)
        scratch = Path(tempfile.mkdtemp(prefix=f"{name}.", dir=root))
        built = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", str(scratch / "locale")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if not (scratch / "locale").is_dir():
            pytest.skip(f"localedef could not build {name}.UTF-8: {built.stdout[-500:]!r}")
        try:
            (scratch / "locale").rename(target)
        except OSError:
            pass  # built meanwhile by another case
        shutil.rmtree(scratch, ignore_errors=True)
    return str(root)


@pytest.fixture
def probe():
    return built_tool("DORVIN_TEXT_PROBE", "text probe")


@pytest.fixture
def case(request, desktop):
    exe = request.config.getoption("windows_exe")
    if not exe:
        pytest.skip("no --windows-exe given")
    if not os.access(WINE, os.X_OK):
        pytest.skip(f"Wine is not installed ({WINE})")
    row = request.param
    code_page = CODE_PAGES[row.code_page]
    locale_env = dict(code_page.env)
    if code_page.generated:
        locale_env["LOCPATH"] = generated_locale(request, code_page.generated)
    elif row.code_page == 932 and not locale_generated(JAPANESE):
        pytest.skip("the ja_JP.UTF-8 locale is not generated")
    folder = CaseFolder(exe, row)
    env = wine_env_of(locale_env, folder.base / "prefix")
    try:
        with wine_runner(desktop, env) as runner:
            make_prefix(request, desktop, env, registry={})
            acp = subprocess.run([WINE, "reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage",
                                  "/v", "ACP"], env={**desktop.env, **env}, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60).stdout.split()
            assert acp[-1:] == [str(row.code_page).encode()], f"the prefix's ANSI code page: {acp}"
            yield row, folder, runner
    finally:
        folder.remove()


@pytest.mark.parametrize("case", ROWS.values(), ids=ROWS.keys(), indirect=True)
def test_row(desktop, case, probe):
    row, folder, runner = case
    if not row.missing:
        folder.write("dorvin.txt", TIMETABLE)
        folder.write("dorvin.ini", BAD_INI)
    before = folder.files()
    app_title = row.app_title()
    run = Program(desktop, folder, AT, runner=runner)

    box = run.wait(f"a box titled «{app_title}»", lambda: run.dialog(titled=app_title),
                   saw=lambda: [(w, desktop.x.text(w, "_NET_WM_NAME"))
                                for w in desktop.x.windows_of_pid(run.pid)] + run.describe())
    boxes = soft_wait("the box's text", lambda: windows_of_class(probe, runner, desktop, "#32770"),
                      run.timeout)
    desktop.screenshot("box")
    expected = windows_missing_box(folder.path) if row.missing else BOX
    assert boxes and [box_texts(b) for b in boxes] == [[expected]], f"boxes: {boxes}"
    assert boxes[0]["title"] == app_title
    desktop.press_return_in(box)
    run.wait("the box to go", lambda: not desktop.x.mapped(box), saw=run.describe)
    if row.missing:
        run.expect_clean_exit()
        assert folder.files() == before, "files written"
        return

    run.wait_framed()
    run.wait_title(COUNTDOWN)
    owner = windows_of_class(probe, runner, desktop, "TDorvinApplication")
    assert [w["title"] for w in owner] == [app_title], f"the taskbar entry: {owner}"
    windows = windows_of_class(probe, runner, desktop, "TDorvinForm")
    assert [w["title"] for w in windows] == [COUNTDOWN], f"windows: {windows}"
    assert all(c in windows[0]["children"] for c in CONTROLS), windows[0]["children"]
    assert windows[0]["items"] == ITEMS
    # Where Windows has the window is what it saves. That is its default
    # place, except when Wine's X11 driver reads the place of openbox's new
    # frame before openbox has moved it there (a race at the first map of a
    # window without decorations): then it is 0,0 for Windows as well.
    place = windows[0]["place"]
    desktop.screenshot()
    run.close_until_ended()

    after = folder.files()
    own_ini = folder.path.relative_to(folder.base) / "dorvin.ini"
    assert after.get(own_ini) == ini(*place, NO_THRESHOLD_ITEM), "dorvin.ini in the program's folder"
    changed = sorted(str(p) for p in set(before) | set(after)
                     if p != own_ini and before.get(p) != after.get(p))
    assert not changed, f"files written elsewhere: {changed}"

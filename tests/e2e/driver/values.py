"""The program's own values: its layout (read from the strip_layout tool),
its texts, the timetables and settings the cases give it (dorvin.ini from
the settings_ini tool), the locales."""

import functools
import subprocess
from dataclasses import dataclass
from pathlib import Path

# The checkout the cases run from: its README and sample are what users get.
REPOSITORY = Path(__file__).resolve().parents[3]
SAMPLE_TIMETABLE = REPOSITORY / "app" / "sample" / "dorvin.txt"


# The window as the program lays it out, at scale 1: its own title strip on
# top, the controls below it; positions in window coordinates. At another
# scale factor every value is multiplied (see scaled). The sizes, the
# strip's parts, the controls' places and the window's place before any
# settings are the program's own, read by read_layout before any case runs.
# Until then, nothing.
DEFAULT_POSITION = ()


def read_layout(tool):
    """Sets the layout's sizes and click points from the strip_layout tool,
    which prints the program's own values: a name and numbers a line.
    Returns them by name."""
    values = {}
    printed = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    for line in printed.splitlines():
        name, *numbers = line.split()
        values[name] = tuple(int(n) for n in numbers)
    strip = values["strip_height"][0]
    caption = values["caption"]
    close_box = values["close_box"]
    go, threshold = values["go_button"], values["threshold_box"]
    layout = dict(
        STRIP_HEIGHT=strip,
        OUTER_WIDTH=values["width"][0],
        UNFOLDED_HEIGHT=values["unfolded_height"][0],
        FOLDED_HEIGHT=values["folded_height"][0],
        # Anywhere on the strip's caption; the middle of the close box.
        STRIP_GRIP=(caption[0] + caption[2] // 2, strip // 3),
        CLOSE_BOX=(close_box[0] + close_box[2] // 2, close_box[1] + close_box[3] // 2),
        EDGE_GRIP=values["edge_height"][0] // 2,  # rows above the bottom
        # Both programs draw the same strip, with no native frame above it.
        # The middle of "Go!"; the threshold box's text, a quarter of the way
        # in, clear of its drop-down arrow.
        GO_BUTTON=(go[0] + go[2] // 2, strip + go[1] + go[3] // 2),
        THRESHOLD_BOX=(threshold[0] + threshold[2] // 4, strip + threshold[1] + threshold[3] // 2),
        DEFAULT_POSITION=values["default_position"],
        THRESHOLD_MINUTES=tuple(None if m < 0 else m for m in values["threshold_minutes"]),
    )
    globals().update(layout)
    return layout


# The threshold box's items in order, the minutes each chooses (None for
# "OFF"): set by read_layout from the program's own table.
THRESHOLD_MINUTES = ()


def threshold_item(minutes):
    """The threshold box's item that chooses `minutes` (None for "OFF"), as
    dorvin.ini stores it: the program's own table, read by read_layout."""
    return THRESHOLD_MINUTES.index(minutes)


# dorvin.ini's threshold line when no item is chosen.
NO_THRESHOLD_ITEM = -1


SCREEN = (1280, 800)


# The program's own texts.
CALCULATING = "計算中..."


CALCULATING_WALK = "計算中...徒歩5分"


NOT_FOUND = "見つかりませんでした"


# The title once dorvin.txt has been refused, or could not be read.
REFUSED = "dorvin.txt読めず"


PROGRAM_NAME = "dorvin"


BAD_LINE_BOX = "行頭は必ず* or +で始まる必要があります:"


DOUBLE_BYTE_BOX = "初期ファイルに全角文字が含まれています!"


# How far above the screen's bottom a place saved beyond it comes back, at
# scale 1 (the settings file's own pull-back; its left comes back by the
# window's width).
PULL_BACK_TOP = 100
# The box of a start while the folder's first copy does not answer: its two
# lines, then the folder.
UNANSWERED_LINES = ("このフォルダでは、もう1つのどるびんが動いていますが、応答しません。",
                    "そちらを終了してから、起動し直してください:")
# The box of a start whose dorvin.ini is larger than any the program writes.
TOO_LARGE_BOX = "dorvin.iniは64KBより大きいため、読みません。直すか、dorvin.iniを削除してください。"
MISSING_BOX = "dorvin.txtが見つかりません。\ndorvin.exeと同じフォルダ内に準備してください。\n{folder}/"


def scaled(value, factor):
    """A length or a point of the layout at a scale factor, rounded as Qt
    rounds device pixels (halves up)."""
    if isinstance(value, tuple):
        return tuple(scaled(v, factor) for v in value)
    return int(value * factor + 0.5)


def title(hour, minute, left):
    """The title while the next departure is hour:minute, left minutes away."""
    return f"次{hour}:{minute:02d}(あと{left}分)"


def ini(left, top, threshold, **later):
    """dorvin.ini as the program writes it: the place and the threshold
    box's item, and any later setting by its name in the program's table
    (window/WindowSettings.h), the others at the program's defaults. Made
    by the settings_ini tool, which the suite file names."""
    return _settings_file(("left", left), ("top", top), ("threshold", threshold), *sorted(later.items()))


@functools.lru_cache(maxsize=None)
def _settings_file(*settings):
    # Here, not above: the Wine module, which holds the tools' paths, imports this one.
    from .wine import TOOLS
    tool = TOOLS.get("DORVIN_SETTINGS_INI")
    if not tool:
        raise RuntimeError("no settings_ini tool: run the cases with --suite, the suite file the build "
                           "writes (tests/e2e-suite.json), which names it")
    return subprocess.run([tool, *(f"{name}={int(value)}" for name, value in settings)], check=True,
                          capture_output=True).stdout


# The timetable most cases use: five minutes' walk; 7:05, 7:20, 7:41, 8:00, 8:30.
TIMETABLE = b"+5\r\n*7,05,20,41\r\n*8,00,30\r\n"


# One departure at 8:00, one minute's walk.
ONE_DEPARTURE = b"+1\r\n*8,00\r\n"


DAY = "2026-12-15"

# A stop with a table for each kind of day, each with its own walk and its
# own departure at 8 o'clock: from 7:40 the weekday's is 15 minutes away,
# Saturday's 14 and the holidays' 13.
DAY_TABLES = {
    "dorvin.txt": b"Weekday\r\n+5\r\n*8,00\r\n",
    "dorvin-sat.txt": b"Saturday\r\n+7\r\n*8,01\r\n",
    "dorvin-hol.txt": b"Holiday\r\n+9\r\n*8,02\r\n",
}
SATURDAY = "2026-12-19"
COMING_OF_AGE_DAY = "2027-01-11"  # a Monday, a national holiday
# Each kind of day but the weekday, with all of DAY_TABLES there: its date,
# the name the tip gives its table, and the title at 7:40.
DAY_KINDS = {
    "saturday": (SATURDAY, "土曜", title(8, 1, 14)),
    "holiday": (COMING_OF_AGE_DAY, "休日", title(8, 2, 13)),
}


# The locales the program runs in: its environment, and the reasons the C
# library gives there, as the error boxes quote them.
@dataclass(frozen=True)
class Locale:
    env: dict
    reasons: dict  # errno name -> the C library's text for it


LOCALES = {
    "C": Locale({"LANG": "C", "LC_ALL": "C"},
                {"EACCES": "Permission denied", "EINVAL": "Invalid argument"}),
    "ja_JP": Locale({"LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"},
                    {"EACCES": "許可がありません", "EINVAL": "無効な引数です"}),
}


JAPANESE = "ja_JP"


def locale_generated(name):
    """Whether the locale's environment names a locale this machine has."""
    wanted = LOCALES[name].env["LANG"].lower().replace("utf-8", "utf8")
    if wanted in ("c", "posix"):
        return True
    listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    return wanted in (n.lower().replace("utf-8", "utf8") for n in listed)

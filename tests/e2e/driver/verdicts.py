"""The soak's verdicts: a day on a fast clock, what the window manager saw
of the window, against the engine's own titles."""

import re
import shutil
import subprocess

from . import values
from .values import CALCULATING, CALCULATING_WALK, NOT_FOUND, ini, threshold_item


def engine_titles(tool, folder, minutes):
    """The engine's titles for the timetable in folder, from midnight on for
    `minutes` minutes: one line per change."""
    out = subprocess.run([tool, f"{folder.path}/", "0", "0", str(minutes)], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout
    return changes(out.decode().splitlines())


def spied(log, name):
    """The values `xprop -spy` printed for a text property, in order."""
    prefix = f"{name}(UTF8_STRING) = "
    return [line[len(prefix) + 1:-1] for line in log.read_text().splitlines()
            if line.startswith(prefix)]


def changes(lines):
    """The lines without repeats of the line before."""
    return [line for i, line in enumerate(lines) if i == 0 or lines[i - 1] != line]


def positions(titles, expected):
    """Where each title seen is in the engine's list, counting from 1; each
    must be one of the engine's, in order."""
    found, position = [], 0
    for text in titles:
        while position < len(expected) and expected[position] != text:
            position += 1
        assert position < len(expected), f"not the engine's, or out of order: «{text}»"
        position += 1
        found.append(position)
    return found


def reached(titles, expected):
    """How far into the engine's list the titles seen have come."""
    return (positions(titles, expected) or [0])[-1]


def follows(titles, expected, day):
    """Checks that each title seen is one of the engine's, in order, and that
    the run reached the end of the first day (its first `day` changes).
    Gives how many of the first day's changes were seen."""
    found = positions(titles, expected)
    last = (found or [0])[-1]
    assert last >= day, f"the day ended early, at change {last} of {day}"
    return sum(position <= day for position in found)


# The soak's threshold, in minutes: the item "10分以上", found in the program's
# own table by threshold_item once the layout is read.
SOAK_THRESHOLD = 10


LEFT = re.compile(r"次\d+:\d+\(あと(\d+)分\)")


def shown(text):
    """Whether the folded window is on the screen while it shows this title:
    with more than the threshold's minutes left it waits in the notification
    area; with at most that many, or the dash, it is shown."""
    left = LEFT.fullmatch(text)
    return left is None or int(left.group(1)) <= SOAK_THRESHOLD


def stretches(states):
    """The states without repeats of the one before."""
    return changes(list(states))


def spied_events(log):
    """What `xprop -spy` printed of _NET_WM_NAME and WM_STATE, in order:
    ("title", text) and ("mapped", whether the window manager has the window
    on the screen). openbox deletes WM_STATE when the window is withdrawn."""
    events = []
    for line in log.read_text().splitlines():
        if line.startswith("_NET_WM_NAME(UTF8_STRING) = "):
            events.append(("title", line.partition(" = ")[2][1:-1]))
        elif line.strip() == "window state: Normal":
            events.append(("mapped", True))
        elif line.startswith("WM_STATE:") and line.endswith("not found."):
            events.append(("mapped", False))
    return events


def from_go(events):
    """The events from the click on Go! (the first withdrawal) on, without the
    titles that show before a departure is worked out."""
    first = events.index(("mapped", False))
    return [(kind, value) for kind, value in events[first:]
            if not (kind == "title" and value in (CALCULATING, CALCULATING_WALK))]


def comebacks(events):
    """How often the window came back from the notification area."""
    return stretches(value for kind, value in from_go(events) if kind == "mapped").count(True)


def check_departures(events):
    """Checks the window's trips into the notification area against its
    titles, from the click on Go! (the first withdrawal) on: it left the
    screen and came back as often, in the same order, as the titles seen say
    it should; and each change reached the window manager while the window
    showed a title of the stretch it belongs to. The program moves the window
    just before it sets the new title, and the window manager records the move
    a little later, so the change lies next to the stretch's first title or
    among its titles, never outside the stretch. Gives how many times it came
    back."""
    events = from_go(events)
    titles = [value for kind, value in events if kind == "title"]
    assert NOT_FOUND not in titles, "the timetable's next departure was not found"
    implied = stretches([False] + [shown(text) for text in titles])
    observed = stretches(value for kind, value in events if kind == "mapped")
    assert observed == implied, (
        f"the window came back {observed.count(True)} times and left {observed.count(False)} "
        f"times; its titles say {implied.count(True)} and {implied.count(False)}")
    state = False
    for i, (kind, value) in enumerate(events):
        if kind != "mapped" or value == state:
            continue
        state = value
        before = next((v for k, v in reversed(events[:i]) if k == "title"), None)
        after = next((v for k, v in events[i + 1:] if k == "title"), None)
        assert any(text is not None and shown(text) == value for text in (before, after)), (
            f"the window {'came back' if value else 'left'} between «{before}» and «{after}»")
    return implied.count(True)


class SoakDay:
    """A whole day of the sample timetable on a fast clock, folded with
    "10分以上" so that the window goes into the notification area and back at
    every departure: the engine's answers for the day, the window's titles and
    trips as the window manager saw them, and the verdict on both."""

    # Fast enough for a day in four minutes, slow enough that on a busy
    # machine the program's ticks and the window manager keep up: a stretch
    # in the notification area may last a single tick, 28 ms at this rate.
    RATE = 360

    def __init__(self, desktop, folder, expected_titles, timetable):
        self.desktop = desktop
        folder.write("dorvin.txt", timetable)
        folder.write("dorvin.ini", ini(*values.DEFAULT_POSITION, threshold_item(SOAK_THRESHOLD)))
        # The engine's titles from midnight on, with two hours to spare for a
        # run that ends a little late: one line per change.
        self.expected = engine_titles(expected_titles, folder, 26 * 60)
        day_titles = engine_titles(expected_titles, folder, 1441)
        self.day = len(day_titles)
        self.departures = stretches(shown(text) for text in day_titles).count(True)
        self.spy_log = desktop.dir / "soak-spy.log"
        self.spy = None

    def watch(self, window):
        """Starts recording the window's titles and trips."""
        self.spy = self.desktop.spawn("soak-spy", ["xprop", "-spy", "-id", str(window),
                                                   "_NET_WM_NAME", "WM_STATE"])

    def titles(self):
        """The titles seen so far, without repeats or the ones shown before a
        departure is worked out."""
        return [text for text in changes(spied(self.spy_log, "_NET_WM_NAME"))
                if text not in (CALCULATING, CALCULATING_WALK)]

    def over(self):
        """Whether the titles seen have reached the day's last one; a title
        out of order ends the wait too, and is judged after it."""
        try:
            return reached(self.titles(), self.expected) >= self.day
        except AssertionError:
            return True

    def judge(self, name, rss_start, rss_end, rss_peak):
        """Stops recording, prints the figures and checks them: the titles,
        the trips, and the memory. What was seen is kept beside the
        screenshots when a check fails."""
        self.spy.terminate()
        self.spy.wait()
        titles, events = self.titles(), spied_events(self.spy_log)
        try:
            seen = follows(titles, self.expected, self.day)
            print(f"{name}: x{self.RATE}, {seen} of the day's {self.day} titles seen, in order; "
                  f"back from the notification area {comebacks(events)} times for the day's "
                  f"{self.departures} departures; resident {rss_start} kB after start, "
                  f"{rss_end} kB after the day, peak {rss_peak} kB")
            shows = check_departures(events)
        except AssertionError:
            shots = self.desktop.shots
            (shots / "soak-seen.txt").write_text("\n".join(titles) + "\n")
            (shots / "soak-expected.txt").write_text("\n".join(self.expected) + "\n")
            shutil.copy(self.spy_log, shots / "soak-spy.log")
            raise
        # Most changes are seen even on a busy machine; far fewer means the
        # ticks or the clock stalled.
        assert seen * 4 >= self.day * 3, (
            f"only {seen} of {self.day} titles seen: the clock or the ticks lagged")
        assert shows * 4 >= self.departures * 3, (
            f"back for only {shows} of {self.departures} departures")
        assert rss_end <= rss_start + rss_start // 10, (
            f"resident size grew from {rss_start} to {rss_end} kB")

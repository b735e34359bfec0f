"""The fake clock: libfaketime, and a clock read from a file that a case
can switch to a faster rate or jump."""

import math
import os
import time
from datetime import datetime, timedelta
from pathlib import Path

from .processes import wait_for
from .values import DAY


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class SwitchedClock:
    """A fake clock read from a file by every process that has libfaketime
    loaded: at the normal rate from `at` on DAY, until speed_up() makes it run
    `rate` times as fast from where it then stands. The file is read afresh
    each second, so a process may run on at the old rate for up to a second
    before it follows."""

    FORMAT = "%Y-%m-%d %H:%M:%S"

    def __init__(self, path, at, wall_only=False):
        self.path = Path(path)
        self.at = datetime.strptime(f"{DAY} {at}", self.FORMAT)
        self.started = None
        self.wall_only = wall_only
        self._write(self.at, None)

    def env(self):
        # Without DONT_RESET each reading of an "@" time starts the clock
        # there again, once a second.
        env = {"FAKETIME_TIMESTAMP_FILE": str(self.path), "FAKETIME_CACHE_DURATION": "0",
               "FAKETIME_DONT_RESET": "1"}
        if self.wall_only:
            # The monotonic clock, and with it every timer, keeps real time.
            env.update(FAKETIME_DONT_FAKE_MONOTONIC="1")
        return env

    def start(self):
        """Marks when the first process to read it started: libfaketime
        counts from there, for it and for the processes it starts."""
        self.started = time.time()

    def speed_up(self, rate):
        """From now on `rate` times as fast, without a jump: libfaketime works
        out at + (now - start) * rate, so the start time of the day is moved
        back by what the faster rate adds to the time run so far."""
        elapsed = time.time() - self.started
        self._write(self.at - timedelta(seconds=elapsed * (rate - 1)), rate)

    def jump(self, seconds):
        """Sets the wall clock that far ahead, as a wake from sleep or the
        user setting the time does; the monotonic clock of a wall_only
        clock runs on as it was."""
        assert self.wall_only, "a jump on a clock that drives the timers fires them too"
        self.at += timedelta(seconds=seconds)
        self._write(self.at, None)
        # A reader reads the file again at its first reading of the time in
        # a new second of the real clock: two seconds on, every reader has
        # the jump, whatever it asks next.
        written = time.time()
        wait_for("the clock's readers to take in the jump",
                 lambda: time.time() >= math.floor(written) + 2, timeout=3)

    def _write(self, at, rate):
        # A reader that finds no file runs on the real clock: replace it whole.
        scratch = self.path.with_suffix(".new")
        scratch.write_text(f"@{at.strftime(self.FORMAT)}" + (f" x{rate}" if rate else "") + "\n")
        os.replace(scratch, self.path)

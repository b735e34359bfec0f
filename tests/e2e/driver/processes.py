"""Processes and waits: every process is ended by its PID alone; every wait
is on a condition with a time limit and says what it saw last."""

import os
import signal
import subprocess
import time
from pathlib import Path


TIMEOUT = float(os.environ.get("DORVIN_E2E_TIMEOUT", "30"))


class WaitTimeout(AssertionError):
    pass


def wait_for(what, condition, timeout=None, saw=None, interval=0.05):
    """Polls condition() until it gives something true, and returns that.
    Gives up after timeout seconds, saying what it waited for and what it
    saw: saw() if given, else the condition's last value."""
    limit = TIMEOUT if timeout is None else timeout
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            seen = saw() if saw else value
            raise WaitTimeout(f"gave up after {limit:g} s waiting for {what}; saw: {seen!r}")
        time.sleep(interval)


def soft_wait(what, condition, timeout, saw=None):
    """wait_for that answers None where it would give up."""
    try:
        return wait_for(what, condition, timeout, saw)
    except WaitTimeout:
        return None


def retry(what, action, condition, attempts, each):
    """Does action, then waits up to `each` seconds for condition, at most
    `attempts` times, for the steps a busy desktop may drop (a click that
    comes with the pointer's arrival, a key before the window has the
    keyboard). Gives what condition gave, or None where no attempt took."""
    for _ in range(attempts):
        action()
        done = soft_wait(what, condition, each)
        if done:
            return done
    return None


def children_of(parent):
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            if int(stat.rpartition(")")[2].split()[1]) == parent:
                found.append(int(entry.name))
    return found


def descendants(pids):
    """The processes started by these, and by those, and so on."""
    found, queue = [], list(pids)
    while queue:
        children = children_of(queue.pop())
        found += children
        queue += children
    return found


def alive(pid):
    """Whether a process runs (a zombie has ended)."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rpartition(")")[2].split()[0] != "Z"


def describe_pid(pid):
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
        command = command.decode(errors="replace")
    except OSError:
        command = "?"
    return f"{pid} {command.strip()}"


def catches(pid, number):
    """Whether the process has a handler of its own for the signal."""
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False
    caught = next(line for line in status.splitlines() if line.startswith("SigCgt:"))
    return bool(int(caught.split()[1], 16) >> (number - 1) & 1)


def end_pid(pid, timeout=10):
    """Ends a process that is not this driver's child, by its PID: one that
    a process of the driver's started."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if soft_wait(f"process {pid} to end", lambda: not alive(pid), timeout) is None:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        wait_for(f"process {pid} to end after SIGKILL", lambda: not alive(pid), 5)


def processes_running(exe):
    """The PIDs running this executable."""
    exe, found = os.path.realpath(exe), []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "exe") == exe and alive(int(entry.name)):
                    found.append(int(entry.name))
            except OSError:
                continue
    return found


def end_process(process, timeout=10):
    """Ends a process this driver started, by its PID."""
    if process.poll() is None:
        try:
            os.kill(process.pid, signal.SIGTERM)
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass


def as_user_nobody():
    """File permissions do not hold for root: what runs a program as an
    unprivileged user."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


def record_locks(pid):
    """The POSIX record locks the process holds, as /proc/locks lists them."""
    return [line for line in Path("/proc/locks").read_text().splitlines()
            if " POSIX " in line and "->" not in line and line.split()[4] == str(pid)]

"""The Linux program beside other users and other programs, end to end: a
save that follows no folder replaced under it, and a folder claim that
another user cannot take, that never holds a start for long and that an end
signal ends (what the save writes through, planted names and a link at
dorvin.ini, is asked of both programs in ../test_countdown.py). The other user is one the case makes (and removes), so the
case needs root; without it, it is skipped and says why."""

import os
import pwd
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

import pytest

from driver import (DEFAULT_POSITION, NO_THRESHOLD_ITEM, ProgramFolder, QtCountdown, TIMETABLE,
                    UNANSWERED_LINES, expect_box, ini, threshold_item, title)

pytestmark = pytest.mark.ctest(label="window")

AT = "07:40:00"
SAVED = ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)
# {folder}: the program's folder, as the box names it.
UNANSWERED_BOX = "\n".join(UNANSWERED_LINES) + "\n{folder}/"
# How long an end signal may take to end a start.
SIGNAL_WITHIN = 1.0
# What a start may wait in all for a holder that does not answer.
CLAIM_WITHIN = 3.5


# -- the save ---------------------------------------------------------------

@pytest.fixture
def elsewhere():
    """Another user's private file and folder, that a planted link points to."""
    made = Path(tempfile.mkdtemp(prefix="dorvin-elsewhere."))
    (made / "folder").mkdir()
    (made / "precious.txt").write_bytes(b"precious")
    (made / "precious.txt").chmod(0o600)
    yield made
    for path in sorted(made.rglob("*"), reverse=True):
        path.rmdir() if path.is_dir() and not path.is_symlink() else path.unlink()
    made.rmdir()


def expect_untouched(elsewhere):
    assert (elsewhere / "precious.txt").read_bytes() == b"precious", "the planted link was written through"
    assert sorted(p.name for p in elsewhere.iterdir()) == ["folder", "precious.txt"]
    assert not list((elsewhere / "folder").iterdir()), "a file was made through the planted link"


def remake_folder(folder, elsewhere):
    """Deletes the folder under the running copy and makes it again, with a
    new copy's dorvin.ini in it."""
    shutil.rmtree(folder.path)
    folder.path.mkdir()
    folder.write("dorvin.ini", NEW_COPYS)


def link_the_folder(folder, elsewhere):
    """Moves the folder aside and puts a link to another folder at its path."""
    folder.path.rename(folder.path.with_name(folder.path.name + ".aside"))
    folder.path.symlink_to(elsewhere / "folder")


# dorvin.ini of a new copy in a folder made again at the old one's path.
NEW_COPYS = ini(300, 200, threshold_item(30))
FOLDER_ROWS = {"deleted-and-made-again": remake_folder, "link-at-the-folder-path": link_the_folder}


@pytest.mark.parametrize("row", FOLDER_ROWS)
def test_folder_replaced(desktop, folder, elsewhere, row):
    # The copy works in the folder it started in: a folder made again at its
    # path, or a link put there, gets nothing from its close. Where its own
    # folder is gone, the close says so and names dorvin.ini.
    countdown = QtCountdown(desktop, folder)
    run = countdown.start(AT, TIMETABLE)
    run.wait_title(title(8, 0, 15))
    FOLDER_ROWS[row](folder, elsewhere)
    aside = folder.path.with_name(folder.path.name + ".aside")
    try:
        if row == "deleted-and-made-again":
            run.close()
            expect_box(desktop, run, f"Cannot create file: {folder.path}/dorvin.ini (", exact=False)
            assert folder.ini() == NEW_COPYS, "the old copy wrote into the new folder"
            assert sorted(p.name for p in folder.path.iterdir()) == ["dorvin.ini"]
            run.signal(signal.SIGKILL)
            run.wait_end()
        else:
            assert countdown.close(run) == 0, run.output()
            assert (aside / "dorvin.ini").read_bytes() == SAVED
            expect_untouched(elsewhere)
    finally:
        if folder.path.is_symlink():
            folder.path.unlink()
            aside.rename(folder.path)


# -- the claim: another user ------------------------------------------------

def claim_name(folder):
    """The name the program claims its folder under: "dorvin-" and the
    64-bit FNV-1a hash of the folder's device and inode."""
    st = os.stat(folder.path)
    value = 14695981039346656037
    for byte in struct.pack("<QQ", st.st_dev, st.st_ino):
        value = ((value ^ byte) * 1099511628211) % 2**64
    return f"dorvin-{value:016x}"


def abstract_name(folder, uid=0):
    return f"{claim_name(folder)}-{uid}"


@pytest.fixture
def other_user():
    """A user made for the case, removed after it."""
    if os.geteuid() != 0:
        print("skipped: only root can make the other user")
        pytest.skip("only root can make the other user")
    name = f"dorvin{uuid.uuid4().hex[:8]}"
    for _ in range(20):  # useradd gives up at once where another holds its lock
        made = subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                              capture_output=True, text=True)
        if made.returncode == 0 or "lock" not in made.stderr:
            break
        time.sleep(0.5)
    if made.returncode != 0:
        reason = f"cannot make a user here: useradd said {made.stderr.strip()!r}"
        print(f"skipped: {reason}")
        pytest.skip(reason)
    try:
        yield name
    finally:
        for _ in range(20):
            removed = subprocess.run(["userdel", name], capture_output=True, text=True)
            if removed.returncode == 0 or "lock" not in removed.stderr:
                break
            time.sleep(0.5)
        assert removed.returncode == 0, f"userdel {name}: {removed.stderr}"


# What the other user runs: it takes a name the claim uses and holds it
# until it is ended, then says "ready".
SQUATTER = r"""
import fcntl, os, socket, sys, time
kind, address, lock = sys.argv[1], sys.argv[2], sys.argv[3]
if lock != "-":
    held = os.open(lock, os.O_RDWR | os.O_CREAT, 0o666)
    fcntl.flock(held, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX)
s.bind("\0" + address[1:] if address.startswith("@") else address)
if kind == "listen":
    s.listen(64)
elif kind == "full":
    s.listen(0)
    queued = []
    for _ in range(4):
        c = socket.socket(socket.AF_UNIX)
        c.setblocking(False)
        try:
            c.connect(s.getsockname())
            queued.append(c)
        except BlockingIOError:
            pass
print("ready", flush=True)
time.sleep(3600)
"""


class Squatters:
    """Processes of another user (or of the user's, without one) that take
    the claim's names, each ended by its PID."""

    def __init__(self, user=None):
        self.user, self.processes = user, []

    def hold(self, kind, address, lock="-"):
        as_user = ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups",
                   "--"] if self.user else []
        process = subprocess.Popen(
            [*as_user, sys.executable, "-c", SQUATTER, kind, address, lock],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(process)
        line = process.stdout.readline()
        assert line == "ready\n", f"the other user could not take {address}: {process.stderr.read()}"

    def end(self):
        for process in self.processes:
            process.kill()
            process.wait()


def runtime_folder_of(owner, mode):
    made = Path(tempfile.mkdtemp(prefix="dorvin-runtime."))
    os.chown(made, owner, owner)
    made.chmod(mode)
    return made


# Where the program looks for its runtime folder, and what the other user
# does to every name the claim could use there and in the abstract space.
CLAIM_ROWS = ["no-runtime-folder-listener", "no-runtime-folder-bound-only",
              "no-runtime-folder-queue-full", "private-runtime-folder",
              "runtime-folder-of-the-other-user", "runtime-folder-open-to-all"]


@pytest.mark.parametrize("row", CLAIM_ROWS)
def test_other_user(desktop, folder, other_user, row):
    # Whatever the other user holds, the user's copy starts; and with no
    # other copy of the user's, none of it is taken for one.
    uid = pwd.getpwnam(other_user).pw_uid
    squatters, runtime = Squatters(other_user), None
    try:
        env = {"XDG_RUNTIME_DIR": ""}
        abstract = "@" + abstract_name(folder)
        if row == "no-runtime-folder-listener":
            squatters.hold("listen", abstract)
        elif row == "no-runtime-folder-bound-only":
            squatters.hold("bound", abstract)
        elif row == "no-runtime-folder-queue-full":
            squatters.hold("full", abstract)
        elif row == "private-runtime-folder":
            env = {}  # the desktop's, the user's own
            squatters.hold("listen", abstract)
        else:
            runtime = (runtime_folder_of(uid, 0o700) if row == "runtime-folder-of-the-other-user"
                       else runtime_folder_of(0, 0o777))
            env = {"XDG_RUNTIME_DIR": str(runtime)}
            path = str(runtime / claim_name(folder))
            squatters.hold("listen", path, path + ".lock")
            squatters.hold("listen", abstract)
        countdown = QtCountdown(desktop, folder)
        run = countdown.start(AT, TIMETABLE, env=env)
        run.wait_title(title(8, 0, 15))
        assert countdown.close(run) == 0, run.output()
        assert folder.ini() == SAVED
    finally:
        squatters.end()
        if runtime:
            subprocess.run(["rm", "-rf", str(runtime)], check=False)


def test_claim_names(desktop, folder):
    # The names the cases above take are the ones the program uses: chosen
    # by the user's id alone, so that the desktop's runtime variable (not the
    # system's runtime folder of the user's) and none at all give the same
    # name in the abstract name space.
    countdown = QtCountdown(desktop, folder)
    runtime = Path(desktop.env["XDG_RUNTIME_DIR"])
    for env in ({}, {"XDG_RUNTIME_DIR": ""}):
        run = countdown.start(AT, TIMETABLE, env=env)
        listed = Path("/proc/net/unix").read_text()
        assert f" @{abstract_name(folder)}\n" in listed, f"no abstract name of the folder's with {env}"
        assert not (runtime / claim_name(folder)).exists(), "the claim followed XDG_RUNTIME_DIR"
        assert countdown.close(run) == 0, run.output()


# dorvin.ini after a later start handed over to the first copy: "OFF".
HANDED_OVER = ini(*DEFAULT_POSITION, threshold_item(None))


def runtime_variable(row, made):
    """XDG_RUNTIME_DIR as a start from ssh, su, cron or a bare terminal may
    have it: unset, another folder of the user's, one open to all."""
    if row == "unset":
        return ""
    made.chmod(0o700 if row == "elsewhere" else 0o777)
    return str(made)


@pytest.mark.parametrize("row", ["unset", "elsewhere", "wrong-moded"])
def test_later_start_elsewhere(desktop, folder, row):
    # The first copy runs with the desktop's runtime variable; a later start
    # with another hands over to it, and writes nothing. The first comes
    # forward as from the tray, with "OFF" chosen, and saves that.
    made = Path(tempfile.mkdtemp(prefix="dorvin-runtime."))
    try:
        countdown = QtCountdown(desktop, folder)
        first = countdown.start(AT, TIMETABLE)
        first.wait_title(title(8, 0, 15))
        later = countdown.launch(AT, env={"XDG_RUNTIME_DIR": runtime_variable(row, made)})
        assert later.wait_end() == 0, later.output()
        countdown.expect_only_copy(first)
        assert not folder.file("dorvin.ini").exists(), "the later start wrote dorvin.ini"
        assert countdown.close(first) == 0, first.output()
        assert folder.ini() == HANDED_OVER
    finally:
        subprocess.run(["rm", "-rf", str(made)], check=False)


def test_other_user_never_two_copies(desktop, folder, other_user):
    # Another user listens on the first name the claim would take: the
    # user's first copy holds the next, and a later start still hands over.
    squatters = Squatters(other_user)
    try:
        squatters.hold("listen", "@" + abstract_name(folder))
        countdown = QtCountdown(desktop, folder)
        first = countdown.start(AT, TIMETABLE, env={"XDG_RUNTIME_DIR": ""})
        first.wait_title(title(8, 0, 15))
        later = countdown.launch(AT, env={"XDG_RUNTIME_DIR": ""})
        assert later.wait_end() == 0, later.output()
        countdown.expect_only_copy(first)
        assert countdown.close(first) == 0, first.output()
        assert folder.ini() == HANDED_OVER
    finally:
        squatters.end()


# -- the claim: a first copy that does not answer -----------------------------

def in_the_claim(run):
    """Whether the start waits in the claim's poll: on two descriptors, for
    no longer than the claim waits in all (the event loop waits otherwise)."""
    try:
        fields = Path(f"/proc/{run.pid}/syscall").read_text().split()
    except OSError:
        return False
    return len(fields) > 3 and fields[0] == "7" and int(fields[2], 16) == 2 and \
        0 < int(fields[3], 16) <= CLAIM_WITHIN * 1000


@pytest.fixture
def silent_holder(desktop, folder):
    """A process of the user's that holds the folder's first abstract name,
    which every start asks, as a hung copy would, and answers no one."""
    holder = Squatters()
    holder.hold("listen", "@" + abstract_name(folder))
    yield
    holder.end()


@pytest.mark.ctest(serial=True)
def test_silent_holder(desktop, folder, silent_holder):
    # The start waits for the holder's answer a moment only, then says so
    # in a box and ends.
    folder.write("dorvin.txt", TIMETABLE)
    run = QtCountdown(desktop, folder).launch(AT)
    run.wait("the start to wait in the claim", lambda: in_the_claim(run), saw=run.describe)
    began = time.monotonic()
    run.wait("the start to stop waiting", lambda: not in_the_claim(run), saw=run.describe)
    took = time.monotonic() - began
    print(f"silent holder: the start waited {took:.2f} s")
    assert took <= CLAIM_WITHIN, f"the start waited {took:.2f} s for the holder"
    expect_box(desktop, run, UNANSWERED_BOX.format(folder=folder.path))
    run.expect_clean_exit()
    assert folder.ini() is None


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["SIGTERM", "SIGINT", "SIGHUP"])
def test_signal_in_start(desktop, folder, silent_holder, number):
    # An end signal while the start waits for the holder's answer ends it
    # at once, with no box.
    folder.write("dorvin.txt", TIMETABLE)
    run = QtCountdown(desktop, folder).launch(AT)
    run.wait("the start to wait in the claim", lambda: in_the_claim(run), saw=run.describe)
    sent = time.monotonic()
    run.signal(number)
    status = run.wait_end()
    took = time.monotonic() - sent
    print(f"signal in start: ended {took:.2f} s after {signal.Signals(number).name}")
    assert took <= SIGNAL_WITHIN, f"ended {took:.2f} s after the signal"
    assert status == 0, run.output()
    assert folder.ini() is None


@pytest.mark.tray
def test_bind_mount(desktop, folder):
    # One folder reached through a bind mount is one folder: the second
    # start brings the first back from the tray and ends.
    mounted = ProgramFolder(None)
    try:
        made = subprocess.run(["mount", "--bind", str(folder.path), str(mounted.path)],
                              capture_output=True, text=True)
        if made.returncode != 0:
            print(f"skipped: cannot bind-mount here: {made.stderr.strip()}")
            pytest.skip(f"cannot bind-mount here: {made.stderr.strip()}")
        second = None
        try:
            countdown = QtCountdown(desktop, folder)
            first = countdown.folded_into_tray(AT, 19)
            second = QtCountdown(desktop, mounted).launch(AT)
            assert second.wait_end() == 0, second.output()
            first.wait_mapped()
            assert countdown.close(first) == 0, first.output()
        finally:
            if second:
                second.end()  # a copy running from the mount keeps it busy
            subprocess.run(["umount", str(mounted.path)], check=True)
    finally:
        mounted.remove()


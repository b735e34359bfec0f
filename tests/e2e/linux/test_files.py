"""Every file the program touches, as strace sees it, through start-up, a fold
into the notification area, a double click back and a close.

Its own folder gives only dorvin.txt and dorvin.ini (written through a
temporary file it makes afresh, never one that was there); the runtime
folder holds its folder claim; everything else it opens is read-only system
data of the libraries and the toolkit. It is started from a folder holding another
dorvin.txt, with a home folder of its own that must stay empty."""

import re
import shutil
import tempfile
from dataclasses import dataclass
from pathlib import Path

import pytest

from driver import DEFAULT_POSITION, Program, Runner, TIMETABLE, ini, threshold_item, title

pytestmark = pytest.mark.ctest(label="window")

# Calls that change the file system, whatever their flags.
WRITING_CALLS = {
    "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir",
    "link", "linkat", "symlink", "symlinkat", "truncate", "chmod", "fchmodat", "chown",
    "fchownat", "utimensat", "creat",
}
WRITING_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC")
# What it may read in its folder, and what it may create there.
OWN_FILES = {"dorvin", "dorvin.txt", "dorvin.ini"}
# The temporary file of a save: a fresh name each time, made with O_EXCL, so
# that nothing planted under it is ever followed or truncated.
TEMPORARY = re.compile(r"dorvin\.ini\.new-[A-Za-z0-9]{8}")
# The folder claim's socket and lock file in the runtime folder.
CLAIM_FILES = re.compile(r"dorvin-[0-9a-f]{16}(\.lock)?")
# System data: read-only places of the libraries, the toolkit and the session.
SYSTEM_PREFIXES = ("/usr/", "/etc/", "/lib/", "/lib64/", "/proc/", "/sys/", "/dev/", "/run/")
MACHINE_IDS = {"/var/lib/dbus/machine-id", "/etc/machine-id"}
FONT_CACHE = "/var/cache/fontconfig"
# The fake clock of the test keeps its state in /dev/shm: a named semaphore,
# which glibc makes under a temporary name (sem.XXXXXX) and links to its own
# when the fake clock is the first to ask for it.
FAKE_CLOCK_STATE = re.compile(r"^/dev/shm/((sem\.)?faketime_|sem\.[A-Za-z0-9]{6}$)")

CALL = re.compile(r"^\d+ +(\w+)\((.*)\) *= (-?\d+)")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
# A path given with the folder it is relative to: a descriptor of a *at call.
AT_PATH = re.compile(r'(?:^|, )(\d+), "((?:[^"\\]|\\.)*)"')
ESCAPE = re.compile(rb"\\([0-7]{3}|x[0-9a-fA-F]{2}|.)")
SIMPLE_ESCAPES = {b"n": b"\n", b"t": b"\t", b"r": b"\r", b"v": b"\v", b"f": b"\f"}


@dataclass
class Call:
    name: str
    args: str
    result: int

    def paths(self):
        """The paths it names, as bytes: strace prints bytes >= 0x80 as \\ooo."""
        texts = [unescape(t) for t in QUOTED.findall(self.args)]
        if self.name.startswith("readlink"):
            texts = texts[:1]  # the second text is what the link holds
        if self.name == "execve":
            texts = texts[:1]  # the rest are its arguments
        return [t for t in texts if t]  # an empty path: a call on an open file

    def located(self, folders):
        """Its paths, those relative to a folder it opened as one (by
        descriptor, as the program works in its own) made whole."""
        paths = self.paths()
        for fd, text in AT_PATH.findall(self.args):
            relative = unescape(text)
            if int(fd) in folders and relative in paths and not relative.startswith(b"/"):
                paths[paths.index(relative)] = folders[int(fd)] + relative
        return paths

    def opens_folder(self):
        """The folder it opens and keeps a descriptor of, or None."""
        paths = self.paths()
        if self.name.startswith("open") and "O_DIRECTORY" in self.args and self.result >= 0 and paths \
                and paths[0].startswith(b"/"):
            return paths[0].rstrip(b"/") + b"/"
        return None

    def writes(self):
        return self.name in WRITING_CALLS or (
            self.name.startswith("open") and any(flag in self.args for flag in WRITING_FLAGS))

    def __str__(self):
        return f"{self.name}({self.args}) = {self.result}"


def unescape(text):
    def byte(match):
        code = match.group(1)
        if len(code) == 3 and code.isdigit():
            return bytes([int(code, 8)])
        if code.startswith(b"x") and len(code) == 3:
            return bytes([int(code[1:], 16)])
        return SIMPLE_ESCAPES.get(code, code)
    return ESCAPE.sub(byte, text.encode())


def parse_trace(trace):
    """One Call per line of the trace that shows a whole call."""
    calls = []
    for line in trace.splitlines():
        match = CALL.match(line)
        if match:
            calls.append(Call(match.group(1), match.group(2), int(match.group(3))))
    return calls


@dataclass
class Places:
    folder: bytes  # the program's folder, with a trailing slash
    runtime: bytes  # the session's runtime folder
    font_cache: bytes  # the font library's cache in the program's home


def problems(calls, places):
    """What the program did with files that it must not, one line each, and
    the names it looked for in its folder and did not find (the toolkit's
    qt.conf and plugins, say)."""
    found, looked, folders = [], set(), {}
    for call in calls:
        for path in call.located(folders):
            problem = judge(call, path, places, looked)
            if problem:
                found.append(f"{problem}: {call}")
        if call.opens_folder():
            folders[call.result] = call.opens_folder()
    return found, looked


def judge(call, path, places, looked):
    ok = call.result >= 0
    if not path.startswith(b"/"):
        return "relative path"
    if path == places.folder or path + b"/" == places.folder:
        return None  # the folder itself, synced after a save
    if path.startswith(places.folder):
        name = path[len(places.folder):].decode(errors="replace")
        if call.writes() and ok and not may_write(call, name):
            return "writes in its folder"
        if ok and name not in OWN_FILES and not TEMPORARY.fullmatch(name):
            return "another file in its folder"
        if not ok and name not in OWN_FILES - {"dorvin.txt"}:
            looked.add(name)
        return None
    text = path.decode(errors="replace")
    if path.startswith(places.runtime + b"/") and CLAIM_FILES.fullmatch(text[len(places.runtime) + 1:]):
        return None
    font_cache = text.startswith(FONT_CACHE + "/") or path.startswith(places.font_cache)
    if call.writes() and ok and text != "/dev/null" and not FAKE_CLOCK_STATE.match(text) \
            and not font_cache:
        return "writes outside its folder"  # the font library refreshes stale caches
    if not ok:
        return None
    if text.startswith(SYSTEM_PREFIXES) or text == FONT_CACHE or font_cache \
            or text in MACHINE_IDS or path.startswith(places.runtime):
        return None
    return "reads outside the system"


def may_write(call, name):
    """Its writes in its folder: the temporary file, created afresh, and the
    rename of it over dorvin.ini."""
    if TEMPORARY.fullmatch(name):
        return not call.name.startswith("open") or all(
            flag in call.args for flag in ("O_CREAT", "O_EXCL", "O_NOFOLLOW"))
    return call.name.startswith("rename") and name == "dorvin.ini"


@pytest.fixture
def decoy():
    made = Path(tempfile.mkdtemp(prefix="dorvin-decoy."))
    yield made
    shutil.rmtree(made, ignore_errors=True)


@pytest.mark.tray
def test_files(desktop, folder, decoy):
    folder.write("dorvin.txt", TIMETABLE)
    folder.write("dorvin.ini", ini(*DEFAULT_POSITION, threshold_item(10)))
    (decoy / "dorvin.txt").write_bytes(b"+1\r\n*7,59\r\n")
    home = decoy / "home"
    home.mkdir()
    trace = Path(f"{folder.path}.strace")
    strace = Runner(["strace", "-f", "-qq", "-e", "trace=%file", "-e", "signal=none",
                     "-o", str(trace)])
    # A session bus address that leads nowhere, as on a desktop with a bus:
    # no bus daemon is started on the program's behalf.
    env = {"HOME": str(home), "DBUS_SESSION_BUS_ADDRESS": f"unix:path={desktop.dir}/no-bus"}
    run = Program(desktop, folder, "07:40:00", runner=strace, cwd=str(decoy), env=env)
    children = Path(f"/proc/{run.pid}/task/{run.pid}/children")

    def traced_window():
        # strace first forks short-lived children of its own to try ptrace
        # out: the traced program is the child that shows the window.
        for child in children.read_text().split() if children.exists() else []:
            run.window_pid = int(child)
            if run.main_window():
                return True
        return False

    run.wait("the window of the program under strace", traced_window, saw=children.read_text)
    run.wait_window()
    run.wait_title(title(8, 0, 15))
    run.click_go()
    run.wait_unmapped()
    run.wait("the icon in the notification area", desktop.tray_icon_shown)
    desktop.double_click_tray_icon()
    run.wait_mapped()
    run.close()
    run.expect_clean_exit()
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None))

    text = trace.read_text(errors="replace")
    calls = [c for c in parse_trace(text) if c.paths()]
    if len(calls) <= 100:
        shutil.copy(trace, desktop.shots / "files.strace")
        pytest.fail(f"strace saw almost nothing ({len(calls)} calls of {len(text.splitlines())} "
                    f"lines; the trace is in {desktop.shots})")
    places = Places(f"{folder.path}/".encode(), desktop.env["XDG_RUNTIME_DIR"].encode(),
                    str(home / ".cache" / "fontconfig").encode())
    found, looked = problems(calls, places)
    assert not found, "\n".join(found[:20])
    shutil.rmtree(home / ".cache" / "fontconfig", ignore_errors=True)
    if (home / ".cache").is_dir() and not any((home / ".cache").iterdir()):
        (home / ".cache").rmdir()
    assert not list(home.iterdir()), f"wrote into its home folder: {list(home.iterdir())}"
    assert str(decoy / "dorvin.txt") not in text, "looked at dorvin.txt in the current folder"

    print(f"files: {len(calls)} calls named a path; those in its own folder:")
    # strace writes the folder's Japanese as escapes; its random end is plain.
    own_folder = re.compile(r'"[^"]*' + re.escape(folder.path.suffix) + '/')
    for call in calls:
        if call.result >= 0 and (call.opens_folder() == places.folder or
                                 any(p.startswith(places.folder) for p in call.paths())):
            print("  " + own_folder.sub('"<its folder>/', str(call)))
    for name in sorted(looked):
        print(f"looked for, not found, in its folder: {name}")


# The rules themselves, on lines as strace writes them: each kind of fault
# is caught, and what the program must do passes.
FOLDER = "/tmp/dorvin e2e \\346\\231\\202.x/"
RULE_ROWS = [
    ("reads its timetable", f'1 openat(AT_FDCWD, "{FOLDER}dorvin.txt", O_RDONLY) = 3', None),
    ("writes the new settings", f'1 openat(AT_FDCWD, "{FOLDER}dorvin.ini.new-Ab3dE9xQ", '
     'O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, 0644) = 4', None),
    ("renames over the settings",
     f'1 rename("{FOLDER}dorvin.ini.new-Ab3dE9xQ", "{FOLDER}dorvin.ini") = 0', None),
    ("reuses a temporary file",
     f'1 openat(AT_FDCWD, "{FOLDER}dorvin.ini.new", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 4',
     "writes in its folder"),
    ("opens a temporary name it did not make",
     f'1 openat(AT_FDCWD, "{FOLDER}dorvin.ini.new-Ab3dE9xQ", O_WRONLY|O_CREAT|O_TRUNC, 0644) = 4',
     "writes in its folder"),
    ("claims its folder", '1 openat(AT_FDCWD, "/tmp/runtime/dorvin-0123456789abcdef.lock", '
     'O_RDWR|O_CREAT|O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC, 0600) = 5', None),
    ("writes another file in the runtime folder",
     '1 openat(AT_FDCWD, "/tmp/runtime/notes", O_WRONLY|O_CREAT, 0600) = 5',
     "writes outside its folder"),
    ("writes its timetable",
     f'1 openat(AT_FDCWD, "{FOLDER}dorvin.txt", O_WRONLY|O_TRUNC) = 3', "writes in its folder"),
    ("reads another file there", f'1 openat(AT_FDCWD, "{FOLDER}notes", O_RDONLY) = 3',
     "another file in its folder"),
    ("writes in its home", '1 mkdir("/root/.config/dorvin", 0700) = 0',
     "writes outside its folder"),
    ("reads the current folder", '1 openat(AT_FDCWD, "dorvin.txt", O_RDONLY) = 3', "relative path"),
    ("reads through its folder held open",
     f'1 openat(AT_FDCWD, "{FOLDER}", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 12\n'
     '1 openat(12, "dorvin.txt", O_RDONLY|O_NONBLOCK|O_CLOEXEC) = 14', None),
    ("renames through its folder held open",
     f'1 openat(AT_FDCWD, "{FOLDER}", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 12\n'
     '1 renameat(12, "dorvin.ini.new-Ab3dE9xQ", 12, "dorvin.ini") = 0', None),
    ("writes another file through its folder",
     f'1 openat(AT_FDCWD, "{FOLDER}", O_RDONLY|O_DIRECTORY|O_CLOEXEC) = 12\n'
     '1 openat(12, "notes", O_WRONLY|O_CREAT, 0644) = 14', "writes in its folder"),
    ("relative to a descriptor of no folder", '1 openat(12, "dorvin.txt", O_RDONLY) = 3', "relative path"),
    ("reads a user's file", '1 openat(AT_FDCWD, "/home/u/x", O_RDONLY) = 3',
     "reads outside the system"),
    ("reads a library", '1 openat(AT_FDCWD, "/usr/lib/libc.so.6", O_RDONLY|O_CLOEXEC) = 3', None),
    ("fails to find a user's file", '1 openat(AT_FDCWD, "/home/u/x", O_RDONLY) = -1 ENOENT', None),
]


@pytest.mark.parametrize("line, problem", [row[1:] for row in RULE_ROWS],
                         ids=[row[0].replace(" ", "-") for row in RULE_ROWS])
@pytest.mark.ctest(label=None, timeout=60, serial=False, group="driver")
def test_rule(line, problem):
    places = Places("/tmp/dorvin e2e 時.x/".encode(), b"/tmp/runtime", b"/h/.cache/fontconfig")
    found, _ = problems(parse_trace(line), places)
    assert [f.split(":")[0] for f in found] == ([problem] if problem else [])

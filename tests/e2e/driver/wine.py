"""Wine: its paths, a prefix beside a program folder, the registry, and
the windows of Wine's own desktop."""

import fcntl
import functools
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path

import pytest

from .folders import ProgramFolder
from .program import Runner
from .values import JAPANESE, LOCALES, MISSING_BOX, locale_generated


# The tools built for the Wine cases, by name, as the suite file gives them.
TOOLS = {}


def built_tool(name, what):
    """The path of a tool built for the Wine cases; the case is skipped
    where it was not built."""
    path = TOOLS.get(name)
    if not path or not os.path.isfile(path):
        pytest.skip(f"no {what} built ({name})")
    return path


WINE = "/usr/lib/wine/wine64"


WINESERVER = "/usr/lib/wine/wineserver"


# A first start in a new prefix is slow.
WINE_TIMEOUT = 60


def wine_case(timeout=180):
    """How CTest runs a case under Wine (see ctest_cases.py). Each case has
    a prefix, a wineserver and a desktop of its own, so Wine cases run side
    by side with the others; they cost more than most, so CTest starts them
    first."""
    return pytest.mark.ctest(label="wine", timeout=timeout, cost=WINE_COST)


# CTest's start order: a Wine case takes about as long as ten Linux ones.
WINE_COST = 10


# The faces the program asks for, by Debian's IPA fonts: Wine has none of
# its own, and its fixed-width stand-in lays out wider than Windows does.
FONT_REPLACEMENTS_KEY = r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements"


FONT_REPLACEMENTS = {"ＭＳ Ｐゴシック": "IPAPGothic", "ＭＳ ゴシック": "IPAGothic",
                     "MS UI Gothic": "IPAPGothic"}


# Where a prefix keeps its dots per inch, for the system and for its fonts.
DPI_KEYS = (r"HKEY_CURRENT_USER\Control Panel\Desktop",
            r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")


def japanese_locale():
    return locale_generated(JAPANESE)


def reg_value(value):
    """A value as a .reg file writes it: a string, or a number as a DWORD."""
    if isinstance(value, int):
        return f"dword:{value:08x}"
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def wine_step(args, env, timeout, output=False):
    """Runs a program under Wine that ends by itself (regedit, cmd, a probe)
    and gives what it printed where `output` is asked for. Now and then, on
    a busy machine, Wine's process ends at once with status 1 before it runs
    anything: the step is tried once more then, and what Wine said is kept
    in the case's output. Wine's words go into a file, not a pipe, as the
    services Wine starts keep a pipe's end open."""
    for attempt in (1, 2):
        with tempfile.TemporaryFile() as said:
            done = subprocess.run([WINE, *args], env=env, stderr=said, timeout=timeout,
                                  stdout=subprocess.PIPE if output else subprocess.DEVNULL)
            if done.returncode == 0:
                return done.stdout
            said.seek(0)
            words = said.read().decode(errors="replace").strip()[-2000:]
        print(f"wine {' '.join(args)}, try {attempt}: status {done.returncode}; "
              f"Wine said: {words or 'nothing'}")
    raise AssertionError(f"wine {' '.join(args)} failed twice running; see Wine's words above")


def set_registry(env, keys, timeout=WINE_TIMEOUT):
    """Writes {key: {name: value}} into the prefix of env, in one regedit run."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append(f"[{key}]")
        lines += [f"{reg_value(name)}={reg_value(value)}" for name, value in values.items()]
        lines.append("")
    path = Path(env["WINEPREFIX"]) / "dorvin-e2e.reg"
    path.write_bytes("\r\n".join(lines).encode("utf-16"))
    wine_step(["regedit", "/S", str(path)], env, timeout)


# Wine goes on past an exception in a window procedure, where Windows may end
# the program: every run keeps Wine's exception and heap traces (warn+heap
# also has Wine check the heap), each line marked with its process, and the
# DLLs each process loads, which tell the program's process from Wine's own.
# Wine's notes on what it does not implement would fill the log at every
# paint.
TRACES = "fixme-all,+pid,+seh,+loaddll,warn+heap"


# "0110:0114:warn:seh:dispatch_exception ...": process, thread, class, channel,
# function.
TRACE_LINE = re.compile(r"^([0-9a-f]{4,8}):[0-9a-f]{4,8}:(\w+):(\w+):(\w*)")


# The program's executable is the only one Wine does not bring itself (a
# long path is cut short with "...).
OWN_EXE = re.compile(r'trace:loaddll:\w+ Loaded L".*(\.exe"|"\.\.\.) at \w+: native$', re.IGNORECASE)


# An exception code of error severity: an access violation, a stack
# overflow, a division by zero ...
ERROR_CODE = re.compile(r"\bcode=c[0-9a-f]{7}\b")


# "... trace:loaddll:build_module Loaded L"C:\\windows\\system32\\shell32.dll" at ...: builtin"
LOADED = re.compile(r'trace:loaddll:\w+ Loaded L"(?:[^"]*\\)?([^"\\]+)" at ')


def loaded_libraries(text):
    """The files of the DLLs the program's process loaded, in lower case, in
    Wine's trace lines so far."""
    lines = text.splitlines()
    own = own_processes(lines)
    return {found.group(1).lower() for line in lines
            if (m := TRACE_LINE.match(line)) and m.group(1) in own and (found := LOADED.search(line))}


def own_processes(lines):
    """The processes of the program in Wine's trace lines, by their numbers."""
    return {m.group(1) for line in lines if OWN_EXE.search(line) and (m := TRACE_LINE.match(line))}


def trace_faults(text):
    """The lines of Wine's traces that show a fault of the program: in its
    process an exception of error severity, one Wine ignored or no one
    handled, a heap warning; and Wine's "Unhandled" messages of a crash,
    which carry no process. The handled exceptions of Wine's own processes
    (RPC, debug output) are none of the program's."""
    lines = text.splitlines()
    own = own_processes(lines)
    faults = []
    for line in lines:
        m = TRACE_LINE.match(line)
        if m is None:
            if "Unhandled" in line:
                faults.append(line)
            continue
        process, kind, channel, function = m.groups()
        if process not in own:
            continue
        raised = function == "dispatch_exception" and ERROR_CODE.search(line)
        if ((channel == "seh" and (kind == "err" or raised))
                or (channel == "heap" and kind in ("err", "warn")) or "Unhandled" in line):
            faults.append(line)
    return faults


def raised(text):
    """What exceptions the program's process raised, handled or not: {the
    trace's words for one: how many times}."""
    lines = text.splitlines()
    own = own_processes(lines)
    counts = {}
    for line in lines:
        m = TRACE_LINE.match(line)
        if m and m.group(1) in own and ":warn:seh:dispatch_exception " in line:
            what = line.split("dispatch_exception ", 1)[1]
            counts[what] = counts.get(what, 0) + 1
    return counts


def check_traces(programs):
    """Fails, quoting them, on the lines of the programs' logs that show a
    fault (see trace_faults). Prints, for the record, every exception the
    program raised, handled ones included."""
    found = []
    for program in programs:
        text = program.log.read_text(errors="replace")
        if not own_processes(text.splitlines()):
            found.append(f"{program.log}: no process of the program in Wine's traces, nothing "
                         "to check them by:\n" + text[-2000:])
            continue
        print(f"Wine's traces of {program.log.name}: exceptions raised in the program: "
              + (", ".join(f"{n} x {what}" for what, n in raised(text).items()) or "none"))
        faults = trace_faults(text)
        if faults:
            found.append(f"{program.log}:\n" + "\n".join(faults[:40])
                         + (f"\n... and {len(faults) - 40} more" if len(faults) > 40 else ""))
    assert not found, "Wine's traces of the program fail the case:\n" + "\n".join(found)


@contextmanager
def wine_runner(desktop, env):
    """How to run a program in the Wine prefix of env, with its traces kept.
    Afterwards the programs are ended, the prefix's wineserver is waited out
    and their traces are checked."""
    try:
        yield Runner([WINE], {**env, "WINEDEBUG": TRACES}, WINE_TIMEOUT)
    finally:
        for program in desktop.programs:
            program.end()
        end_wineserver({**desktop.env, **env})
    check_traces(desktop.programs)


# What every case's prefix holds beyond Wine's own: the fonts the program
# asks for, and no crash box that waits for a click (a crash ends the
# process at once).
CASE_REGISTRY = {FONT_REPLACEMENTS_KEY: FONT_REPLACEMENTS,
                 r"HKEY_CURRENT_USER\Software\Wine\WineDbg": {"ShowCrashDialog": 0}}


# The environment a prefix is booted in decides what it holds (the locale
# its code page, LOCPATH where that locale is found).
BOOT_VARIABLES = ("LANG", "LC_ALL", "LOCPATH", "WINEDLLOVERRIDES")


# Files Wine writes only when it makes or updates a prefix (programs,
# libraries, drivers, fonts, code page tables): a case's prefix shares them
# with the booted one by hard links. Everything else (the registry, the
# ini files, the users' folders) is copied, as a case may change it.
SHARED_SUFFIXES = frozenset((".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax",
                             ".tlb", ".ttf", ".nls", ".ds", ".msstyles", ".com"))


def wine_env_of(locale_env, prefix):
    """How Wine is run in a case's prefix, in that locale: quiet (a run
    that is traced says so itself), without the .NET and HTML engines that
    Wine would offer to download."""
    return {**locale_env, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "WINEPREFIX": str(prefix)}


# What Wine makes a prefix from: a prefix made from another one is out of date.
WINE_INF = "/usr/share/wine/wine.inf"


@functools.lru_cache(maxsize=None)
def wine_version():
    """Wine's version and the time of the file it makes prefixes from."""
    done = subprocess.run([WINE, "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=60, check=True)
    return f"{done.stdout.decode().strip()}, {WINE_INF} of {int(os.stat(WINE_INF).st_mtime)}"


def prefix_cache(request):
    """Where booted prefixes are kept between cases: the build tree, or a
    scratch folder of this user's."""
    build = request.config.getoption("build_dir")
    return Path(build or tempfile.gettempdir()) / f"e2e-wine-prefixes-{os.getuid()}"


def booted_prefix(cache, desktop, env, registry):
    """A prefix booted by Wine in env's locale with registry written into
    it, made once per Wine, locale and registry and kept in cache. Cases
    that want the same one at the same time wait for the first to make it."""
    recipe = {"wine": wine_version(), "registry": registry,
              "env": {k: env[k] for k in BOOT_VARIABLES if k in env}}
    key = hashlib.sha256(json.dumps(recipe, sort_keys=True, ensure_ascii=False).encode()).hexdigest()
    booted = cache / key[:16]
    cache.mkdir(parents=True, exist_ok=True)
    with open(cache / f"{booted.name}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if booted.is_dir():
            return booted
        scratch = Path(tempfile.mkdtemp(prefix=f"{booted.name}.", dir=cache))
        boot_env = {**desktop.env, **env, "WINEPREFIX": str(scratch)}
        subprocess.run([WINE, "wineboot", "-i"], env=boot_env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)
        if registry:
            set_registry(boot_env, registry)
        # Wine writes the registry to disk when its server ends.
        subprocess.run([WINESERVER, "-w"], env=boot_env, timeout=120, check=True)
        scratch.rename(booted)
        Path(f"{booted}.json").write_text(json.dumps(recipe, indent=1, ensure_ascii=False))
    forget_other_wines(cache, recipe["wine"])
    return booted


def forget_other_wines(cache, wine):
    """Removes the booted prefixes another Wine made: about 700 MB each."""
    for made in cache.glob("*.json"):
        try:
            stale = json.loads(made.read_text()).get("wine") != wine
        except (OSError, ValueError):
            continue
        if stale:
            with open(made.with_suffix(".lock"), "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                shutil.rmtree(made.with_suffix(""), ignore_errors=True)
                made.unlink(missing_ok=True)


def copy_prefix(source, target):
    """A prefix of its own at target, as source is: the files Wine never
    writes again linked, the rest copied."""
    for folder, dirs, files in os.walk(source):
        here = Path(target, os.path.relpath(folder, source))
        here.mkdir(exist_ok=True)
        for name in dirs + files:
            path = Path(folder, name)
            if path.is_symlink():
                os.symlink(os.readlink(path), here / name)
                if name in dirs:
                    dirs.remove(name)
            elif name in files:
                if path.suffix.lower() in SHARED_SUFFIXES:
                    os.link(path, here / name)
                else:
                    shutil.copy2(path, here / name)
        shutil.copystat(folder, here)


def make_prefix(request, desktop, env, registry=None):
    """The case's prefix at env's WINEPREFIX, booted and with registry
    (CASE_REGISTRY unless given) written into it."""
    booted = booted_prefix(prefix_cache(request), desktop, env,
                           CASE_REGISTRY if registry is None else registry)
    copy_prefix(booted, env["WINEPREFIX"])
    # The copy is as current as the booted prefix. Wine would update it at
    # its first start under the fake clock, which moves wine.inf's time away
    # from the one the prefix was booted with: an update that costs seconds
    # and writes into the files the copies share.
    Path(env["WINEPREFIX"], ".update-timestamp").write_text("disable\n")
    warm_up({**desktop.env, **env})


def end_wineserver(env):
    """Ends the prefix's wineserver and its processes, and waits until it
    is gone: a later prefix may get the same inode, and with it this
    server's socket."""
    for flag in ("-k", "-w"):
        subprocess.run([WINESERVER, flag], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


# How long the prefix's wineserver stays once no program of the case runs:
# long enough for the case to start its program, short enough that a case
# ended from outside (CTest's time limit) leaves nothing running for long.
WARM_SECONDS = 120


def warm_up(env):
    """Starts the prefix's wineserver, to stay until the case ends it, and
    Wine's own services with it: the program then starts as on a running
    Windows, in a second, where a cold Wine takes ten under load, which a
    case's fake clock would count."""
    try:
        subprocess.run([WINESERVER, f"-p{WARM_SECONDS}"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        wine_step(["cmd", "/c", "exit"], env, 120)
    except BaseException:
        end_wineserver(env)
        raise


def wine_folder(request, desktop, *names):
    """A program folder of these names (ProgramFolder's exe and name) with
    the Windows program, a Wine prefix beside it, and how to run it."""
    exe = request.config.getoption("windows_exe")
    if not exe:
        pytest.skip("no --windows-exe given")
    if not os.access(WINE, os.X_OK):
        pytest.skip(f"Wine is not installed ({WINE})")
    if not japanese_locale():
        pytest.skip("the ja_JP.UTF-8 locale is not generated")
    folder = ProgramFolder(exe, *names)
    prefix = Path(f"{folder.path}.wine")
    env = wine_env_of(LOCALES[JAPANESE].env, prefix)
    try:
        with wine_runner(desktop, env) as runner:
            make_prefix(request, desktop, env)
            yield folder, runner
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
        folder.remove()


def wine_desktop_window(desktop, name):
    """The X window of the Wine desktop called name."""
    for w in desktop.x.windows_of_class("explorer.exe"):
        if desktop.x.text(w, "WM_NAME") == f"{name} - Wine desktop":
            return w
    return None


def wine_desktop_child(desktop, parent, title_prefix=""):
    """A mapped child of the Wine desktop's window whose title starts with
    title_prefix (or one of a tuple of them), larger than the 1 x 1 helper windows."""
    for w in desktop.x.children(parent):
        text = desktop.x.text(w, "_NET_WM_NAME")
        if (desktop.x.mapped(w) and text is not None and text.startswith(title_prefix)
                and (desktop.x.placement(w) or (0, 0, 1, 1))[2:] != (1, 1)):
            return w
    return None


def windows_path(path):
    """The path as the program sees it through Wine's drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def windows_missing_box(folder):
    """The missing-file box's text for the program in folder, as Windows
    holds it: lines broken at a lone CR, the folder named through Z:."""
    return MISSING_BOX.format(folder=windows_path(folder))[:-1].replace("\n", "\r") + "\\"


def unescaped(text):
    return re.sub(r"\\(.)", lambda m: {"r": "\r", "n": "\n"}.get(m.group(1), m.group(1)), text)


def windows_of_class(probe, runner, desktop, name):
    """What the text probe reads of the visible windows of a class: each as
    its title, its place, its controls' (class, text) and its combo box items."""
    printed = wine_step([str(probe), name], {**desktop.env, **runner.env}, 60, output=True)
    found = []
    for line in printed.decode(errors="replace").splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "window":
            found.append({"title": unescaped(rest), "place": None, "children": [], "items": []})
        elif kind == "place" and found:
            found[-1]["place"] = tuple(int(v) for v in rest.split())
        elif kind == "child" and found:
            type_, _, text = rest.partition(" ")
            found[-1]["children"].append((type_.lower(), unescaped(text)))
        elif kind == "item" and found:
            found[-1]["items"].append(unescaped(rest))
    return found


def box_texts(window):
    """A message box's texts: its static controls that are not empty."""
    return [text for type_, text in window["children"] if type_ == "static" and text]

"""The CTest entries of the collected cases, written by conftest.py when
pytest is run with --ctest-file: one entry per case, named after it, with
the label, time limit, cost and serial run its `ctest` markers give (the
module's first, its row's over them, as a case of either program has, and
the case's own over those). A case is listed only where the options it
needs were given: the Windows program, the Debian package, the Linux program."""

import os
from pathlib import Path

# How CTest runs a case: Debian's interpreter, which has pytest and Xlib.
PYTHON = "/usr/bin/python3"
# -s: the figures a case prints (the soak's, the files a run touched) reach
# CTest's log.
PYTEST_FLAGS = ["-p", "no:cacheprovider", "-q", "-s", "-rs"]
# The options a case is run with, as the listing was given them.
FORWARDED = ("program", "expected_titles", "strip_layout", "shots", "build_dir", "package",
             "windows_exe")
# The fixtures that stand for an option: a case using one needs it.
FIXTURE_NEEDS = {"program": "program", "wine": "windows_exe", "package": "package",
                 "expected_titles": "expected_titles"}
# Passed on to every case: where the Wine probes and the Win32 contract check are.
PASSED_ENVIRONMENT = ("DORVIN_FRAME_PROBE", "DORVIN_TEXT_PROBE", "DORVIN_MESSAGE_PROBE",
                      "DORVIN_CLOCK_PROBE", "DORVIN_TRAY_PROBE", "DORVIN_WIN32_CONTRACT")
DEFAULTS = {"label": None, "timeout": 120, "serial": False, "cost": None}
SKIPPED = 77


def needs(item):
    wanted = {option for fixture, option in FIXTURE_NEEDS.items() if fixture in item.fixturenames}
    for marker in item.iter_markers("needs"):
        wanted.update(marker.args)
    return wanted


def settings(item):
    merged = dict(DEFAULTS)
    # iter_markers gives the case's own first: apply the module's first.
    for marker in reversed(list(item.iter_markers("ctest"))):
        unknown = set(marker.kwargs) - set(DEFAULTS)
        if unknown:
            raise ValueError(f"{item.nodeid}: unknown ctest settings {sorted(unknown)}")
        merged.update(marker.kwargs)
    return merged


def name(item):
    """test_countdown.py::test_title[linux-openbox] -> e2e.countdown.title.linux-openbox"""
    group = Path(item.path).stem.removeprefix("test_")
    case = item.originalname.removeprefix("test_")
    callspec = getattr(item, "callspec", None)
    return f"e2e.{group}.{case}" + (f".{callspec.id}" if callspec else "")


def quoted(text):
    text = str(text)
    fence = "="
    while f"]{fence}]" in text:
        fence += "="
    return f"[{fence}[{text}]{fence}]"


def command(item, rootdir):
    argv = [PYTHON, "-m", "pytest", f"{rootdir}/{item.nodeid}", *PYTEST_FLAGS, "--rootdir", rootdir]
    for option in FORWARDED:
        value = item.config.getoption(option)
        if value:
            argv += [f"--{option.replace('_', '-')}", value]
    callspec = getattr(item, "callspec", None)
    if callspec and "wm" in callspec.params:
        argv += ["--wm", callspec.params["wm"]]
    return argv


def entry(item, rootdir):
    s = settings(item)
    environment = ["PYTHONDONTWRITEBYTECODE=1"]
    environment += [f"{key}={os.environ[key]}" for key in PASSED_ENVIRONMENT if os.environ.get(key)]
    properties = ["TIMEOUT", s["timeout"], "SKIP_RETURN_CODE", SKIPPED,
                  "LABELS", ";".join(["e2e"] + ([s["label"]] if s["label"] else [])),
                  "ENVIRONMENT", ";".join(environment)]
    if s["serial"]:
        properties += ["RUN_SERIAL", "TRUE"]
    if s["cost"] is not None:
        properties += ["COST", s["cost"]]
    test = quoted(name(item))
    return (f"add_test({test} {' '.join(map(quoted, command(item, rootdir)))})\n"
            f"set_tests_properties({test} PROPERTIES {' '.join(map(quoted, properties))})\n")


def write(path, items, rootdir):
    """Writes the entries of the cases whose options were given; returns
    how many were listed and how many left out."""
    listed = [item for item in items if all(item.config.getoption(o) for o in needs(item))]
    names = [name(item) for item in listed]
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        raise ValueError(f"two cases would have the same CTest name: {twice}")
    text = "".join(entry(item, str(rootdir)) for item in listed)
    scratch = Path(f"{path}.new")
    scratch.write_text(text)
    os.replace(scratch, path)
    return len(listed), len(items) - len(listed)

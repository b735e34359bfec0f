"""The CTest entries of the collected cases, written by conftest.py when
pytest is run with --ctest-file: one entry per case, named after it, with
the label, time limit, cost and serial run its `ctest` markers give (the
module's first, its row's over them, as a case of either program has, and
the case's own over those). Cases of one `group` (quick ones, which start
nothing) share an entry, e2e.GROUP, and one pytest run. A case is listed
only where the options it needs were given: the Windows program, the
Debian package, the Linux program."""

import os
from pathlib import Path

# How CTest runs a case: Debian's interpreter, which has pytest and Xlib.
PYTHON = "/usr/bin/python3"
# -s: the figures a case prints (the soak's, the files a run touched) reach
# CTest's log.
PYTEST_FLAGS = ["-p", "no:cacheprovider", "-q", "-s", "-rs"]
# The options a case is run with, as the listing was given them: the suite
# file, where it was given one, holds the rest.
FORWARDED = ("suite", "program", "expected_titles", "strip_layout", "shots", "build_dir", "package",
             "windows_exe")
# The fixtures that stand for an option: a case using one needs it.
FIXTURE_NEEDS = {"program": "program", "wine": "windows_exe", "package": "package",
                 "expected_titles": "expected_titles"}
DEFAULTS = {"label": None, "timeout": 120, "serial": False, "cost": None, "group": None}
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


def command(items, rootdir):
    """One pytest run of the cases; a group's lists each case it ran."""
    config = items[0].config
    argv = [PYTHON, "-m", "pytest", *(f"{rootdir}/{item.nodeid}" for item in items), *PYTEST_FLAGS,
            "--rootdir", rootdir]
    if len(items) > 1:
        argv.append("-v")
    suite = config.getoption("suite")
    for option in FORWARDED if not suite else ("suite",):
        value = config.getoption(option)
        if value:
            argv += [f"--{option.replace('_', '-')}", value]
    managers = {item.callspec.params["wm"] for item in items
                if "wm" in getattr(getattr(item, "callspec", None), "params", {})}
    for wm in sorted(managers):
        argv += ["--wm", wm]
    return argv


def labels(item, label):
    """e2e, the program it runs (e2e-windows for the Windows one, else
    e2e-linux), package where it needs the package, and its own label."""
    wanted = needs(item)
    found = ["e2e", "e2e-windows" if "windows_exe" in wanted else "e2e-linux"]
    found += ["package"] if "package" in wanted else []
    return found + ([label] if label and label not in found else [])


def entry(test, items, rootdir):
    """The entry named test that runs items, in one pytest run."""
    each = [settings(item) for item in items]
    environment = ["PYTHONDONTWRITEBYTECODE=1"]
    found = []
    for item, s in zip(items, each):
        found += [label for label in labels(item, s["label"]) if label not in found]
    properties = ["TIMEOUT", sum(s["timeout"] for s in each), "SKIP_RETURN_CODE", SKIPPED,
                  "LABELS", ";".join(found), "ENVIRONMENT", ";".join(environment)]
    if any(s["serial"] for s in each):
        properties += ["RUN_SERIAL", "TRUE"]
    costs = [s["cost"] for s in each if s["cost"] is not None]
    if costs:
        properties += ["COST", sum(costs)]
    test = quoted(test)
    return (f"add_test({test} {' '.join(map(quoted, command(items, rootdir)))})\n"
            f"set_tests_properties({test} PROPERTIES {' '.join(map(quoted, properties))})\n")


def entries(listed):
    """{CTest name: the cases it runs}: a case its own, a group together."""
    found = {}
    for item in listed:
        group = settings(item)["group"]
        test = f"e2e.{group}" if group else name(item)
        if not group and test in found:
            raise ValueError(f"two cases would have the same CTest name: {test}")
        found.setdefault(test, []).append(item)
    return found


def write(path, items, rootdir):
    """Writes the entries of the cases whose options were given; returns
    how many were listed and how many left out."""
    listed = [item for item in items if all(item.config.getoption(o) for o in needs(item))]
    text = "".join(entry(test, cases, str(rootdir)) for test, cases in entries(listed).items())
    scratch = Path(f"{path}.new")
    scratch.write_text(text)
    os.replace(scratch, path)
    return len(listed), len(items) - len(listed)

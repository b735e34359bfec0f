"""Options and fixtures of the end-to-end cases. CTest passes the file the
build writes, which gives every option and the tools' paths:

    /usr/bin/python3 -m pytest tests/e2e/test_countdown.py::test_title[linux-openbox] \
        --suite build/test/tests/e2e-suite.json

An option given on the command line stands over the file's.
"""

import json
from pathlib import Path

import pytest

import ctest_cases
import driver

SKIPPED = 77  # what CTest is told to count as a skip


def pytest_addoption(parser):
    group = parser.getgroup("dorvin")
    group.addoption("--program", help="the Linux program to test")
    group.addoption("--expected-titles", help="the tool printing the engine's titles")
    group.addoption("--strip-layout", help="the tool printing the window's layout")
    group.addoption("--shots", help="where screenshots are kept (e2e-screenshots unless given)")
    group.addoption("--build-dir", help="the build tree to install from")
    group.addoption("--package", help="the Debian package dorvin_*.deb to unpack and to install")
    group.addoption("--windows-exe", help="dorvin.exe to run under Wine")
    group.addoption("--wm", action="append", choices=sorted(driver.WINDOW_MANAGERS),
                    help="a window manager to run the cases under (again for more)")
    group.addoption("--ctest-file", help="write the CTest entries of the collected cases there")
    group.addoption("--suite", help="the options above and the tools' paths, as the build writes "
                    "them (tests/e2e-suite.json in the build tree)")


def read_suite(config):
    """Takes the options the command line left unset, and the tools' paths,
    from the suite file where one is given."""
    path = config.getoption("suite")
    settings = json.loads(Path(path).read_text()) if path else {}
    driver.TOOLS.update(settings.pop("tools", {}))
    for name, value in settings.items():
        if not config.getoption(name):
            setattr(config.option, name, value)
    if not config.getoption("shots"):
        config.option.shots = "e2e-screenshots"


def pytest_configure(config):
    read_suite(config)
    # Before the cases' modules import the layout's values.
    tool = config.getoption("strip_layout")
    if not tool:
        raise pytest.UsageError("--strip-layout is needed: the window's layout comes from it")
    driver.read_layout(tool)
    config.addinivalue_line("markers", "tray(panel): the desktop has a panel with a notification "
                            "area (tint2 unless named)")
    config.addinivalue_line("markers", "dbus: the desktop has a D-Bus session")
    config.addinivalue_line("markers", "every_wm: run under each window manager given, not the "
                            "first alone: the window manager makes the difference")
    config.addinivalue_line("markers", "needs(option): listed for CTest only where the option "
                            "was given")
    config.addinivalue_line("markers", "windows_metrics(names...): a case of either program runs "
                            "the Windows one once with each of these system metrics "
                            "(driver.METRICS)")
    config.addinivalue_line("markers", "double_click: a case of either program double-clicks "
                            "the icon in the notification area")
    config.addinivalue_line("markers", "program_names(name, folder): the program is called name "
                            "(name.exe on Windows), in a folder whose name begins with folder")
    config.addinivalue_line("markers", "ctest(label, timeout, serial, cost): how CTest runs the "
                            "case (see ctest_cases.py)")


# The programs the shared cases run on, by their rows' first word.
PROGRAMS = {program.system: program for program in driver.PROGRAMS}


def pytest_generate_tests(metafunc):
    # Every case on a desktop is a row per window manager where the window
    # manager makes the difference, else a row under the first alone. A case
    # of either program runs on each program in the rows it gives (the
    # Windows one under the first window manager, once with each system
    # metrics the case names).
    if "wm" in metafunc.fixturenames:
        given = metafunc.config.getoption("wm") or ["openbox"]
        managers = given if metafunc.definition.get_closest_marker("every_wm") else given[:1]
        if "system" in metafunc.fixturenames:
            named = metafunc.definition.get_closest_marker("windows_metrics")
            clicks = metafunc.definition.get_closest_marker("double_click") is not None
            metafunc.parametrize(("system", "wm", "metrics"), [
                pytest.param(program.system, wm, metrics,
                             marks=program.MARKS + (program.DOUBLE_CLICK_MARKS if clicks else ()),
                             id="-".join(part for part in (program.system, wm, metrics) if part))
                for program in driver.PROGRAMS
                for wm, metrics in program.rows(managers, named.args if named else None)])
        else:
            metafunc.parametrize("wm", managers)


def pytest_collection_modifyitems(config, items):
    # A case of either program in a locale is made only for a program whose
    # cases run in that locale.
    kept, dropped = [], []
    for item in items:
        params = getattr(item, "callspec", None) and item.callspec.params
        unrun = params and "system" in params and "locale" in params and \
            not PROGRAMS[params["system"]].runs_in(params["locale"])
        (dropped if unrun else kept).append(item)
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = kept


def pytest_collection_finish(session):
    path = session.config.getoption("ctest_file")
    if path:
        listed, left_out = ctest_cases.write(path, session.items, session.config.rootpath)
        print(f"{listed} cases listed for CTest in {path}; {left_out} left out for want of "
              "an option")


def option(request, name):
    value = request.config.getoption(name)
    if not value:
        pytest.skip(f"no --{name.replace('_', '-')} given")
    return value


@pytest.fixture
def program(request):
    return option(request, "program")


@pytest.fixture
def expected_titles(request):
    """The tool that prints the engine's titles of a day (see verdicts.py)."""
    return option(request, "expected_titles")


@pytest.fixture
def case_name(request):
    return driver.screenshot_name(request.node.nodeid)


@pytest.fixture
def desktop(request, wm, case_name):
    group, name = case_name
    node = request.node
    tray = node.get_closest_marker("tray")
    panel = (tray.args[0] if tray.args else "tint2") if tray else None
    shots = Path(request.config.getoption("shots")) / group
    desk = driver.Desktop(shots, name, wm=wm, panel=panel,
                          dbus=node.get_closest_marker("dbus") is not None)
    yield desk
    left = desk.stop()
    assert not left, f"left running after the case: {left}"


@pytest.fixture
def locale(request):
    """The locale the program runs in, by name (a parameter of the case); one
    this machine lacks skips the case."""
    name = request.param
    if not driver.locale_generated(name):
        pytest.skip(f"the {name} locale is not generated (scripts/install-deps.sh does)")
    return driver.LOCALES[name]


def program_names(request, suffix=""):
    """The program's file and folder names, as the case's program_names
    mark gives them; none for the usual ones."""
    named = request.node.get_closest_marker("program_names")
    return (f"{named.args[0]}{suffix}", named.args[1]) if named else ()


@pytest.fixture
def folder(request, program):
    made = driver.ProgramFolder(program, *program_names(request))
    yield made
    made.remove()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failing case keeps a screenshot and reports what the desktop showed."""
    outcome = yield
    report = outcome.get_result()
    desk = item.funcargs.get("desktop") if hasattr(item, "funcargs") else None
    if report.failed and call.when == "call" and desk is not None and desk.x is not None:
        try:
            shot = desk.screenshot("failed")
            report.sections.append(("desktop", f"{desk.describe()}\nscreenshot: {shot}"))
        except Exception as problem:  # the report must not hide the failure
            report.sections.append(("desktop", f"could not describe the desktop: {problem!r}"))


def pytest_sessionfinish(session, exitstatus):
    """CTest runs one case per call: a case that skipped reaches it as a
    skip; a call that ran no case at all is no pass either."""
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    stats = reporter.stats if reporter else {}
    ran = any(stats.get(kind) for kind in ("passed", "failed", "error", "xfailed", "xpassed"))
    if exitstatus == pytest.ExitCode.OK and stats.get("skipped") and not ran:
        session.exitstatus = SKIPPED
    elif exitstatus == pytest.ExitCode.NO_TESTS_COLLECTED:
        print("no case matched: counted as skipped, not passed")
        session.exitstatus = SKIPPED


@pytest.fixture
def sample_timetable():
    return driver.SAMPLE_TIMETABLE


@pytest.fixture
def probe():
    """The frame probe, which reads the Windows program's window from inside."""
    return driver.built_tool("DORVIN_FRAME_PROBE", "frame probe")


@pytest.fixture
def tray_probe():
    """The tray probe, which plays the shell's part around the notification area."""
    return driver.built_tool("DORVIN_TRAY_PROBE", "tray probe")


@pytest.fixture
def wine(request, desktop):
    """A folder with dorvin.exe, a Wine prefix beside it, and how to run it."""
    yield from driver.wine_folder(request, desktop, *(program_names(request, ".exe") or ["dorvin.exe"]))


@pytest.fixture
def metrics():
    """The system metrics of the Windows program's prefix, by name
    (driver.METRICS): a parameter of a case's Windows rows; Wine's own
    without one."""
    return None


@pytest.fixture
def countdown(request, system, desktop, metrics):
    """The program of the case's row in a folder of its own, behind one
    face (see driver/countdown.py)."""
    return PROGRAMS[system].made(request, desktop, metrics)

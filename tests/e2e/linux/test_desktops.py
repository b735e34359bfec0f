"""The desktops people run: a StatusNotifierItem tray (Xfce's panel) on a
session bus of the case's own, the old XEmbed tray, Weston with XWayland,
the launchers that start desktop entries, and the program's answer to
signals and to a missing display."""

import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

from driver import (DAY_KINDS, DAY_TABLES, DEFAULT_POSITION, LaunchedProgram, NO_THRESHOLD_ITEM,
                    ONE_DEPARTURE, OUTER_WIDTH, PackageUserFolder, Program, ProgramFolder,
                    RequestRecorder, SCREEN, UNFOLDED_HEIGHT, WestonDesktop, catches, ini, readme_picture,
                    retry, soft_wait, threshold_item, title)


pytestmark = pytest.mark.ctest(label="desktops")

SHOW, QUIT = "表示", "終了"
TOOLTIP = f"どるびん「{title(8, 0, 19)}」"


def folded_into_tray(desktop, folder):
    """The program with "10分以上" and 19 minutes left, folded with Go! into
    the notification area."""
    folder.write("dorvin.txt", ONE_DEPARTURE)
    folder.write("dorvin.ini", ini(*DEFAULT_POSITION, threshold_item(10)))
    run = Program(desktop, folder, "07:40:00")
    run.wait_framed()
    run.wait_title(title(8, 0, 19))
    # Read at the start: from here on, a dorvin.ini is the program's save.
    folder.file("dorvin.ini").unlink()
    run.click_go()
    run.wait_unmapped("the window to fold into the notification area")
    return run


def back_unfolded_then_closed(desktop, run, folder):
    """The window is back, unfolded; closed, it saves the threshold "OFF"."""
    run.wait_mapped()
    run.wait_outer_height(UNFOLDED_HEIGHT, "the unfolded height")
    unfolded = (*DEFAULT_POSITION, OUTER_WIDTH, UNFOLDED_HEIGHT)
    run.wait("the window at its place", lambda: run.outer_geometry() == unfolded,
             saw=run.outer_geometry)
    desktop.screenshot("back")
    run.close()
    run.expect_clean_exit()
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(None))


def ended_by_menu(desktop, run, folder):
    """「終了」 closes the window the usual way: saved, and a clean end."""
    run.expect_clean_exit()
    assert folder.ini() == ini(*DEFAULT_POSITION, threshold_item(10))


# -- a StatusNotifierItem host: Xfce's panel ------------------------------

# What the user does, as the panel passes it on, and what then happens.
SNI_ROWS = {
    "activate": (lambda desktop, item: item.activate(), back_unfolded_then_closed),
    "menu-show": (lambda desktop, item: item.choose(SHOW), back_unfolded_then_closed),
    "panel-click": (lambda desktop, item: desktop.click_status_notifier_icon(),
                    back_unfolded_then_closed),
    "menu-quit": (lambda desktop, item: item.choose(QUIT), ended_by_menu),
}


@pytest.mark.tray("xfce4-panel")
@pytest.mark.parametrize("row", SNI_ROWS)
def test_sni(desktop, folder, row):
    desktop.wait_status_notifier_host()
    run = folded_into_tray(desktop, folder)
    item = run.wait("the program's item registered with the watcher",
                    lambda: desktop.status_notifier_item_of(run.pid),
                    saw=desktop.status_notifier_items)
    assert str(item.property("ToolTip")[2]) == TOOLTIP
    assert not item.property("ItemIsMenu"), "a click would open the menu, not activate"
    assert set(item.menu_entries()) == {SHOW, QUIT}, item.menu_entries()
    # A host calls the item once it shows the icon, as a user clicks it.
    desktop.wait_status_notifier_icon()
    desktop.screenshot("in-tray")
    action, outcome = SNI_ROWS[row]
    action(desktop, item)
    outcome(desktop, run, folder)


@pytest.mark.tray("xfce4-panel")
@pytest.mark.parametrize("day", DAY_KINDS.values(), ids=DAY_KINDS.keys())
def test_sni_tip_names_the_table(desktop, folder, day):
    # On a Saturday and on a holiday with a table for each kind of day, the
    # tip says which table the departure shown comes from.
    date, table, shown = day
    desktop.wait_status_notifier_host()
    for name, data in DAY_TABLES.items():
        folder.write(name, data)
    folder.write("dorvin.ini", ini(*DEFAULT_POSITION, threshold_item(10)))
    run = Program(desktop, folder, f"{date} 07:40:00")
    run.wait_framed()
    run.wait_title(shown)
    run.click_go()
    run.wait_unmapped("the window to fold into the notification area")
    item = run.wait("the program's item registered with the watcher",
                    lambda: desktop.status_notifier_item_of(run.pid),
                    saw=desktop.status_notifier_items)
    tip = f"どるびん({table})「{shown}」"
    run.wait(f"the tip naming the {table} table", lambda: str(item.property("ToolTip")[2]) == tip,
             saw=lambda: str(item.property("ToolTip")[2]))
    desktop.wait_status_notifier_icon()
    desktop.screenshot("in-tray")
    item.activate()
    back_unfolded_then_closed(desktop, run, folder)


# -- the XEmbed tray: tint2 -----------------------------------------------

def wait_icon_drawn(desktop, run):
    """The icon in the notification area, once drawn: as the user sees it."""
    icon = run.wait("the icon in the notification area", run.tray_icon, saw=desktop.tray_icons)
    run.wait("the icon to be drawn", lambda: desktop.shows_picture(icon))
    return icon


@pytest.mark.tray
def test_xembed_click(desktop, folder):
    # On an XEmbed tray a single click is not the double click.
    run = folded_into_tray(desktop, folder)
    icon = wait_icon_drawn(desktop, run)
    desktop.click_xembed_icon(icon, 1)
    back = soft_wait("the window to come back", run.mapped, 2)
    assert not back, "a single click on the icon brought the window back"
    desktop.screenshot("after-click")
    # The same icon answers the double click: the click above did reach it.
    desktop.double_click_tray_icon()
    back_unfolded_then_closed(desktop, run, folder)


def tray_menu(desktop, run):
    """The icon's menu, a window of the program's own, or None."""
    for w in desktop.x.windows_of_pid(run.pid):
        if w != run.window and (desktop.x.geometry(w) or (0, 0, 0, 0))[3] > 30:
            return w
    return None


def menu_closed_in_tray(desktop, run, folder):
    """A click elsewhere: the menu closes, and nothing else happens."""
    run.wait("the menu to close", lambda: tray_menu(desktop, run) is None, saw=run.describe)
    assert not run.mapped(), "the window came back"
    assert run.tray_icon(), "the icon went"
    desktop.screenshot("menu-closed")


# Two entries, 表示 above 終了: where to click in the menu, in quarters of
# its height, or elsewhere on the screen; and what then happens.
XEMBED_MENU_ROWS = {
    "show": (1, back_unfolded_then_closed),
    "quit": (3, ended_by_menu),
    "elsewhere": (None, menu_closed_in_tray),
}


@pytest.mark.tray
@pytest.mark.parametrize("row", XEMBED_MENU_ROWS)
def test_xembed_menu(desktop, folder, row):
    run = folded_into_tray(desktop, folder)
    icon = wait_icon_drawn(desktop, run)
    # A busy panel may drop a click that comes with the pointer's arrival.
    popup = retry("the icon's menu", lambda: desktop.click_xembed_icon(icon, 3),
                  lambda: tray_menu(desktop, run), 3, 10)
    assert popup, f"no menu after three clicks of the right button; saw: {run.describe()}"
    x, y, width, height = desktop.x.geometry(popup)
    shot = desktop.screenshot("menu")
    quarter, outcome = XEMBED_MENU_ROWS[row]
    if row == "show":
        # The menu and the icon under it, for the README.
        ix, iy, iw, ih = desktop.x.geometry(icon)
        left, top = min(x, ix), min(y, iy)
        readme_picture(desktop, shot, "linux-tray-menu",
                       (left, top, max(x + width, ix + iw) - left, max(y + height, iy + ih) - top))
    if quarter is None:
        desktop.point_at(SCREEN[0] // 2, SCREEN[1] // 2)
    else:
        desktop.point_at(x + width // 2, y + height * quarter // 4)
    desktop.run("xdotool", "click", "1")
    outcome(desktop, run, folder)


# -- a notification area started again ---------------------------------------

def back_from_xembed_tray(desktop, run):
    """The icon in the new XEmbed tray, and its double click."""
    wait_icon_drawn(desktop, run)
    desktop.double_click_tray_icon()


def back_from_status_notifier_host(desktop, run):
    """The item registered with the new watcher, shown, and a click on it."""
    desktop.wait_status_notifier_host()
    run.wait("the program's item registered with the new watcher",
             lambda: desktop.status_notifier_item_of(run.pid), saw=desktop.status_notifier_items)
    desktop.wait_status_notifier_icon()
    desktop.screenshot("icon-back")
    desktop.click_status_notifier_icon()


@pytest.mark.parametrize("icon_back", [
    pytest.param(back_from_xembed_tray, id="tint2", marks=pytest.mark.tray),
    pytest.param(back_from_status_notifier_host, id="xfce4-panel",
                 marks=pytest.mark.tray("xfce4-panel")),
])
def test_panel_restarted(desktop, folder, icon_back):
    # The panel ends and starts again while the window waits in the
    # notification area: the icon comes back into the new one, and
    # answers as before.
    if desktop.panel_name == "xfce4-panel":
        desktop.wait_status_notifier_host()
    run = folded_into_tray(desktop, folder)
    if desktop.panel_name == "xfce4-panel":
        run.wait("the program's item registered with the watcher",
                 lambda: desktop.status_notifier_item_of(run.pid), saw=desktop.status_notifier_items)
        desktop.wait_status_notifier_icon()
    else:
        wait_icon_drawn(desktop, run)
    desktop.screenshot("in-tray")
    desktop.restart_panel()
    assert not run.mapped(), "the window came back with the panel gone"
    icon_back(desktop, run)
    back_unfolded_then_closed(desktop, run, folder)


# -- Weston with XWayland ---------------------------------------------------

@pytest.fixture
def weston(request, case_name):
    group, name = case_name
    desk = WestonDesktop(Path(request.config.getoption("shots")) / group, name)
    yield desk
    left = desk.stop()
    assert not left, f"left running after the case: {left}"


USER_POSITION = 1  # WM_NORMAL_HINTS: the position is the user's


def chosen_platform(exe):
    """The program with the platform left to it, as a desktop starts it."""
    return ["env", "-u", "QT_QPA_PLATFORM", str(exe)]


def test_weston_xwayland(weston, folder):
    # With both displays reachable the program takes XWayland: an X window,
    # sized and placed as the settings say, asking to stay on top. Weston's
    # own window manager supports no "above" state and clears what the
    # window asked: what the program asks is read from its requests.
    folder.write("dorvin.txt", ONE_DEPARTURE)
    folder.write("dorvin.ini", ini(300, 200, threshold_item(None)))
    recorder = RequestRecorder(weston.env["DISPLAY"])
    try:
        run = Program(weston, folder, "07:40:00", command=chosen_platform(folder.exe))
        run.wait_window()
        run.wait_title(title(8, 0, 19))
        folder.file("dorvin.ini").unlink()  # read: what comes now is the save
        assert recorder.asked_above(run.window), \
            f"never asked to stay on top; _NET_WM_STATE set to " \
            f"{recorder.properties_set(run.window, '_NET_WM_STATE')}"
    finally:
        recorder.stop()
    hints = weston.x.normal_hints(run.window)
    assert hints and hints[0] & USER_POSITION and hints[1:3] == (300, 200), \
        f"WM_NORMAL_HINTS: {hints}"
    # Without a frame the window is where it asks to be.
    expected = (300, 200, OUTER_WIDTH, UNFOLDED_HEIGHT)
    run.wait("the saved position and size", lambda: weston.x.geometry(run.window) == expected,
             saw=lambda: weston.x.geometry(run.window))
    weston.screenshot()
    run.signal(signal.SIGTERM)
    run.expect_clean_exit()
    assert folder.ini() == ini(300, 200, threshold_item(None))


def test_weston_wayland_alone(weston, folder):
    # With no X display the program falls back to Wayland and runs there.
    folder.write("dorvin.txt", ONE_DEPARTURE)
    folder.write("dorvin.ini", ini(300, 200, threshold_item(None)))
    run = Program(weston, folder, "07:40:00",
                  command=["env", "-u", "DISPLAY", *chosen_platform(folder.exe)])
    run.wait("the program to connect to Weston", lambda: run.pid in weston.wayland_clients(),
             saw=lambda: f"{run.state()}; clients {weston.wayland_clients()}; {run.output()}")
    run.wait("the program to handle SIGINT", lambda: catches(run.pid, signal.SIGINT),
             saw=run.state)
    assert weston.x.windows_of_pid(run.pid, visible=False) == [], "it made X windows"
    run.signal(signal.SIGINT)
    run.expect_clean_exit()
    # Wayland tells no client where its window is: the position saved is
    # not the window's, the threshold is.
    saved = folder.ini()
    assert saved and len(saved.split(b"\r\n")) == 4 and saved.endswith(b"\r\n0\r\n"), \
        f"dorvin.ini after SIGINT: {saved!r}"


# -- launchers ----------------------------------------------------------------

# Where the entry comes from, each answering the entry and the folder the
# program runs in (scratch, the environment of the launch, may be added to).

def installed_folder(request, folder, scratch):
    build = request.config.getoption("build_dir")
    if not build:
        pytest.skip("no --build-dir given")
    subprocess.run(["cmake", "--install", build, "--prefix", str(folder.path)], check=True,
                   stdout=subprocess.DEVNULL, timeout=60)
    problem = installed_icon_problem(folder.file("dorvin.desktop"), folder)
    return folder.file("dorvin.desktop"), folder, problem


def installed_script(request, folder, scratch):
    # The folder's script writes the menu and autostart entries.
    installed_folder(request, folder, scratch)
    subprocess.run([str(folder.file("install-menu-entry.sh")), "--autostart"], check=True, cwd="/",
                   env={**os.environ, **scratch}, stdout=subprocess.DEVNULL, timeout=30)
    entry = Path(scratch["XDG_CONFIG_HOME"]) / "autostart" / "dorvin.desktop"
    return entry, folder, installed_icon_problem(entry, folder)


def package_entry(request, folder, scratch):
    # Unpacked as dpkg lays it out: its command on PATH, its icon in the
    # theme of its data folder.
    package = request.config.getoption("package")
    if not package:
        pytest.skip("no --package given")
    # A user's data folder is there before the first start.
    Path(scratch["XDG_DATA_HOME"]).mkdir(parents=True, exist_ok=True)
    root = Path(scratch["XDG_DATA_HOME"]).parent / "system root"
    subprocess.run(["dpkg-deb", "-x", package, str(root)], check=True, timeout=60)
    scratch["PATH"] = f"{root / 'usr/bin'}:{os.environ['PATH']}"
    scratch["XDG_DATA_DIRS"] = f"{root / 'usr/share'}:/usr/share"
    entry = root / "usr/share/applications/dorvin.desktop"
    icon = entry_value(entry, "Icon")
    themed = root / "usr/share/icons/hicolor/128x128/apps" / f"{icon}.png"
    problem = None if themed.is_file() else f"Icon={icon}, not in the package's icon theme"
    return entry, PackageUserFolder(Path(scratch["XDG_DATA_HOME"]) / "dorvin", root / "usr/lib/dorvin/dorvin"), problem


def package_autostart(request, folder, scratch):
    # The menu entry copied into the autostart folder, as the README says.
    entry, user_folder, problem = package_entry(request, folder, scratch)
    autostart = Path(scratch["XDG_CONFIG_HOME"]) / "autostart"
    autostart.mkdir(parents=True)
    shutil.copy(entry, autostart)
    return autostart / entry.name, user_folder, problem


def installed_icon_problem(entry, folder):
    icon = entry_value(entry, "Icon")
    if icon == str(folder.file("dorvin.png")) and Path(icon).is_file():
        return None
    return f"Icon={icon}; the folder holds {sorted(p.name for p in folder.path.iterdir())}"


def autostart(entry):
    return ["dex", "--autostart", "--environment", "openbox"]


# Launcher x where the entry comes from: the entry, then the launcher's command.
LAUNCH_ROWS = {
    "gio-install": (installed_folder, lambda entry: ["gio", "launch", str(entry)]),
    "dex-install": (installed_folder, lambda entry: ["dex", str(entry)]),
    "dex-autostart-install": (installed_script, autostart),
    "gio-package": (package_entry, lambda entry: ["gio", "launch", str(entry)]),
    "dex-package": (package_entry, lambda entry: ["dex", str(entry)]),
    "dex-autostart-package": (package_autostart, autostart),
}
PACKAGE_ROWS = (package_entry, package_autostart)


def entry_value(entry, key):
    """A key of a desktop entry, string escapes read."""
    for line in entry.read_text().splitlines():
        if line.startswith(key + "="):
            return line[len(key) + 1:].replace("\\\\", "\\")
    return None


@pytest.fixture
def empty_folder():
    made = ProgramFolder(None)
    yield made
    made.remove()


# The program comes from the build or, in some rows, from the package:
# listed for CTest where there is that to launch.
@pytest.mark.needs("program")
@pytest.mark.parametrize("row", [
    pytest.param(row, marks=pytest.mark.needs("package")) if make_entry in PACKAGE_ROWS
    else row for row, (make_entry, _) in LAUNCH_ROWS.items()])
def test_launch(desktop, empty_folder, request, row):
    scratch_root = Path(tempfile.mkdtemp(prefix="dorvin launch 時刻表."))
    # Scratch menus and autostart folders; no system autostart entries either.
    scratch = {"XDG_DATA_HOME": str(scratch_root / "data home"),
               "XDG_CONFIG_HOME": str(scratch_root / "config home"),
               "XDG_CONFIG_DIRS": str(scratch_root / "config dirs")}
    try:
        make_entry, launcher = LAUNCH_ROWS[row]
        entry, folder, icon_problem = make_entry(request, empty_folder, scratch)
        assert icon_problem is None, icon_problem
        run = LaunchedProgram(desktop, folder, "07:40:00", launcher(entry), cwd="/", env=scratch)
        run.wait_launched()
        run.wait_window()
        # The sample at 7:40, five minutes' walk: the fake clock came through
        # the launcher.
        run.wait_title(title(7, 47, 2))
        desktop.screenshot()
        run.close()
        run.wait_launched_end()
        assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)
        status = run.wait_end()
        assert status == 0, f"the launcher ended with {status}: {run.output()}"
        if make_entry is installed_script:
            # The folder's script takes its entries away again.
            subprocess.run([str(folder.file("install-menu-entry.sh")), "--remove"], check=True,
                           env={**os.environ, **scratch}, stdout=subprocess.DEVNULL, timeout=30)
            assert not entry.exists(), f"{entry} is still there after --remove"
    finally:
        shutil.rmtree(scratch_root, ignore_errors=True)


# -- signals and start-up errors -------------------------------------------

def test_sigint_saves(desktop, folder):
    folder.write("dorvin.txt", ONE_DEPARTURE)
    folder.write("dorvin.ini", ini(*DEFAULT_POSITION, threshold_item(10)))
    run = Program(desktop, folder, "07:40:00")
    run.wait_framed()
    run.wait_title(title(8, 0, 19))
    run.move(400, 300)
    run.wait("the window to move", lambda: run.outer_geometry()[:2] == (400, 300),
             saw=run.outer_geometry)
    run.signal(signal.SIGINT)
    run.expect_clean_exit()
    assert folder.ini() == ini(400, 300, threshold_item(10))


def dead_display():
    number = 87
    while Path(f"/tmp/.X11-unix/X{number}").exists():
        number += 1
    return f":{number}"


# What the environment holds, beyond no display and no platform chosen.
NO_DISPLAY_ROWS = {
    "nothing": {},
    "dead-x": {"DISPLAY": dead_display()},
    "dead-wayland": {"WAYLAND_DISPLAY": "wayland-87"},
    "both-dead": {"DISPLAY": dead_display(), "WAYLAND_DISPLAY": "wayland-87"},
    "chosen-xcb": {"QT_QPA_PLATFORM": "xcb", "DISPLAY": dead_display()},
    "chosen-wayland": {"QT_QPA_PLATFORM": "wayland", "DISPLAY": dead_display()},
}


@pytest.mark.ctest(timeout=60)
@pytest.mark.parametrize("row", NO_DISPLAY_ROWS)
def test_no_display(folder, row):
    folder.write("dorvin.txt", ONE_DEPARTURE)
    scratch = Path(tempfile.mkdtemp(prefix="dorvin no display."))
    try:
        runtime = scratch / "runtime"
        runtime.mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(XDG_RUNTIME_DIR=str(runtime), **NO_DISPLAY_ROWS[row])
        ran = subprocess.run([str(folder.exe)], cwd=scratch, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=30)
        said = ran.stderr.decode(errors="replace")
        assert ran.returncode == 1, f"status {ran.returncode}; it said: {said}"
        assert len(said.splitlines()) == 1 and said.endswith("\n"), f"not one line: {said!r}"
        assert "DISPLAY" in said, f"the line does not say what is missing: {said}"
        assert ran.stdout == b"", ran.stdout
        cores = [p.name for d in (scratch, folder.path) for p in d.iterdir()
                 if p.name.startswith("core")]
        assert not cores, f"core files: {cores}"
        assert folder.ini() is None, "dorvin.ini was written"
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

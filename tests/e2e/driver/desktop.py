"""The virtual desktop a case runs on: Xvfb, a window manager, a panel and,
where a case needs one, a D-Bus session; the same desktop kept up for the
shell scripts (serve_desktop, behind scripts/lib/desktop.sh)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path


from .panels import PANELS, SNI_WATCHER, StatusNotifierQueries
from .processes import (alive, children_of, descendants, describe_pid, end_pid, end_process,
                        soft_wait, wait_for)
from .typist import TypingWindow
from .values import SCREEN
from .windowmanagers import WINDOW_MANAGERS
from .xreader import XDisplay


class Desktop(StatusNotifierQueries):
    """A virtual display with a window manager and, on request, a panel with
    a notification area and a D-Bus session (queried as in panels)."""

    def __init__(self, shots, name, wm="openbox", panel=None, dbus=False, size=SCREEN):
        self.shots = Path(shots)
        self.name = name
        self.wm_name = wm
        self.panel_name = panel
        self.processes = []  # (what, Popen), in the order started
        self.programs = []
        self.dir = Path(tempfile.mkdtemp(prefix="dorvin-desktop."))
        self.env = dict(os.environ)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.x = None
        self.dbus_pid = None
        self.shots.mkdir(parents=True, exist_ok=True)
        # A picture of an earlier run's failure must not pass for this run's.
        (self.shots / f"{name}-failed.png").unlink(missing_ok=True)
        try:
            self._start_display(size)
            # A desktop session starts its bus before the parts that use it.
            wm_needs_bus = wm in WINDOW_MANAGERS and WINDOW_MANAGERS[wm].session_bus
            if dbus or wm_needs_bus or (panel and PANELS[panel].session_bus):
                self._start_dbus()
            self._start_window_manager()
            if panel:
                self._start_panel()
        except BaseException:
            self.stop()
            raise

    # -- processes --------------------------------------------------------

    def spawn(self, what, argv, env=None, **kwargs):
        log = open(self.dir / f"{what}.log", "wb")
        process = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, **kwargs)
        log.close()
        self.processes.append((what, process))
        return process

    def run(self, *argv, timeout=10, check=True, **kwargs):
        """Runs a desktop tool (xdotool, import) on this display. Unchecked, a
        tool that outlasts its time (xdotool's --sync waits, for a pointer
        already in place, for ever) is ended and reads as failed."""
        try:
            return subprocess.run(argv, env=self.env, timeout=timeout, check=check,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
        except subprocess.TimeoutExpired as expired:
            if check:
                raise
            return subprocess.CompletedProcess(argv, 124, expired.stdout or b"", expired.stderr or b"")

    def _start_display(self, size):
        read_end, write_end = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError(f"Xvfb gave no display: {self.log('xvfb')}")
        self.env["DISPLAY"] = f":{number}"
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.x = XDisplay(self.env["DISPLAY"])

    def _start_window_manager(self):
        wm = WINDOW_MANAGERS[self.wm_name]
        env = {k: v for k, v in self.env.items() if k != "SESSION_MANAGER"}
        self.spawn(self.wm_name, list(wm.command), env={**env, **wm.env})
        wait_for(f"{self.wm_name} to manage the screen", lambda: wm.ready(self.x),
                 saw=lambda: self.log(self.wm_name))

    def _start_panel(self):
        panel = PANELS[self.panel_name]
        self.spawn(self.panel_name, panel.start(self))
        wait_for(f"{self.panel_name} to show its panel", self.panel_window,
                 saw=lambda: self.log(self.panel_name))

    def restart_panel(self):
        """Ends the panel, by its PID, and starts it again, as after a crash
        or an update: the icons it held go with it, and each program has to
        put its icon back into the new one."""
        for what, process in self.processes:
            if what == self.panel_name:
                end_process(process)
        wait_for(f"{self.panel_name} to go", lambda: self.panel_window() is None)
        if PANELS[self.panel_name].session_bus:
            wait_for("the StatusNotifierWatcher to leave the bus",
                     lambda: self.bus_owner_pid(SNI_WATCHER) is None)
        self._start_panel()

    def _start_dbus(self):
        # What the bus starts for its clients (xfconfd) has the bus's own
        # environment: a scratch home and settings folder, with the panel's
        # layout in it, come before the bus.
        config = self.dir / "config"
        home = self.dir / "home"
        home.mkdir()
        config.mkdir()
        if self.panel_name and PANELS[self.panel_name].configure:
            PANELS[self.panel_name].configure(config)
        self.env.update(XDG_CONFIG_HOME=str(config), HOME=str(home))
        read_end, write_end = os.pipe()
        process = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork",
                                      f"--address=unix:path={self.dir / 'bus'}",
                                      f"--print-address={write_end}"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise RuntimeError(f"dbus-daemon gave no address: {self.log('dbus')}")
        self.dbus_pid = process.pid
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def log(self, what):
        path = self.dir / f"{what}.log"
        return path.read_text(errors="replace")[-2000:] if path.exists() else ""

    def stop(self):
        """Ends everything it started; answers what of it is left running."""
        ours = descendants([p.pid for _, p in self.processes] + [p.pid for p in self.programs])
        for program in reversed(self.programs):
            program.end()
        if self.x:
            self.x.close()
            self.x = None
        self._end_bus_children()
        for _, process in reversed(self.processes):
            end_process(process)
        self.processes = []
        shutil.rmtree(self.dir, ignore_errors=True)
        # What they started ends with them (XWayland with Weston), a moment later.
        soft_wait("what they started to end", lambda: not any(map(alive, ours)), 5)
        return [describe_pid(pid) for pid in ours if alive(pid)]

    # -- what the desktop shows -------------------------------------------

    def screenshot(self, step=None, crop=None):
        """The screen, or the part of it at crop (left, top, width, height),
        once the program's windows in sight are drawn: on a desktop just
        started, a window may be up and titled a moment before it is
        painted, and its picture would be black."""
        shown = [run.window for run in self.programs
                 if run.window and self.x.mapped(run.window) and not self.x.covered(run.window)]
        soft_wait("the program's windows to be drawn",
                  lambda: all(self.shows_picture(window) for window in shown), 5)
        path = self.shots / f"{self.name}{'-' + step if step else ''}.png"
        part = ["-crop", "{2}x{3}+{0}+{1}".format(*crop), "+repage"] if crop else []
        self.run("import", "-window", "root", *part, str(path), check=False, timeout=30)
        return path

    def panel_window(self):
        return self.x.find_window_of_class(PANELS[self.panel_name].window_class)

    def tray_icons(self):
        """The icons the notification area holds, whichever process drew them."""
        panel = self.panel_window()
        return PANELS[self.panel_name].icons(self, panel) if panel else []

    def work_area(self):
        """The screen less its panels, as the window manager publishes it:
        (left, top, right, bottom)."""
        left, top, width, height = self.x.property(self.x.root.id, "_NET_WORKAREA")[:4]
        return left, top, left + width, top + height

    def tray_icon_shown(self):
        return bool(self.tray_icons())

    def no_tray_icon(self):
        return not self.tray_icons()

    def double_click_tray_icon(self):
        x, y = self.x.origin(self.tray_icons()[0])
        self.point_at(x + 12, y + 12)
        self.run("xdotool", "click", "--repeat", "2", "--delay", "100", "1")

    def shows_picture(self, window):
        """Whether a window shows a picture rather than one flat colour."""
        shot = self.run("import", "-window", hex(window), "png:-", check=False, timeout=30)
        if shot.returncode != 0:
            return False
        colours = subprocess.run(["convert", "-", "-format", "%k", "info:"], input=shot.stdout,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
        return int(colours.stdout or 0) > 4

    # -- input ------------------------------------------------------------

    def click(self, window, position):
        self.run("xdotool", "mousemove", "--window", str(window), str(position[0]),
                 str(position[1]), "click", "1")

    def point_at(self, x, y):
        """Moves the pointer to x, y on the screen and waits until the X
        server has it there, so that a click that follows lands there: a
        busy machine may take its time to start the tool that moves it."""
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_for(f"the pointer at {x},{y}", lambda: self.x.pointer() == (x, y), saw=self.x.pointer)

    def point_into(self, window, position):
        """Moves the pointer onto position inside window, as point_at."""
        left, top = self.x.origin(window)
        self.point_at(left + position[0], top + position[1])

    def move_and_click(self, window, position):
        """Moves the pointer onto window's position, waiting until it is
        there, then clicks."""
        self.point_into(window, position)
        self.run("xdotool", "click", "1", check=False, timeout=5)

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def activate(self, window):
        """Gives the window the keyboard focus through the window manager."""
        if self.run("xdotool", "windowactivate", "--sync", str(window), check=False,
                    timeout=5).returncode != 0:
            self.run("xdotool", "windowfocus", "--sync", str(window), check=False, timeout=5)

    def typing_window(self):
        """Another program's window, given the keyboard: see TypingWindow."""
        return TypingWindow(self)

    def press_return_in(self, window):
        self.activate(window)
        self.key("Return")

    def close(self, window):
        """Closes a window as the user would: alt+F4 to the window manager."""
        self.activate(window)
        self.run("xdotool", "key", "--clearmodifiers", "alt+F4")

    def move(self, window, left, top):
        self.run("xdotool", "windowmove", str(window), str(left), str(top))

    def drag(self, window, start, by, what, done, saw=None, steps=8):
        """Presses button 1 at start in the window and, once the program has
        handed the pointer to the window manager (a system move or resize),
        moves it by `by` in steps, as a hand does; lets go once done() holds."""
        self.point_into(window, start)
        asked = self.x.listen_for_move_resize(window)
        self.run("xdotool", "mousedown", "1")
        try:
            wait_for("the program to ask the window manager to move or resize it", asked)
            for i in range(1, steps + 1):
                dx = by[0] * i // steps - by[0] * (i - 1) // steps
                dy = by[1] * i // steps - by[1] * (i - 1) // steps
                self.run("xdotool", "mousemove_relative", "--", str(dx), str(dy))
            return wait_for(what, done, saw=saw)
        finally:
            self.run("xdotool", "mouseup", "1")
            asked.close()

    def box_text(self, box):
        """The text of a message box, selected and copied with the mouse and
        keys as a user would; trailing line ends dropped."""
        width = self.x.geometry(box)[2]
        self.activate(box)
        self.click(box, (width * 3 // 5, 20))
        self.key("ctrl+a", "ctrl+c")
        copied = self.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=2)
        return copied.stdout.decode(errors="replace").rstrip("\n")

    def box_title(self, box):
        return self.x.text(box, "_NET_WM_NAME")

    def describe(self):
        """What a failure report shows of the desktop."""
        lines = [f"desktop {self.env.get('DISPLAY')} under {self.wm_name}"
                 f"{', panel ' + self.panel_name if self.panel_name else ''}"]
        for program in self.programs:
            lines += program.describe()
        return "\n".join(lines)

    # -- the session bus ----------------------------------------------------

    def _end_bus_children(self):
        """Ends what the session bus started for its clients (xfconfd, say),
        by PID, before the bus itself."""
        if not self.dbus_pid:
            return
        self.close_bus()
        for pid in children_of(self.dbus_pid):
            end_pid(pid)

    # -- the XEmbed icon -----------------------------------------------------

    def click_xembed_icon(self, icon, button):
        """Clicks the middle of the program's own icon window, where the
        panel has put it."""
        _, _, width, height = self.x.geometry(icon)
        self.point_into(icon, (width // 2, height // 2))
        self.run("xdotool", "click", str(button))


def serve_desktop(argv):
    """Keeps a desktop up for the shell scripts (scripts/lib/desktop.sh), so
    that they and the cases start it the same way: Xvfb and openbox, with
    "--tray" a tint2 panel, at "WIDTHxHEIGHT" if given. Once it is up, prints
    DISPLAY=... and XDG_RUNTIME_DIR=..., a line each; ends it on SIGTERM,
    SIGINT or SIGHUP, or once the script that started it is gone."""
    panel = "tint2" if "--tray" in argv else None
    sizes = [tuple(int(n) for n in arg.split("x")) for arg in argv if arg != "--tray"]
    parent = os.getppid()
    ending = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

    def end(signum, frame):
        raise SystemExit(128 + signum)
    # A signal while the desktop starts ends what has started; once it is up
    # the signals are waited for. What it starts is run with them unblocked.
    for signum in ending:
        signal.signal(signum, end)
    with tempfile.TemporaryDirectory(prefix="dorvin-desktop-shots.") as shots:
        desktop = Desktop(shots, "desktop", panel=panel, size=sizes[0] if sizes else SCREEN)
        try:
            signal.pthread_sigmask(signal.SIG_BLOCK, ending)
            print(f"DISPLAY={desktop.env['DISPLAY']}\n"
                  f"XDG_RUNTIME_DIR={desktop.env['XDG_RUNTIME_DIR']}", flush=True)
            while os.getppid() == parent and signal.sigtimedwait(ending, 1) is None:
                pass
        finally:
            left = desktop.stop()
            if left:
                print(f"still running after the desktop ended: {left}", file=sys.stderr)

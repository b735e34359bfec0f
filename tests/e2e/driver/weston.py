"""Weston on its headless backend with XWayland, as a desktop of its own."""

import re
import subprocess
from pathlib import Path


from .desktop import Desktop
from .processes import wait_for
from .values import SCREEN
from .xreader import XDisplay


class WestonDesktop(Desktop):
    """Weston on its headless backend with XWayland: the X display is
    XWayland's and the window manager Weston's own."""

    SOCKET = "wayland-dorvin"  # inside a runtime folder of its own

    def __init__(self, shots, name, size=SCREEN):
        super().__init__(shots, name, wm="weston", size=size)

    def _start_display(self, size):
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(runtime)
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        log = self.dir / "weston-own.log"
        self.spawn("weston", ["weston", "--backend=headless-backend.so", "--xwayland",
                              f"--socket={self.SOCKET}", f"--width={size[0]}",
                              f"--height={size[1]}", f"--log={log}"])

        def x_display():
            found = re.search(r"xserver listening on display (:\d+)",
                              log.read_text(errors="replace") if log.exists() else "")
            return found and found.group(1)
        number = wait_for("Weston's XWayland display", x_display,
                          saw=lambda: (log.read_text(errors="replace")[-2000:] if log.exists()
                                       else self.log("weston")))
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        self.env["DISPLAY"] = number
        self.x = XDisplay(number)

    def _start_window_manager(self):
        pass  # Weston manages the X windows itself

    def wayland_clients(self):
        """The PIDs connected to the compositor's socket."""
        socket = str(Path(self.env["XDG_RUNTIME_DIR"]) / self.SOCKET)
        listing = subprocess.run(["ss", "-xap"], stdout=subprocess.PIPE, text=True,
                                 timeout=10).stdout
        # A connection shows as two lines: the compositor's end, named after
        # the socket, and the client's, with the inodes swapped.
        server_peers, clients = set(), set()
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) >= 8 and fields[4] == socket:
                server_peers.add(fields[7])
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) >= 8 and fields[5] in server_peers:
                clients.update(int(pid) for pid in re.findall(r"pid=(\d+)", line))
        return clients

"""Another program on the desktop that the user types in."""

import subprocess

from .processes import retry, wait_for


class TypingWindow:
    """Someone typing in another program meanwhile: zenity's entry, which
    prints what it was given when Return ends it."""

    TEXT = "typed-meanwhile"

    def __init__(self, desktop):
        self.desktop = desktop
        # No accessibility bus: on desktops without a session bus GTK would
        # wait for one.
        self.process = desktop.spawn("typing", ["zenity", "--entry", "--title=typing", "--text=typing"],
                                     env={**desktop.env, "NO_AT_BRIDGE": "1"})
        self.window = wait_for("zenity's entry window",
                               lambda: next(iter(desktop.x.windows_of_pid(self.process.pid)), None),
                               timeout=30, saw=lambda: desktop.log("typing"))
        if not retry("zenity's window to have the keyboard", lambda: desktop.activate(self.window),
                     self.has_keyboard, 3, 5):
            wait_for("zenity's window to have the keyboard", self.has_keyboard, timeout=10,
                     saw=desktop.x.active_window)

    def has_keyboard(self):
        return self.desktop.x.active_window() == self.window

    def type_and_finish(self):
        """Types TEXT and Return wherever the keyboard is; zenity's lines
        once it has ended, or None while it has not."""
        self.desktop.run("xdotool", "type", "--delay", "30", self.TEXT)
        self.desktop.key("Return")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return self.desktop.log("typing").splitlines()

    def expect_keyboard_kept(self):
        """The keyboard is still here, and what is typed now arrives here."""
        assert self.has_keyboard(), f"another window took the keyboard: {self.desktop.x.active_window():#x}"
        assert self.TEXT in (self.type_and_finish() or []), self.desktop.log("typing")

"""The window managers the cases run under: what starts each, what it needs
in its environment, and how to tell it has taken the screen."""

from dataclasses import dataclass, field
from typing import Callable


# Window managers, one row each: what starts it, what it needs in its
# environment, and what it shows on the root window once windows mapped
# from then on are taken. openbox names itself on the root window, as the
# window manager standard asks, before it takes the windows mapped
# meanwhile: its theme comes after. xfwm4 and metacity put up their check
# window, with their name on it, once they take the root window's map
# requests: a window mapped the moment it shows is theirs. Their GTK must
# start no accessibility bus or settings daemon that would outlive the
# desktop.
@dataclass(frozen=True)
class WindowManager:
    command: tuple
    ready: Callable  # (XDisplay) -> whether it manages the screen
    env: dict = field(default_factory=dict)
    # Reads its settings through xfconfd on the session bus, as in its own
    # desktop session: without a bus it does not start.
    session_bus: bool = False


def _root_property(name):
    return lambda x: x.property(x.root.id, name) is not None


def _named_check_window(name):
    def ready(x):
        check = x.property(x.root.id, "_NET_SUPPORTING_WM_CHECK")
        return bool(check) and x.text(check[0], "_NET_WM_NAME") == name
    return ready


_QUIET_GTK = {"NO_AT_BRIDGE": "1", "GTK_A11Y": "none", "GSETTINGS_BACKEND": "memory"}


WINDOW_MANAGERS = {
    "openbox": WindowManager(("openbox",), _root_property("_OB_THEME")),
    "xfwm4": WindowManager(("xfwm4", "--compositor=off"), _named_check_window("Xfwm4"), _QUIET_GTK,
                           session_bus=True),
    "metacity": WindowManager(("metacity",), _named_check_window("Metacity"), _QUIET_GTK),
}

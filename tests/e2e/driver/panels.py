"""Panels with a notification area, and the D-Bus side of one: tint2
(XEmbed) and Xfce's panel (StatusNotifierItem)."""

from dataclasses import dataclass
from typing import Callable

import dbus


# Notification areas: what starts the panel, the class of its window, and
# how to find the icons it holds (a host of StatusNotifierItems on the
# session bus lists them there instead).
@dataclass(frozen=True)
class Panel:
    start: Callable  # (desktop) -> argv
    window_class: str
    icons: Callable  # (desktop, panel window) -> one window per icon
    # A host of StatusNotifierItems lives on the session bus, and reads its
    # layout through it: what it reads is written into the desktop's scratch
    # settings folder before the bus starts.
    session_bus: bool = False
    configure: Callable = None  # (settings folder) -> None


def _xembed_icons(desktop, panel):
    # XEmbed: each icon is a socket window inside the panel's window.
    return desktop.x.children(panel)


def _tint2(desktop):
    rc = desktop.dir / "tint2rc"
    rc.write_text(
        "panel_items = S\n"
        "panel_position = bottom right horizontal\n"
        "panel_size = 120 32\n"
        "panel_background_id = 0\n"
        "systray_padding = 4 4 4\n"
        "systray_icon_size = 24\n"
        "systray_sort = ascending\n"
    )
    return ["tint2", "-c", str(rc)]


# Xfce's panel with its notification area alone, locked at the bottom of the
# screen; without a layout of its own it opens its first-run dialog.
XFCE4_PANEL_LAYOUT = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=640;y=780"/>
      <property name="length" type="uint" value="30"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def _xfce4_layout(config):
    channels = config / "xfce4" / "xfconf" / "xfce-perchannel-xml"
    channels.mkdir(parents=True, exist_ok=True)
    (channels / "xfce4-panel.xml").write_text(XFCE4_PANEL_LAYOUT)


def _xfce4_panel(desktop):
    return ["xfce4-panel", "--disable-wm-check"]


def _status_notifier_icons(desktop, panel):
    # A StatusNotifierItem host draws its icons itself: what it holds is
    # what the watcher lists.
    return desktop.status_notifier_items()


PANELS = {
    "tint2": Panel(_tint2, "tint2", _xembed_icons),
    "xfce4-panel": Panel(_xfce4_panel, "xfce4-panel", _status_notifier_icons, session_bus=True,
                         configure=_xfce4_layout),
}


SNI_WATCHER = "org.kde.StatusNotifierWatcher"


SNI_ITEM = "org.kde.StatusNotifierItem"


DBUS_MENU = "com.canonical.dbusmenu"


DBUS_PROPERTIES = "org.freedesktop.DBus.Properties"


class StatusNotifierItem:
    """A tray icon as a StatusNotifierItem host sees it, over the session bus."""

    def __init__(self, desktop, service, path):
        self.desktop, self.service, self.path = desktop, service, path

    def __repr__(self):
        return f"{self.service}{self.path}"

    def property(self, name):
        return self.desktop.bus_call(self.service, self.path, DBUS_PROPERTIES, "Get", SNI_ITEM,
                                     name)

    def activate(self):
        """What a host does on a click."""
        self.desktop.bus_call(self.service, self.path, SNI_ITEM, "Activate", dbus.Int32(0),
                              dbus.Int32(0))

    def menu_path(self):
        return str(self.property("Menu"))

    def menu_entries(self):
        """The menu's top entries: label -> id."""
        _, layout = self.desktop.bus_call(self.service, self.menu_path(), DBUS_MENU, "GetLayout",
                                          dbus.Int32(0), dbus.Int32(-1),
                                          dbus.Array([], signature="s"))
        return {str(child[1].get("label", "")): int(child[0]) for child in layout[2]}

    def choose(self, label):
        """Opens the menu and chooses an entry, as a host does on a click in it."""
        entries = self.menu_entries()
        assert label in entries, f"no «{label}» in the menu: {entries}"
        path = self.menu_path()
        self.desktop.bus_call(self.service, path, DBUS_MENU, "AboutToShow", dbus.Int32(0))
        self.desktop.bus_call(self.service, path, DBUS_MENU, "Event", dbus.Int32(entries[label]),
                              "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))

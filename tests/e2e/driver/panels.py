"""Panels with a notification area, and the D-Bus side of one: tint2
(XEmbed) and Xfce's panel (StatusNotifierItem)."""

from dataclasses import dataclass
from typing import Callable

import dbus

from .processes import wait_for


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


class StatusNotifierQueries:
    """What a desktop with a session bus is asked about the bus and its
    StatusNotifierItems: a part of Desktop, which gives it env, x, log,
    point_at, run and shows_picture."""

    def bus(self):
        """This desktop's session bus, over a connection of the driver's own."""
        if getattr(self, "_bus", None) is None:
            self._bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        return self._bus

    def close_bus(self):
        """Closes the driver's connection to the bus, if it has one."""
        if getattr(self, "_bus", None) is not None:
            self._bus.close()
            self._bus = None

    def bus_call(self, service, path, interface, method, *args):
        target = self.bus().get_object(service, path, introspect=False)
        return getattr(dbus.Interface(target, interface), method)(*args, timeout=5)

    def bus_owner_pid(self, name):
        """The PID of the process owning a bus name; None if nobody owns it."""
        try:
            return int(self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID", name))
        except dbus.DBusException:
            return None

    def watcher_property(self, name):
        return self.bus_call(SNI_WATCHER, "/StatusNotifierWatcher", DBUS_PROPERTIES, "Get",
                             SNI_WATCHER, name)

    def status_notifier_items(self):
        """The items the StatusNotifierWatcher lists, as it lists them
        (bus name, then the object's path); none while there is no watcher."""
        try:
            return [str(entry) for entry in self.watcher_property("RegisteredStatusNotifierItems")]
        except dbus.DBusException:
            return []

    def wait_status_notifier_host(self):
        """Waits for the panel to own the watcher and to say it hosts items."""
        wait_for("the StatusNotifierWatcher on the session bus",
                 lambda: self.bus_owner_pid(SNI_WATCHER) is not None,
                 saw=lambda: self.log(self.panel_name))

        def hosting():
            try:
                return bool(self.watcher_property("IsStatusNotifierHostRegistered"))
            except dbus.DBusException as problem:
                return problem.get_dbus_message()
        wait_for("the watcher to have a host", lambda: hosting() is True, saw=hosting)

    def status_notifier_item_of(self, pid):
        """The item a process registered with the watcher, or None."""
        for entry in self.status_notifier_items():
            service, _, path = entry.partition("/")
            if self.bus_owner_pid(service) == pid:
                return StatusNotifierItem(self, service, "/" + (path or "StatusNotifierItem"))
        return None

    def wait_status_notifier_icon(self):
        """Waits for Xfce's panel to draw an icon, and answers the window it
        is drawn in: the first window inside the panel's visible window that
        is more than a pixel, which is the notification area's."""
        def more_than_a_pixel(window):
            _, _, width, height = self.x.geometry(window) or (0, 0, 0, 0)
            return width > 1 and height > 1

        def area():
            for panel in self.x.windows_of_class("xfce4-panel"):
                if self.x.mapped(panel):
                    inside = [w for w in self.x.descendants(panel) if more_than_a_pixel(w)]
                    if inside:
                        return inside[0]
            return None
        found = wait_for("the notification area inside the panel's visible window", area,
                         saw=lambda: [(hex(w), self.x.geometry(w), self.x.mapped(w))
                                      for w in self.x.windows_of_class("xfce4-panel")])
        wait_for("the panel to draw the icon", lambda: self.shows_picture(found))
        return found

    def click_status_notifier_icon(self):
        """Clicks the centre of the icon in Xfce's panel."""
        x, y, width, height = self.x.geometry(self.wait_status_notifier_icon())
        self.point_at(x + width // 2, y + height // 2)
        self.run("xdotool", "click", "1")

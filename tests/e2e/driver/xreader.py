"""The X properties and windows the cases read, over one connection."""

from Xlib import X, display as xdisplay, error as xerror


class XDisplay:
    """The X properties the cases read, over one connection. A window that
    is gone reads as having nothing."""

    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self._atoms = {}

    def close(self):
        self.d.close()

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.d.intern_atom(name)
        return self._atoms[name]

    def _window(self, window):
        return self.d.create_resource_object("window", window)

    def property(self, window, name):
        try:
            value = self._window(window).get_full_property(self.atom(name), X.AnyPropertyType)
        except (xerror.BadWindow, xerror.BadMatch):
            return None
        return value.value if value else None

    def text(self, window, name):
        value = self.property(window, name)
        if value is None:
            return None
        return value.decode(errors="replace") if isinstance(value, bytes) else str(value)

    def active_window(self):
        """The window the window manager says has the keyboard."""
        return (self.property(self.root.id, "_NET_ACTIVE_WINDOW") or [None])[0]

    def atoms(self, window, name):
        return [self.d.get_atom_name(a) for a in self.property(window, name) or []]

    def all_windows(self):
        found, queue = [], [self.root.id]
        while queue:
            try:
                children = [c.id for c in self._window(queue.pop()).query_tree().children]
            except xerror.BadWindow:
                continue
            found += children
            queue += children
        return found

    def mapped(self, window):
        try:
            return self._window(window).get_attributes().map_state == X.IsViewable
        except (xerror.BadWindow, xerror.BadDrawable):
            return False

    def override_redirect(self, window):
        """Whether the window passes the window manager by (menus, drop-down lists)."""
        try:
            return bool(self._window(window).get_attributes().override_redirect)
        except (xerror.BadWindow, xerror.BadDrawable):
            return False

    def windows_of_pid(self, pid, visible=True):
        """Its windows, as xdotool finds them: every window naming the PID."""
        return [w for w in self.all_windows()
                if (self.property(w, "_NET_WM_PID") or [None])[0] == pid
                and (not visible or self.mapped(w))]

    def windows_of_class(self, instance):
        found = []
        for w in self.all_windows():
            value = self.property(w, "WM_CLASS")
            if value and value.split(b"\0")[0].decode(errors="replace") == instance:
                found.append(w)
        return found

    def find_window_of_class(self, instance):
        found = self.windows_of_class(instance)
        return found[0] if found else None

    def descendants(self, window):
        """Its children and theirs, depth first, in stacking order."""
        found = []
        for child in self.children(window):
            found += [child] + self.descendants(child)
        return found

    def normal_hints(self, window):
        """WM_NORMAL_HINTS as flags, then the position and size it asks for."""
        values = list(self.property(window, "WM_NORMAL_HINTS") or [])
        return tuple(values[:5]) if len(values) >= 5 else None

    def children(self, window):
        try:
            return [c.id for c in self._window(window).query_tree().children]
        except xerror.BadWindow:
            return []

    def geometry(self, window):
        """left, top, width, height of the window itself, on the screen."""
        try:
            w = self._window(window)
            g = w.get_geometry()
            at = self.root.translate_coords(w, 0, 0)
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return at.x, at.y, g.width, g.height

    def placement(self, window):
        """left, top, width, height of the window inside its parent."""
        try:
            g = self._window(window).get_geometry()
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return g.x, g.y, g.width, g.height

    def origin(self, window):
        return self.geometry(window)[:2]

    def pointer(self):
        """Where the pointer is on the screen."""
        at = self.root.query_pointer()
        return at.root_x, at.root_y

    def frame_extents(self, window):
        """left, right, top, bottom of the window manager's frame; a window
        it does not frame, or draws no frame for, has none."""
        return tuple(self.property(window, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0))

    def listen_for_move_resize(self, window):
        """Whether the window has asked the window manager for a move or a
        resize (_NET_WM_MOVERESIZE to the root window) since this call; a
        condition to poll, and to close when done."""
        return _MoveResizeListener(self.d.get_display_name(), window)

    def toplevel(self, window):
        """The window's ancestor that is a child of the root: the window
        manager's frame, or the window itself where it adds none."""
        try:
            while True:
                parent = self._window(window).query_tree().parent
                if parent.id == self.root.id:
                    return window
                window = parent.id
        except xerror.BadWindow:
            return None

    def covered(self, window):
        """Whether a window stacked above the window's own top level
        overlaps it: a picture of the window then shows what the server kept
        of it, often nothing."""
        top = self.toplevel(window)
        stack = self.children(self.root.id)
        if top not in stack:
            return False
        mine = self.geometry(top)

        def overlaps(other):
            return (other is not None and other[0] < mine[0] + mine[2] and mine[0] < other[0] + other[2]
                    and other[1] < mine[1] + mine[3] and mine[1] < other[1] + other[3])
        return any(self.mapped(w) and overlaps(self.geometry(w)) for w in stack[stack.index(top) + 1:])

    def outer_geometry(self, window):
        """left, top, width, height of the window with its frame, title bar included."""
        inner = self.geometry(window)
        if inner is None:
            return None
        x, y, w, h = inner
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def framed(self, window):
        """The window manager has taken the window: it says how wide its
        frame is, even when it draws none."""
        return self.property(window, "_NET_FRAME_EXTENTS") is not None

    def window_type(self, window):
        return self.atoms(window, "_NET_WM_WINDOW_TYPE")

    def listed_as_client(self, window):
        """Whether the window manager lists it as a client, as taskbars do."""
        return window in (self.property(self.root.id, "_NET_CLIENT_LIST") or [])

    def icon_sizes(self, window):
        """The sizes in _NET_WM_ICON: width, height, then its pixels, again and again."""
        values, sizes, i = list(self.property(window, "_NET_WM_ICON") or []), [], 0
        while i + 2 <= len(values):
            width, height = values[i], values[i + 1]
            sizes.append((width, height))
            i += 2 + width * height
        return sizes if i == len(values) else sizes + [("trailing", len(values) - i)]


class _MoveResizeListener:
    """The root window's client messages, on a connection of its own so that
    the events do not pile up on the cases' connection."""

    def __init__(self, name, window):
        self.d = xdisplay.Display(name)
        self.window = window
        self.kind = self.d.intern_atom("_NET_WM_MOVERESIZE")
        self.d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.seen = False

    def __call__(self):
        while not self.seen and self.d.pending_events():
            event = self.d.next_event()
            self.seen = (event.type == X.ClientMessage and event.client_type == self.kind
                         and event.window.id == self.window)
        return self.seen

    def close(self):
        self.d.close()

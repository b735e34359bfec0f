"""What programs ask of the X server, recorded as they ask it."""

import struct
import threading

from Xlib import display as xdisplay


class RequestRecorder:
    """Records, through the RECORD extension, the X requests by which clients
    set window properties and send client messages: what a program asks of
    the window manager, whether or not the window manager does it."""

    CHANGE_PROPERTY, SEND_EVENT, CLIENT_MESSAGE = 18, 25, 33

    def __init__(self, name):
        from Xlib.ext import record
        self.control, self.recording = xdisplay.Display(name), xdisplay.Display(name)
        self.requests = []  # (opcode, raw request)
        ranges = [{"core_requests": (opcode, opcode), "core_replies": (0, 0),
                   "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
                   "delivered_events": (0, 0), "device_events": (0, 0), "errors": (0, 0),
                   "client_started": False, "client_died": False}
                  for opcode in (self.CHANGE_PROPERTY, self.SEND_EVENT)]
        self.context = self.control.record_create_context(0, [record.AllClients], ranges)
        self.control.sync()
        self.thread = threading.Thread(target=self._record, args=(record,), daemon=True)
        self.thread.start()

    def _record(self, record):
        def take(reply):
            if reply.category == record.FromClient and reply.data:
                self.requests.append((reply.data[0], bytes(reply.data)))
        self.recording.record_enable_context(self.context, take)

    def stop(self):
        self.control.record_disable_context(self.context)
        self.control.sync()
        self.thread.join(10)
        self.control.record_free_context(self.context)
        self.control.close()
        self.recording.close()

    def atom(self, name):
        return self.control.intern_atom(name)

    def properties_set(self, window, name):
        """The values each request set the 32-bit property of the window to."""
        property_atom, found = self.atom(name), []
        for opcode, data in list(self.requests):
            if opcode != self.CHANGE_PROPERTY or len(data) < 24:
                continue
            target, atom = struct.unpack("=II", data[4:12])
            if target == window and atom == property_atom and data[16] == 32:
                count = struct.unpack("=I", data[20:24])[0]
                found.append(struct.unpack(f"={count}I", data[24:24 + 4 * count]))
        return found

    def client_messages(self, window, name):
        """The data of each client message of that type sent about the window."""
        type_atom, found = self.atom(name), []
        for opcode, data in list(self.requests):
            if opcode != self.SEND_EVENT or len(data) < 44:
                continue
            event = data[12:44]
            if event[0] & 0x7F == self.CLIENT_MESSAGE and event[1] == 32:
                target, kind = struct.unpack("=II", event[4:12])
                if target == window and kind == type_atom:
                    found.append(struct.unpack("=5I", event[12:32]))
        return found

    def asked_above(self, window):
        """Whether the window's client asked for it to stay on top: in the
        state set before the window was mapped, or added by a message after."""
        above = self.atom("_NET_WM_STATE_ABOVE")
        if any(above in values for values in self.properties_set(window, "_NET_WM_STATE")):
            return True
        return any(data[0] == 1 and above in data[1:3]
                   for data in self.client_messages(window, "_NET_WM_STATE"))

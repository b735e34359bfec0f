"""A stand-in for logind on a system bus of the case's own: a dbus-daemon
with its own configuration, on which the driver owns logind's name and
sends its PrepareForSleep signal, as logind does around a sleep."""

import os
import subprocess
from pathlib import Path

import dbus

from .processes import end_process, wait_for

LOGIND = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
LOGIND_MANAGER = "org.freedesktop.login1.Manager"

# A system bus that lets its clients own and send anything: only the case
# and the program are on it.
CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class StandInLogind:
    def __init__(self, folder):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        config = folder / "system-bus.conf"
        config.write_text(CONFIG.format(socket=folder / "system_bus_socket"))
        read_end, write_end = os.pipe()
        self.log = open(folder / "system-bus.log", "wb")
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", f"--print-address={write_end}"],
            pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.address = pipe.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError(f"dbus-daemon gave no address: {(folder / 'system-bus.log').read_text()}")
        self.bus = dbus.bus.BusConnection(self.address)
        reply = self.bus.request_name(LOGIND, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        assert reply == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, f"could not own {LOGIND}: {reply}"

    def env(self):
        """What a program needs to find this bus as its system bus."""
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.address}

    def connected_pids(self):
        """The processes with a connection to the bus, the driver's included."""
        bus = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus", introspect=False)
        daemon = dbus.Interface(bus, "org.freedesktop.DBus")
        pids = set()
        for name in daemon.ListNames():
            if name.startswith(":"):
                try:
                    pids.add(int(daemon.GetConnectionUnixProcessID(name)))
                except dbus.DBusException:
                    pass  # gone meanwhile
        return pids

    def wait_connected(self, pid, timeout):
        wait_for(f"process {pid} on the system bus", lambda: pid in self.connected_pids(), timeout,
                 saw=self.connected_pids)

    def prepare_for_sleep(self, starting):
        signal = dbus.lowlevel.SignalMessage(LOGIND_PATH, LOGIND_MANAGER, "PrepareForSleep")
        signal.append(dbus.Boolean(starting), signature="b")
        self.bus.send_message(signal)
        self.bus.flush()

    def stop(self):
        if getattr(self, "bus", None) is not None:
            self.bus.close()
            self.bus = None
        end_process(self.process)
        self.log.close()

"""The countdown as a launcher starts it (a desktop entry, the package's
command)."""

import subprocess

from .processes import alive, end_pid, processes_running
from .program import Program


class LaunchedProgram(Program):
    """The countdown as a launcher starts it: the launcher is the process
    started here, the program the one running the folder's executable; only
    that PID is ended, never another."""

    # libfaketime's first process keeps the fake clock's shared state and
    # takes it away when it ends. A launcher that ends at once can do so while
    # the program is still opening it, and the program then exits. So the
    # first process is a shell that runs the launcher and stays until its
    # input closes, once the program has ended; it ends with the launcher's
    # status.
    HOLDER = ["sh", "-c", '"$@" </dev/null; status=$?; read -r _; exit $status', "launcher"]

    def __init__(self, desktop, folder, at, launcher, **kwargs):
        self.launched = None
        super().__init__(desktop, folder, at, command=[*self.HOLDER, *launcher],
                         stdin=subprocess.PIPE, **kwargs)

    def wait_launched(self):
        found = self.wait(f"a process running {self.folder.exe}",
                          lambda: processes_running(self.folder.exe),
                          saw=lambda: f"{self.state()}; launcher output: {self.output()}")
        self.launched = self.window_pid = found[0]
        return self.launched

    def launched_running(self):
        return self.launched is not None and alive(self.launched)

    def wait_launched_end(self):
        self.wait("the launched program to end", lambda: not self.launched_running(),
                  saw=self.state)
        self.release_holder()

    def release_holder(self):
        if not self.process.stdin.closed:
            self.process.stdin.close()

    def state(self):
        return f"{super().state()}; launched program {self.launched}" + \
            (" running" if self.launched_running() else " not running")

    def end(self):
        if self.launched_running():
            end_pid(self.launched)
        self.release_holder()
        super().end()

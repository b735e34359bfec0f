"""The folders the program runs from: a fresh one for each case, or the
one the package's command makes."""

import os
import shutil
import tempfile
from pathlib import Path


class ProgramFolder:
    """A fresh folder for the program, its path holding a space and Japanese."""

    def __init__(self, program, exe="dorvin", name="dorvin e2e 時刻表."):
        self.path = Path(tempfile.mkdtemp(prefix=name, dir="/tmp"))
        self.exe = self.path / exe
        if program:
            shutil.copy(program, self.exe)

    def file(self, name):
        return self.path / name

    def write(self, name, data):
        self.file(name).write_bytes(data)

    def read(self, name):
        path = self.file(name)
        return path.read_bytes() if path.is_file() else None

    def ini(self):
        return self.read("dorvin.ini")

    def move_into(self, name):
        """Moves the program into a new folder of that name inside this one,
        which is its folder from then on."""
        inner = self.path / name
        inner.mkdir()
        self.exe = Path(shutil.move(self.exe, inner / self.exe.name))
        self.outer = getattr(self, "outer", None) or self.path
        self.path = inner

    def remove(self):
        if getattr(self, "outer", None):
            self.path = self.outer
        # Rows that run the program as another user may leave files root owns
        # but may not read: make the tree removable first.
        for folder, _, _ in os.walk(self.path):
            os.chmod(folder, 0o755)
        shutil.rmtree(self.path, ignore_errors=True)
        for sibling in self.path.parent.glob(self.path.name + ".*"):
            shutil.rmtree(sibling, ignore_errors=True) if sibling.is_dir() else sibling.unlink()


class PackageUserFolder(ProgramFolder):
    """The folder of the user's own that the package's command makes and
    gives the package's program (`exe`, where the package put it): named
    here, made by the command."""

    def __init__(self, path, exe):  # pylint: disable=super-init-not-called
        self.path = Path(path)
        self.exe = Path(exe)

"""The program as it is delivered: installed into a folder of the user's, and
unpacked from the Linux archive and started through its own desktop entry."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from driver import DEFAULT_POSITION, ProgramFolder, Program, ini, title

pytestmark = pytest.mark.ctest(label="package")

LAYOUT = ("dorvin", "dorvin.txt", "dorvin.png", "install-menu-entry.sh")


def entry_problem(entry):
    """What desktop-file-validate finds wrong with a desktop entry; None if nothing."""
    if not shutil.which("desktop-file-validate"):
        return None
    checked = subprocess.run(["desktop-file-validate", str(entry)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return f"{entry.name} does not validate: {checked.stdout}" if checked.returncode else None


def program_folder_problem(folder, sample, installed):
    """What is wrong with a program folder, unpacked or installed; None if all
    is right. Only an installed folder has a desktop entry: an unpacked
    archive does not know where it lies until its script writes one."""
    for name in LAYOUT + (("dorvin.desktop",) if installed else ()):
        if not (folder / name).is_file():
            return f"{name} missing; the folder holds: {sorted(p.name for p in folder.iterdir())}"
    for name in ("dorvin", "install-menu-entry.sh"):
        if not os.access(folder / name, os.X_OK):
            return f"{name} is not executable"
    if (folder / "dorvin.txt").read_bytes() != sample.read_bytes():
        return "dorvin.txt is not the sample"
    if not installed:
        return "an unpacked archive holds a desktop entry" if (folder / "dorvin.desktop").exists() else None
    return entry_problem(folder / "dorvin.desktop")


def desktop_entry_command(entry):
    """The Exec line of a desktop entry as a desktop runs it: split into
    arguments by the entry's quoting, %k the entry's own path."""
    line = next(l for l in entry.read_text().splitlines() if l.startswith("Exec="))[len("Exec="):]
    line = line.replace("\\\\", "\\")  # the string escape of the file format
    argv, word, quoted, i = [], None, False, 0
    while i < len(line):
        c = line[i]
        if quoted and c == "\\" and i + 1 < len(line) and line[i + 1] in '"`$\\':
            word, i = (word or "") + line[i + 1], i + 2
            continue
        if c == '"':
            quoted, word = not quoted, word or ""
        elif c == " " and not quoted:
            if word is not None:
                argv.append(word)
            word = None
        else:
            word = (word or "") + c
        i += 1
    if word is not None:
        argv.append(word)
    codes = {"%k": str(entry), "%%": "%"}
    return [codes.get(arg, arg) for arg in argv if arg not in ("%f", "%F", "%u", "%U")]


@pytest.mark.needs("program")
def test_install(request, sample_timetable):
    # `cmake --install` into a folder a user can write, twice: the first time
    # lays out the program with a sample timetable, the second keeps the
    # timetable the user has written meanwhile.
    build = request.config.getoption("build_dir")
    if not build:
        pytest.skip("no --build-dir given")
    prefix = Path(tempfile.mkdtemp(prefix="dorvin install 時刻表."))
    try:
        install = ["cmake", "--install", build, "--prefix", str(prefix)]
        subprocess.run(install, check=True, stdout=subprocess.DEVNULL)
        problem = program_folder_problem(prefix, sample_timetable, installed=True)
        assert problem is None, problem
        (prefix / "dorvin.txt").write_bytes(b"+7\r\n*6,10\r\n")
        subprocess.run(install, check=True, stdout=subprocess.DEVNULL)
        assert (prefix / "dorvin.txt").read_bytes() == b"+7\r\n*6,10\r\n", \
            "installing again replaced the user's dorvin.txt"
        print(f"install: laid out in {prefix} as: {sorted(p.name for p in prefix.iterdir())}; "
              "a second install kept dorvin.txt")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


@pytest.fixture
def archive(request):
    path = request.config.getoption("archive")
    if not path:
        pytest.skip("no --archive given")
    return path


def test_archive(desktop, archive, sample_timetable):
    # The Linux archive, unpacked as a user would into a folder with a space
    # and Japanese in its path; its script writes the menu entry, which then
    # starts the program once.
    folder = ProgramFolder(None)
    data_home = Path(tempfile.mkdtemp(prefix="dorvin data home 時刻表."))
    try:
        subprocess.run(["tar", "xzf", archive, "-C", str(folder.path), "--strip-components=1"],
                       check=True)
        problem = program_folder_problem(folder.path, sample_timetable, installed=False)
        assert problem is None, f"the archive: {problem}"
        subprocess.run([str(folder.file("install-menu-entry.sh"))], check=True, cwd="/",
                       env={**os.environ, "XDG_DATA_HOME": str(data_home)})
        entry = data_home / "applications" / "dorvin.desktop"
        assert entry_problem(entry) is None, entry_problem(entry)
        command = desktop_entry_command(entry)
        run = Program(desktop, folder, "07:40:00", command=command)
        run.wait_window()
        # The sample at 7:40, five minutes' walk: the 7:47 is the next one reachable.
        run.wait_title(title(7, 47, 2))
        desktop.screenshot()
        run.close()
        run.expect_clean_exit()
        assert folder.ini() == ini(*DEFAULT_POSITION, -1)
    finally:
        folder.remove()
        shutil.rmtree(data_home, ignore_errors=True)

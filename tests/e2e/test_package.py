"""The program as it is delivered: installed into a folder of the user's, and
unpacked from the Linux archive and started through its own desktop entry."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from driver import DEFAULT_POSITION, ProgramFolder, Program, ini, title

LAYOUT = ("dorvin", "dorvin.txt", "dorvin.png", "dorvin.desktop")


def program_folder_problem(folder, sample):
    """What is wrong with a program folder, unpacked or installed; None if all is right."""
    for name in LAYOUT:
        if not (folder / name).is_file():
            return f"{name} missing; the folder holds: {sorted(p.name for p in folder.iterdir())}"
    if not os.access(folder / "dorvin", os.X_OK):
        return "the program is not executable"
    if (folder / "dorvin.txt").read_bytes() != sample.read_bytes():
        return "dorvin.txt is not the sample"
    if shutil.which("desktop-file-validate"):
        checked = subprocess.run(["desktop-file-validate", str(folder / "dorvin.desktop")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if checked.returncode != 0:
            return f"dorvin.desktop does not validate: {checked.stdout}"
    return None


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
        problem = program_folder_problem(prefix, sample_timetable)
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
    # and Japanese in its path, started once through its own desktop entry.
    folder = ProgramFolder(None)
    try:
        subprocess.run(["tar", "xzf", archive, "-C", str(folder.path), "--strip-components=1"],
                       check=True)
        problem = program_folder_problem(folder.path, sample_timetable)
        assert problem is None, f"the archive: {problem}"
        command = desktop_entry_command(folder.file("dorvin.desktop"))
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

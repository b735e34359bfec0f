"""The program as it is delivered: installed into a folder of the user's from
a build; the Debian package, unpacked here and started from its menu entry;
and the package installed on a clean Debian as the README says."""

import fcntl
import os
import re
import time
import shutil
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path
from types import SimpleNamespace

import pytest

from driver import (DAY, DEFAULT_POSITION, LIBFAKETIME, NO_THRESHOLD_ITEM, REPOSITORY,
                    SAMPLE_TIMETABLE, PackageUserFolder, Program, ini, title)

pytestmark = pytest.mark.ctest(label="package")

LAYOUT = ("dorvin", "dorvin.txt", "dorvin.png", "install-menu-entry.sh")


def entry_problem(entry):
    """What desktop-file-validate finds wrong with a desktop entry; None if nothing."""
    if not shutil.which("desktop-file-validate"):
        return None
    checked = subprocess.run(["desktop-file-validate", str(entry)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return f"{entry.name} does not validate: {checked.stdout}" if checked.returncode else None


def installed_folder_problem(folder, sample):
    """What is wrong with a folder `cmake --install` laid out; None if all is
    right."""
    for name in LAYOUT + ("dorvin.desktop",):
        if not (folder / name).is_file():
            return f"{name} missing; the folder holds: {sorted(p.name for p in folder.iterdir())}"
    for name in ("dorvin", "install-menu-entry.sh"):
        if not os.access(folder / name, os.X_OK):
            return f"{name} is not executable"
    if (folder / "dorvin.txt").read_bytes() != sample.read_bytes():
        return "dorvin.txt is not the sample"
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
        problem = installed_folder_problem(prefix, sample_timetable)
        assert problem is None, problem
        (prefix / "dorvin.txt").write_bytes(b"+7\r\n*6,10\r\n")
        subprocess.run(install, check=True, stdout=subprocess.DEVNULL)
        assert (prefix / "dorvin.txt").read_bytes() == b"+7\r\n*6,10\r\n", \
            "installing again replaced the user's dorvin.txt"
        print(f"install: laid out in {prefix} as: {sorted(p.name for p in prefix.iterdir())}; "
              "a second install kept dorvin.txt")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)



@pytest.mark.needs("program")
def test_portable_keeps_its_folder(desktop, folder, sample_timetable, tmp_path):
    # Only the package's program takes its folder from its command: a
    # build's program started with the same variable keeps its files beside
    # itself, and never looks at the folder named.
    folder.write("dorvin.txt", sample_timetable.read_bytes())
    named = tmp_path / "named"
    named.mkdir()
    (named / "dorvin.txt").write_bytes(b"+5\r\n*8,00\r\n")
    run = Program(desktop, folder, "07:40:00", env={"DORVIN_USER_FOLDER": str(named)})
    run.wait_window()
    run.wait_title(title(7, 47, 2))
    run.close()
    run.expect_clean_exit()
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)
    assert sorted(p.name for p in named.iterdir()) == ["dorvin.txt"]


@pytest.fixture
def package(request):
    path = request.config.getoption("package")
    if not path:
        pytest.skip("no --package given")
    return Path(path)


def unpack(package, into):
    subprocess.run(["dpkg-deb", "-x", str(package), str(into)], check=True, timeout=60)
    return into


def package_field(package, name):
    return subprocess.run(["dpkg-deb", "-f", str(package), name], check=True, timeout=30,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


# What a desktop without Qt must be given for the window to come up: the
# libraries the program links, the X platform plugin (libqt6gui6 carries
# it) and a font for the Japanese title.
NEEDED_PACKAGES = ("libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6", "libxcb1",
                   "fonts-ipafont-gothic")


def test_package_contents(package, tmp_path):
    # The package brings what the program needs, and lays out a command on
    # PATH, the program it runs for each user, the sample, a menu entry
    # naming the command, the icon in the icon theme, the manual page, the
    # changelog and copyright, and the AppStream metadata.
    depends = {alternative.split()[0]
               for dependency in package_field(package, "Depends").split(",")
               for alternative in dependency.split("|")}
    missing = [name for name in NEEDED_PACKAGES if name not in depends]
    assert not missing, f"Depends lacks {missing}: {package_field(package, 'Depends')}"
    root = unpack(package, tmp_path / "root")
    usr = root / "usr"
    for path, executable in (("bin/dorvin", True), ("lib/dorvin/dorvin", True),
                             ("share/dorvin/dorvin.txt", False),
                             ("share/icons/hicolor/128x128/apps/dorvin.png", False),
                             ("share/applications/dorvin.desktop", False),
                             ("share/man/man1/dorvin.1.gz", False),
                             ("share/doc/dorvin/copyright", False),
                             ("share/doc/dorvin/changelog.Debian.gz", False),
                             ("share/metainfo/io.github.dorvin.metainfo.xml", False)):
        assert (usr / path).is_file(), f"the package lacks /usr/{path}"
        assert os.access(usr / path, os.X_OK) == executable, f"/usr/{path}: executable is not {executable}"
    entry = usr / "share/applications/dorvin.desktop"
    assert entry_problem(entry) is None, entry_problem(entry)
    assert desktop_entry_command(entry) == ["dorvin"], entry.read_text()
    assert (usr / "share/dorvin/dorvin.txt").read_bytes() == \
        SAMPLE_TIMETABLE.read_bytes()


def test_first_start(desktop, package, sample_timetable):
    # Unpacked as dpkg would lay it out, the package's menu entry started
    # twice for one user: the first start makes the user's folder with the
    # sample, and the package's program, run where the package put it,
    # keeps its settings there; the next keeps the user's timetable and
    # settings, and removes the copy of the program an earlier package ran
    # from there.
    scratch = Path(tempfile.mkdtemp(prefix="dorvin package 時刻表."))
    try:
        root = unpack(package, scratch / "system root")
        usr = root / "usr"
        program = usr / "lib/dorvin/dorvin"
        # A user's data folder is there before the first start.
        data_home = scratch / "data home"
        data_home.mkdir()
        folder = PackageUserFolder(data_home / "dorvin", program)
        env = {"XDG_DATA_HOME": str(data_home), "PATH": f"{usr / 'bin'}:{os.environ['PATH']}"}
        command = desktop_entry_command(usr / "share/applications/dorvin.desktop")
        command[0] = shutil.which(command[0], path=env["PATH"])

        def start_at_740_and_close(expected, shot):
            run = Program(desktop, folder, "07:40:00", command=command, cwd="/", env=env)
            run.wait_window()
            run.wait_title(expected)
            assert Path(f"/proc/{run.pid}/exe").resolve() == program.resolve()
            desktop.screenshot(shot)
            run.close()
            run.expect_clean_exit()

        # The sample at 7:40, five minutes' walk: the 7:47 is the next one reachable.
        start_at_740_and_close(title(7, 47, 2), "first")
        assert sorted(p.name for p in folder.path.iterdir()) == ["dorvin.ini", "dorvin.txt"]
        assert folder.read("dorvin.txt") == sample_timetable.read_bytes()
        assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)
        assert not list((usr / "lib/dorvin").glob("*.ini")), "settings written beside the package's program"

        folder.write("dorvin.txt", b"+5\r\n*8,00\r\n")
        folder.write("dorvin.ini", ini(300, 200, NO_THRESHOLD_ITEM))
        folder.write("dorvin", program.read_bytes())
        start_at_740_and_close(title(8, 0, 15), "again")
        assert sorted(p.name for p in folder.path.iterdir()) == ["dorvin.ini", "dorvin.txt"], \
            "the copy of the program an earlier package left was kept"
        assert folder.read("dorvin.txt") == b"+5\r\n*8,00\r\n", "the user's timetable was replaced"
        assert folder.ini() == ini(300, 200, NO_THRESHOLD_ITEM)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# -- the package on a clean Debian --------------------------------------------

README_INSTALL_MARKER = "<!-- install: debian -->"


def readme_install_commands():
    """The commands of the README's fenced block right after its install
    marker, in order, as a user would type them."""
    lines = (REPOSITORY / "README.md").read_text().splitlines()
    assert README_INSTALL_MARKER in lines, f"the README has no {README_INSTALL_MARKER} line"
    after = lines[lines.index(README_INSTALL_MARKER) + 1:]
    assert after and after[0].startswith("```"), f"no fenced block right after {README_INSTALL_MARKER}"
    block = after[1:after.index("```")]
    return [line.strip() for line in block if line.strip() and not line.lstrip().startswith("#")]


def host_mirror(release):
    """The Debian mirror this machine's apt takes the release from."""
    for sources in sorted(Path("/etc/apt/sources.list.d").glob("*.sources")):
        for stanza in sources.read_text().split("\n\n"):
            fields = dict(re.findall(r"^(\w[\w-]*):\s*(.*)$", stanza, re.M))
            if release in fields.get("Suites", "").split() and fields.get("URIs"):
                return fields["URIs"].split()[0]
    legacy = Path("/etc/apt/sources.list")
    if legacy.is_file():
        for line in legacy.read_text().splitlines():
            words = line.split()
            if len(words) >= 3 and words[0] == "deb" and words[2] == release:
                return words[1]
    pytest.fail(f"no Debian mirror for {release} in this machine's apt sources")


def os_release():
    return dict(re.findall(r'^(\w+)="?([^"\n]*)"?$', Path("/etc/os-release").read_text(), re.M))


class CleanDebian:
    """A minimal Debian of this machine's release, made by debootstrap
    (once: the system as made is kept as a tar under the build tree, and
    what apt fetches beside it) and unpacked afresh for each run, with the
    bind mounts a running system needs and the display's socket."""

    USER, UID = "desk", 4242

    def __init__(self, cache, where):
        self.release = os_release()["VERSION_CODENAME"]
        self.cache = Path(cache)
        self.root = Path(tempfile.mkdtemp(prefix="clean-debian.", dir=where))
        self.mounts = []
        self.cache.mkdir(parents=True, exist_ok=True)
        base = self.cache / f"{self.release}-minbase.tar"
        with self.cache_lock():
            if not base.is_file():
                self._make_base(base)
        subprocess.run(["tar", "-C", str(self.root), "-xf", str(base)], check=True, timeout=300)
        # A system's root, which its users pass through (a scratch folder is
        # its owner's alone).
        self.root.chmod(0o755)
        # This machine's package sources (updates and security included) and
        # its name server.
        sources = list(Path("/etc/apt/sources.list.d").glob("*.sources"))
        for source in sources:
            shutil.copy(source, self.root / "etc/apt/sources.list.d")
        if sources:
            (self.root / "etc/apt/sources.list").write_text("")
        shutil.copy(Path("/etc/resolv.conf").resolve(), self.root / "etc/resolv.conf")
        archives = self.cache / "apt-archives"
        (archives / "partial").mkdir(parents=True, exist_ok=True)
        for part, source in (("proc", "/proc"), ("sys", "/sys"), ("dev", "/dev"),
                             ("dev/pts", "/dev/pts"), ("dev/shm", "/dev/shm"),
                             ("tmp/.X11-unix", "/tmp/.X11-unix"),
                             ("var/cache/apt/archives", str(archives))):
            target = self.root / part
            target.mkdir(parents=True, exist_ok=True)
            subprocess.run(["mount", "--bind", source, str(target)], check=True, timeout=30)
            self.mounts.append(target)

    @contextmanager
    def cache_lock(self):
        """The cache to this system alone meanwhile: the systems of cases
        run side by side share it, and apt locks its archives for itself."""
        with open(self.cache / "lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            yield

    def add_user(self):
        """The desktop user, with a home and a runtime folder."""
        self.shell(f"useradd --create-home --uid {self.UID} --user-group --shell /bin/sh {self.USER} && "
                   f"install -d -m 700 -o {self.UID} -g {self.UID} /run/user/{self.UID}")

    def mount_tmpfs(self, inside, options):
        target = self.path(inside)
        target.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(target)], check=True, timeout=30)
        self.mounts.append(target)
        return target

    def _make_base(self, base):
        made = Path(tempfile.mkdtemp(prefix="debootstrap.", dir=self.cache))
        try:
            log = self.cache / "debootstrap.log"
            with open(log, "wb") as out:
                status = subprocess.run(["debootstrap", "--variant=minbase", self.release, str(made),
                                         host_mirror(self.release)],
                                        stdout=out, stderr=subprocess.STDOUT, timeout=1200).returncode
            assert status == 0, f"debootstrap failed: {log.read_text()[-3000:]}"
            partial = base.with_suffix(".partial")
            subprocess.run(["tar", "-C", str(made), "-cf", str(partial), "."], check=True, timeout=300)
            os.replace(partial, base)
        finally:
            shutil.rmtree(made, ignore_errors=True)

    def shell(self, script, user="root", timeout=900):
        """Runs a shell script inside, as root or as the desktop user, with
        a login's plain environment; returns what it printed."""
        home = "/root" if user == "root" else f"/home/{user}"
        spec = [] if user == "root" else [f"--userspec={self.UID}:{self.UID}"]
        done = subprocess.run(["chroot", *spec, str(self.root), "/usr/bin/env", "-i", f"HOME={home}",
                               f"USER={user}", f"LOGNAME={user}", "LANG=C.UTF-8",
                               "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                               "DEBIAN_FRONTEND=noninteractive", "sh", "-c", script],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, cwd="/", timeout=timeout)
        assert done.returncode == 0, f"in the clean system, `{script}` failed:\n{done.stdout[-4000:]}"
        return done.stdout

    def path(self, inside):
        return self.root / inside.lstrip("/")

    def remove(self):
        for target in reversed(self.mounts):
            subprocess.run(["umount", "-l", str(target)], check=False, timeout=30)
        self.mounts = []
        mounted = [line.split()[1] for line in Path("/proc/mounts").read_text().splitlines()
                   if line.split()[1].startswith(f"{self.root}/")]
        assert not mounted, f"still mounted in the clean system: {mounted}"
        subprocess.run(["rm", "-rf", "--one-file-system", str(self.root)], check=False, timeout=300)


@pytest.fixture
def clean_debian(request):
    if os.geteuid() != 0:
        pytest.skip("making a clean Debian needs root (debootstrap, chroot, bind mounts)")
    assert shutil.which("debootstrap"), "debootstrap is missing: scripts/install-deps.sh installs it"
    build = Path(request.config.getoption("build_dir") or tempfile.gettempdir())
    system = CleanDebian(build / "clean-debian", build)
    try:
        yield system
    finally:
        system.remove()


def expect_clean(system):
    """Neither Qt nor a build tool in the system, as on a fresh machine."""
    libraries = system.shell("ldconfig -p")
    assert "libQt6" not in libraries, f"the clean system has Qt 6:\n{libraries}"
    tools = system.shell("for tool in cc c++ g++ cmake qmake6 make; do command -v $tool || true; done")
    assert not tools.strip(), f"the clean system has build tools: {tools}"


@contextmanager
def apt_answers_yes(system):
    """apt's question answered yes, and what it fetches kept for the next run."""
    conf = system.path("/etc/apt/apt.conf.d/90test")
    conf.write_text('APT::Get::Assume-Yes "true";\nBinary::apt::APT::Keep-Downloaded-Packages "true";\n')
    try:
        with system.cache_lock():
            yield
    finally:
        conf.unlink()


def start_from_menu(system, desktop, data_home=None):
    """The desktop user starts the package's menu entry at 7:40 on this
    test's display; the sample's countdown shows, and the window is closed.
    Returns the user's folder."""
    user, uid = system.USER, system.UID
    # The title is Japanese: without a font for it, the bar shows boxes.
    japanese = system.shell("fc-list :lang=ja file")
    assert japanese.strip(), "the package brought no Japanese font"
    # The desktop's fake clock inside as well: the same library at the same path.
    libfaketime = system.path(LIBFAKETIME)
    libfaketime.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(LIBFAKETIME, libfaketime)
    entry = system.path("/usr/share/applications/dorvin.desktop")
    assert entry_problem(entry) is None, entry_problem(entry)
    folder = PackageUserFolder(system.path(f"{data_home or f'/home/{user}/.local/share'}/dorvin"),
                               system.path("/usr/lib/dorvin/dorvin"))
    # The program's output goes beside the system, and goes with it.
    log = SimpleNamespace(path=system.root / "program")
    login = [f"HOME=/home/{user}", f"USER={user}", f"LOGNAME={user}", "SHELL=/bin/sh",
             "PATH=/usr/local/bin:/usr/bin:/bin", f"DISPLAY={desktop.env['DISPLAY']}",
             f"XDG_RUNTIME_DIR=/run/user/{uid}", "LANG=C.UTF-8"]
    if data_home:
        login.append(f"XDG_DATA_HOME={data_home}")
    clock = [f"FAKETIME=@{DAY} 07:40:00", "FAKETIME_DONT_FAKE_MONOTONIC=1", f"LD_PRELOAD={LIBFAKETIME}"]
    run = Program(desktop, log, "07:40:00", cwd="/",
                  as_user=["chroot", f"--userspec={uid}:{uid}", str(system.root)],
                  command=["/usr/bin/env", "-i", *login, *clock, *desktop_entry_command(entry)])
    try:
        run.wait_window()
        run.wait_title(title(7, 47, 2))
        shown = desktop.run("xprop", "-id", str(run.window), "_NET_WM_NAME", "WM_CLASS").stdout
        print(f"clean Debian: the window {run.window:#x} shows\n{shown.decode()}"
              f"screenshot: {desktop.screenshot()}")
        run.close()
        run.expect_clean_exit()
    finally:
        run.end()
    # No program copied: the user's folder holds the user's files alone.
    assert sorted(p.name for p in folder.path.iterdir()) == ["dorvin.ini", "dorvin.txt"]
    for name in ("dorvin.ini", "dorvin.txt"):
        assert folder.file(name).stat().st_uid == uid, f"{name} is not the user's"
    assert folder.read("dorvin.txt") == SAMPLE_TIMETABLE.read_bytes()
    assert folder.ini() == ini(*DEFAULT_POSITION, NO_THRESHOLD_ITEM)
    return folder


def package_state(system):
    return system.shell("dpkg-query -W -f='${db:Status-Status}' dorvin 2>/dev/null || echo not-installed").strip()


@pytest.mark.ctest(timeout=1800)
def test_clean_debian(desktop, package, clean_debian):
    # A minimal Debian with a desktop user and nothing of Qt or of a build:
    # apt installs the package, and the user starts it from its menu entry
    # with the data folder on a tmpfs that runs no program (as a home
    # mounted noexec). apt then removes the package, and purges it, by its
    # name, leaving the user's folder alone.
    system = clean_debian
    system.add_user()
    expect_clean(system)
    # The user's download.
    shutil.copy(package, system.path(f"/home/{system.USER}/{package.name}"))
    with apt_answers_yes(system):
        print(system.shell(f"cd /home/{system.USER} && apt-get update -q && apt install ./{package.name}")[-1500:])
    installed = system.shell("dpkg -L dorvin").split()
    data_home = f"/home/{system.USER}/data"
    system.mount_tmpfs(data_home, f"noexec,nosuid,nodev,mode=700,uid={system.UID},gid={system.UID}")
    folder = start_from_menu(system, desktop, data_home)

    # Removed, or installed again and purged, by the package's name: each
    # leaves none of the package's files and no trace in dpkg (there are no
    # conffiles, so a removed package has nothing left to purge), and the
    # user's folder as it was.
    for removal in ("apt-get remove -y dorvin", "apt-get purge -y dorvin"):
        with apt_answers_yes(system):
            if package_state(system) != "installed":
                system.shell(f"cd /home/{system.USER} && apt install ./{package.name}")
            print(system.shell(removal)[-800:])
        left = [path for path in installed if system.path(path).is_file() or system.path(path).is_symlink()]
        assert not left, f"{removal} left {left}"
        assert package_state(system) == "not-installed", f"after {removal}: {package_state(system)}"
        assert sorted(p.name for p in folder.path.iterdir()) == ["dorvin.ini", "dorvin.txt"], \
            f"{removal} touched the user's folder"


# Packs its own package from the repository; listed with the package's
# other cases, in the tree that packs one, and in no other tree as well.
@pytest.mark.needs("package")
@pytest.mark.ctest(timeout=2400)
def test_readme_install(desktop, clean_debian):
    # The README's install commands, typed as they are written by the
    # desktop user (who may use sudo) in a copy of the repository on a
    # minimal Debian: the package is packed from nothing and installed,
    # and the user's menu entry starts the countdown.
    system = clean_debian
    user, uid = system.USER, system.UID
    commands = readme_install_commands()
    assert any("scripts/package.sh" in c for c in commands) and any(" install " in c for c in commands), \
        f"the README's install commands neither pack nor install the package: {commands}"
    system.add_user()
    with apt_answers_yes(system):
        system.shell("apt-get update -q && apt-get install -q sudo")
    system.path("/etc/sudoers.d/desk").write_text(f"{user} ALL=(ALL) NOPASSWD: ALL\n")
    system.path("/etc/sudoers.d/desk").chmod(0o440)
    expect_clean(system)
    # The repository as a user has it: the files git knows, untracked ones
    # included, none that it ignores (no build tree).
    copy = f"/home/{user}/dorvin"
    system.path(copy).mkdir()
    listed = subprocess.run(["git", "-C", str(REPOSITORY), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, stdout=subprocess.PIPE, timeout=60).stdout
    present = b"".join(name + b"\0" for name in listed.split(b"\0") if name and (REPOSITORY / name.decode()).exists())
    subprocess.run(["tar", "-C", str(REPOSITORY), "--null", "-T", "-", "-cf", "-"], input=present, check=True,
                   stdout=open(system.root / "repository.tar", "wb"), timeout=300)
    subprocess.run(["tar", "-C", str(system.path(copy)), "-xf", str(system.root / "repository.tar")],
                   check=True, timeout=300)
    subprocess.run(["chown", "-R", f"{uid}:{uid}", str(system.path(copy))], check=True, timeout=60)
    with apt_answers_yes(system):
        for command in commands:
            started = time.monotonic()
            # At most six compilers at once, as on this shared machine.
            done = system.shell(f"cd {copy} && CMAKE_BUILD_PARALLEL_LEVEL=6 {command}", user=user, timeout=2000)
            print(f"clean Debian: `{command}` took {time.monotonic() - started:.0f} s\n{done[-1500:]}")
    start_from_menu(system, desktop)

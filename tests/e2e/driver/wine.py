"""Wine: its paths, a prefix beside a program folder, the registry, and
the windows of Wine's own desktop."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from .program import ProgramFolder, Runner
from .values import JAPANESE, LOCALES, locale_generated


WINE = "/usr/lib/wine/wine64"


WINESERVER = "/usr/lib/wine/wineserver"


# A first start in a new prefix is slow.
WINE_TIMEOUT = 60


def wine_case(timeout=180):
    """How CTest runs a case under Wine (see ctest_cases.py). Wine starts
    slowly and drops clicks while the machine is busy with other desktops:
    each Wine case gets the machine to itself."""
    return pytest.mark.ctest(label="wine", timeout=timeout, serial=True)


# The faces the program asks for, by Debian's IPA fonts: Wine has none of
# its own, and its fixed-width stand-in lays out wider than Windows does.
FONT_REPLACEMENTS_KEY = r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements"


FONT_REPLACEMENTS = {"ＭＳ Ｐゴシック": "IPAPGothic", "ＭＳ ゴシック": "IPAGothic",
                     "MS UI Gothic": "IPAPGothic"}


# Where a prefix keeps its dots per inch, for the system and for its fonts.
DPI_KEYS = (r"HKEY_CURRENT_USER\Control Panel\Desktop",
            r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")


def japanese_locale():
    return locale_generated(JAPANESE)


def reg_value(value):
    """A value as a .reg file writes it: a string, or a number as a DWORD."""
    if isinstance(value, int):
        return f"dword:{value:08x}"
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def set_registry(env, keys, timeout=WINE_TIMEOUT):
    """Writes {key: {name: value}} into the prefix of env, in one regedit run."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append(f"[{key}]")
        lines += [f"{reg_value(name)}={reg_value(value)}" for name, value in values.items()]
        lines.append("")
    path = Path(env["WINEPREFIX"]) / "dorvin-e2e.reg"
    path.write_bytes("\r\n".join(lines).encode("utf-16"))
    subprocess.run([WINE, "regedit", "/S", str(path)], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout, check=True)


def wine_folder(request, desktop, *names):
    """A program folder of these names (ProgramFolder's exe and name) with
    the Windows program, a Wine prefix beside it, and how to run it."""
    exe = request.config.getoption("windows_exe")
    if not exe:
        pytest.skip("no --windows-exe given")
    if not os.access(WINE, os.X_OK):
        pytest.skip(f"Wine is not installed ({WINE})")
    if not japanese_locale():
        pytest.skip("the ja_JP.UTF-8 locale is not generated")
    folder = ProgramFolder(exe, *names)
    prefix = Path(f"{folder.path}.wine")
    env = {**LOCALES[JAPANESE].env, "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEPREFIX": str(prefix)}
    wine_env = {**desktop.env, **env}
    subprocess.run([WINE, "wineboot", "-i"], env=wine_env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    # A crash ends the process at once, with no box that waits for a click.
    set_registry(wine_env, {FONT_REPLACEMENTS_KEY: FONT_REPLACEMENTS,
                            r"HKEY_CURRENT_USER\Software\Wine\WineDbg": {"ShowCrashDialog": 0}})
    yield folder, Runner([WINE], env, WINE_TIMEOUT)
    for program in desktop.programs:
        program.end()
    # Wait for this prefix's wineserver to be gone: a later prefix may get
    # the same inode, and with it this server's socket.
    for flag in ("-k", "-w"):
        subprocess.run([WINESERVER, flag], env=wine_env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(prefix, ignore_errors=True)
    folder.remove()


def wine_desktop_window(desktop, name):
    """The X window of the Wine desktop called name."""
    for w in desktop.x.windows_of_class("explorer.exe"):
        if desktop.x.text(w, "WM_NAME") == f"{name} - Wine desktop":
            return w
    return None


def wine_desktop_child(desktop, parent, title_prefix=""):
    """A mapped child of the Wine desktop's window whose title starts with
    title_prefix (or one of a tuple of them), larger than the 1 x 1 helper windows."""
    for w in desktop.x.children(parent):
        text = desktop.x.text(w, "_NET_WM_NAME")
        if (desktop.x.mapped(w) and text is not None and text.startswith(title_prefix)
                and (desktop.x.placement(w) or (0, 0, 1, 1))[2:] != (1, 1)):
            return w
    return None

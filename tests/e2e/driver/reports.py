"""Screenshots: their names, and the pictures made for the README."""

import re
import subprocess
from pathlib import Path


def screenshot_name(nodeid):
    """test_input.py::test_row[openbox-nul] -> input/row-openbox-nul"""
    module, _, case = nodeid.partition("::")
    group = Path(module).stem.removeprefix("test_")
    case = case.removeprefix("test_").replace("[", "-").rstrip("]")
    return group, re.sub(r"[^\w.-]", "_", case)


def readme_picture(desktop, shot, name, box):
    """A picture of the window at box on a screenshot, for the README: with
    a little of the desktop round it, twice its size, in the screenshots'
    readme folder (scripts/refresh-pictures.sh copies them into docs)."""
    folder = desktop.shots.parent / "readme"
    folder.mkdir(parents=True, exist_ok=True)
    left, top, width, height = box
    return crop_zoomed(shot, folder / f"{name}.png", (left - 6, top - 6, width + 12, height + 12), scale=2)


def crop_zoomed(source, target, box, scale=4):
    """A part of a screenshot, left, top, width, height, enlarged to read the
    text in it."""
    left, top, width, height = box
    subprocess.run(["convert", str(source), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                    "-scale", f"{scale * 100}%", str(target)], check=True, timeout=30)
    return target

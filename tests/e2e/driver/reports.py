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


class Picture:
    """A screenshot's pixels, read once: picture[x, y] is (red, green, blue)."""

    def __init__(self, path):
        data = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], stdout=subprocess.PIPE,
                              check=True, timeout=30).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        self.width, self.height = int(header[1]), int(header[2])
        self.data = data[header.end():]

    def __getitem__(self, point):
        x, y = point
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def ink(self, box, dark=128):
        """left, top, width, height of the dark pixels inside box (left, top,
        width, height), relative to it; None where there are none."""
        left, top, width, height = box
        xs, ys = [], []
        for y in range(top, top + height):
            for x in range(left, left + width):
                if sum(self[x, y]) < 3 * dark:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return min(xs) - left, min(ys) - top, max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def colour_distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))

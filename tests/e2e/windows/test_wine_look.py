"""The Windows program's look in Wine's own desktop, with each system
metrics of driver/framed.py, read back as pixels of screenshots: the
threshold box's text whole, the window's outline, the close box's red and
the strip alone on top while the window menu is open."""

import re
from collections import Counter
from pathlib import Path

import pytest
import Xlib.X

from driver import (CLOSE_BOX, DEFAULT_POSITION, DESKTOP_KEY, FONTS_KEY, Framed, METRICS, Picture,
                    STRIP_HEIGHT, THRESHOLD_BOX, TIMETABLE, colour_distance, ini, rect, soft_wait,
                    threshold_item, title, wait_for, wine_case)

pytestmark = wine_case(300)

# The items as the list holds them, after "OFF"; their index is the one
# dorvin.ini keeps.
ITEMS = {"30分以上": threshold_item(30), "10分以上": threshold_item(10),
         "５分以上": threshold_item(5)}
ITEM_IDS = {"30min": "30分以上", "10min": "10分以上", "5min": "５分以上"}
# The label beside the box, in the row under the strip, at 96 dpi.
LABEL = (0, 7, 28, 12)
WHITE = (255, 255, 255)
# The box's text is read at 120 dpi too, between the two others.
BOX_METRICS = {**METRICS, "dpi120": {DESKTOP_KEY: {"LogPixels": 120}, FONTS_KEY: {"LogPixels": 120}}}
CLOSE_RED = {"hover": (0xE8, 0x11, 0x23), "pressed": (0xF1, 0x70, 0x7A)}


def numbers(report, name):
    return tuple(int(v) for v in report[name].split()[:4])


class Look(Framed):
    """The program in a Wine desktop, read as pixels."""

    METRICS = BOX_METRICS

    def __init__(self, desktop, wine, probe, metrics, settings=None):
        super().__init__(desktop, wine, probe, metrics, "07:40:00", TIMETABLE, settings)
        self.wait_inside("the window titled «次8:00(あと15分)»", lambda r: r.get("title") == title(8, 0, 15))

    def white_behind(self):
        """A white window behind the program's, as one the user worked in
        before: an X window in Wine's desktop window, under the windows Wine
        shows there."""
        x = self.desktop.x.d
        parent = x.create_resource_object("window", self.root)
        left, top, width, height = self.outside()
        white = parent.create_window(left - 40, top - 40, width + 80, height + 120, 0, x.screen().root_depth,
                                     background_pixel=x.screen().white_pixel)
        white.map()
        white.configure(stack_mode=Xlib.X.Below)
        x.sync()
        return white

    def origin(self):
        """The window's top left corner on the screen."""
        return self.desktop.x.origin(self.window())

    def picture(self, step):
        shot = self.screenshot(step)
        return shot, Picture(shot)

    def on_screen(self, box):
        left, top = self.origin()
        return left + box[0], top + box[1], box[2], box[3]

    def point(self, x, y):
        """Moves the pointer onto a point of the window (its own pixels)."""
        self.desktop.point_into(self.window(), (x, y))


def text_ink(picture, box):
    """left, top, width, height of a text in an edit field, relative to box:
    its dark pixels on white or, where the field still shows the text
    selected, the light ones inside the selection's colour."""
    left, top, width, height = box
    counts = Counter(picture[x, y] for y in range(top, top + height) for x in range(left, left + width))
    selection = [c for c, n in counts.most_common(2) if c != WHITE and n > width]
    if not selection:
        return picture.ink(box)
    points = [(x, y) for y in range(top, top + height) for x in range(left, left + width)
              if picture[x, y] == selection[0]]
    xs, ys = [x for x, _ in points], [y for _, y in points]
    inside = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    text = [(x, y) for y in range(inside[1], inside[1] + inside[3])
            for x in range(inside[0], inside[0] + inside[2]) if colour_distance(picture[x, y], selection[0]) > 150]
    if not text:
        return None
    xs, ys = [x for x, _ in text], [y for _, y in text]
    return min(xs) - left, min(ys) - top, max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def field_ink(look, report, step):
    """The box's edit field and the ink of its text once drawn without the
    selection, from a screenshot."""
    field = numbers(report, "comboedit")
    box = (field[0], field[1], field[2] - field[0], field[3] - field[1])
    last = {}

    def drawn():
        last["shot"], last["picture"] = look.picture(step)
        last["ink"] = text_ink(last["picture"], look.on_screen(box))
        return last["ink"] is not None
    soft_wait("the box's text drawn", drawn, 20)
    return last["shot"], box, last["ink"], last["picture"]


def expect_whole(look, item, step):
    """The box shows the item from its first character to its last, clear of
    the drop button; and its text stands on the label's baseline."""
    # Away from the box: its selection no longer covers the text.
    look.desktop.key("Tab")
    report = look.wait_inside(f"«{item}» in the box, shown from its start, the focus on «Go!»",
                              lambda r: r.get("combotext") == item and r.get("combomargins", "").endswith(" 0")
                              and r.get("focus") == "Button")
    box = numbers(report, "combo")
    shot, field, ink, picture = field_ink(look, report, step)
    left_margin, right_margin = (int(v) for v in report["combomargins"].split()[:2])
    assert ink is not None, f"no text in the box: {shot}"
    # The field ends where the drop button, the system's width, begins.
    assert field[0] + field[2] <= box[2] - int(report["combobutton"]), f"the field under the button: {report}"
    # From its first character: a scrolled text is cut at the field's left.
    assert left_margin <= ink[0] <= left_margin + look.at(2), f"«{item}»: ink {ink} in {field}, {shot}"
    # To its last, before the field's right margin (where a longer text is cut).
    assert ink[0] + ink[2] < field[2] - right_margin, f"«{item}»: ink {ink} in {field}, {shot}"
    # The label's text and the box's on one line: the bottoms of their
    # characters (katakana and kanji, both reaching below the line) agree.
    label = look.at(LABEL)
    label_box = (label[0], look.at((0, STRIP_HEIGHT))[1] + label[1], label[2], label[3] + look.at(4))
    label_ink = picture.ink(look.on_screen(label_box))
    assert label_ink is not None, f"no label: {shot}"
    label_bottom = label_box[1] + label_ink[1] + label_ink[3]
    text_bottom = field[1] + ink[1] + ink[3]
    print(f"«{item}» ink {ink} in field {field}, margins {left_margin} {right_margin}, "
          f"box {box}; label bottom {label_bottom}, text bottom {text_bottom}")
    assert abs(label_bottom - text_bottom) <= 1, f"label and box text off their line: {shot}"
    # Back to the box for the next choice.
    look.desktop.key("shift+Tab")


@pytest.mark.parametrize("metrics", sorted(BOX_METRICS))
@pytest.mark.parametrize("way", ["mouse", "keyboard"])
def test_box_chosen(desktop, wine, probe, metrics, way):
    look = Look(desktop, wine, probe, metrics)
    look.desktop.move_and_click(look.window(), look.at(THRESHOLD_BOX))
    for item in ["30分以上", "10分以上", "５分以上"]:
        report = look.inside()
        if way == "mouse":
            # The drop button, then the item's row in the list under the box.
            box = numbers(report, "combo")
            button = int(report["combobutton"])
            look.desktop.move_and_click(look.window(), (box[2] - look.at(2) - button // 2, (box[1] + box[3]) // 2))
            row = int(report["itemheight"])
            look.wait_inside("the list to drop down", lambda r: r.get("dropped") == "1")
            look.screenshot(f"list-{ITEMS[item]}")
            look.desktop.move_and_click(look.window(),
                                        (box[0] + 20, box[3] + row * ITEMS[item] + row // 2 + 1))
        else:
            # Down arrows in the field step through the items.
            for _ in range(len(ITEMS) + 1):
                if look.inside().get("combotext") == item:
                    break
                look.desktop.key("Down")
                soft_wait(f"the box to move on from {report.get('combotext')}",
                          lambda: look.inside().get("combotext") != report.get("combotext"), 10)
                report = look.inside()
        expect_whole(look, item, f"box-{ITEMS[item]}")


@pytest.mark.parametrize("item", sorted(ITEM_IDS))
@pytest.mark.parametrize("metrics", sorted(BOX_METRICS))
def test_box_from_settings(desktop, wine, probe, metrics, item):
    text = ITEM_IDS[item]
    look = Look(desktop, wine, probe, metrics, ini(*DEFAULT_POSITION, ITEMS[text]))
    expect_whole(look, text, "box")


def sides(look, width, height):
    """For each side of the window, at a point along it clear of the controls:
    the desktop's pixel just outside it, its outermost pixel and the window's
    own a few pixels further in, as screen points."""
    left, top = look.origin()
    inset = look.at(3)
    low = top + height - inset  # along the lower edge's grip, under the controls
    middle = left + width // 2
    return {
        "left": ((left - 1, low), (left, low), (left + inset, low)),
        "right": ((left + width, low), (left + width - 1, low), (left + width - 1 - inset, low)),
        "bottom": ((middle, top + height), (middle, top + height - 1), (middle, top + height - 1 - inset)),
        "top": ((middle, top - 1), (middle, top), (middle, top + inset)),
    }


def expect_edge(picture, points, shot):
    """The outermost pixels differ from the white behind and from the window's own."""
    for side, (outside, edge, inside) in points.items():
        seen = f"{side}: outside {picture[outside]}, edge {picture[edge]}, inside {picture[inside]} in {shot}"
        print(seen)
        assert picture[outside] == WHITE, f"not against white: {seen}"
        assert colour_distance(picture[edge], picture[outside]) >= 60, f"no edge against white: {seen}"
        assert colour_distance(picture[edge], picture[inside]) >= 60, f"no edge against the body: {seen}"


@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_edge_and_close_box(desktop, wine, probe, metrics):
    """A one-pixel outline round the window against a white desktop, folded
    and unfolded; the close box red under the pointer and redder pressed,
    as Windows draws it, pressed only while the pressed pointer is over it,
    and a press taken away does not close."""
    look = Look(desktop, wine, probe, metrics)
    look.white_behind()
    width, height = rect(look.inside())[2:]
    shot, picture = look.picture("edge")
    expect_edge(picture, sides(look, width, height), shot)

    close = look.at(CLOSE_BOX)
    sample = (close[0] - look.at(4), look.at(3))  # in the box, clear of the cross and the outline
    left, top = look.origin()
    at = (left + sample[0], top + sample[1])

    def shows(colour, step):
        def check():
            shot = look.screenshot(step)
            return (shot,) if Picture(shot)[at] == colour else None
        return soft_wait(f"the close box in {colour}", check, 20)

    # The strip just left of the close box, clear of the caption: what the
    # box looks like with no pointer near.
    beside = (at[0] - look.at(12), at[1])

    def as_the_strip(step):
        def check():
            picture = Picture(look.screenshot(step))
            return (picture[at],) if picture[at] == picture[beside] else None
        return soft_wait("the close box as the strip beside it", check, 20)

    away = (left + width // 2, top + height + look.at(40))

    look.point(*close)
    assert shows(CLOSE_RED["hover"], "close-hover"), f"hovered close box: {Picture(look.screenshot())[at]}"
    look.desktop.run("xdotool", "mousedown", "1")
    try:
        assert shows(CLOSE_RED["pressed"], "close-pressed"), \
            f"pressed close box: {Picture(look.screenshot())[at]}"
        # The cross stays white on either red.
        cross = look.on_screen((close[0], close[1], 1, 1))[:2]
        assert Picture(look.screenshot("close-pressed"))[cross] == WHITE, "the cross on red"
        # Moved off while pressed, it shows that a release there does
        # nothing; moved back, pressed again.
        look.desktop.point_at(*away)
        assert as_the_strip("close-pressed-off"), f"pressed, pointer off: {Picture(look.screenshot())[at]}"
        look.point(*close)
        assert shows(CLOSE_RED["pressed"], "close-pressed-back"), \
            f"pressed, pointer back: {Picture(look.screenshot())[at]}"
        look.desktop.point_at(*away)
        assert as_the_strip("close-pressed-off-again"), \
            f"pressed, pointer off again: {Picture(look.screenshot())[at]}"
    finally:
        look.desktop.run("xdotool", "mouseup", "1")
    # Let go away from the box: the window stays, its close box idle.
    wait_for("the close box idle again",
             lambda: Picture(look.screenshot("released"))[at] not in CLOSE_RED.values(),
             saw=lambda: Picture(look.screenshot("released"))[at])
    assert look.inside().get("title") == title(8, 0, 15), "the window went with a press taken away"

    # Folded, the outline runs round the strip alone.
    look.press_go_until("the window to fold", lambda r: "rect" in r and rect(r)[3] < height)
    width, height = rect(look.inside())[2:]
    look.point(*look.at((20, STRIP_HEIGHT // 2)))
    look.desktop.point_at(left + width // 2, top + height + look.at(40))
    shot, picture = look.picture("edge-folded")
    expect_edge(picture, sides(look, width, height), shot)


def leave_alt_space_to_windows(desktop):
    """openbox takes Alt+Space for its own window menu: it reads a
    configuration without that key afresh, and the key goes to Wine."""
    config = Path(desktop.env["XDG_CONFIG_HOME"]) / "openbox"
    config.mkdir(parents=True, exist_ok=True)
    rc = Path("/etc/xdg/openbox/rc.xml").read_text()
    binding = re.search(r'\s*<keybind key="A-space">.*?</keybind>', rc, re.S)
    assert binding, "openbox's configuration binds no Alt+Space"
    (config / "rc.xml").write_text(rc.replace(binding[0], "", 1))
    desktop.run("openbox", "--reconfigure")


# With a bus comes a scratch settings folder, which openbox reads its
# configuration from.
@pytest.mark.dbus
@pytest.mark.parametrize("metrics", sorted(METRICS))
def test_window_menu(desktop, wine, probe, metrics):
    """Alt+Space opens the window menu and nothing but the strip draws the
    window's top, while it is open and after Escape."""
    leave_alt_space_to_windows(desktop)
    look = Look(desktop, wine, probe, metrics)
    width = rect(look.inside())[2]
    # The window active, the pointer off it.
    look.desktop.move_and_click(look.window(), look.at((10, STRIP_HEIGHT + 12)))
    left, top = look.origin()
    look.desktop.point_at(left + width // 2, top - look.at(40))
    # Where the strip has its icon, up to the caption.
    icon = look.on_screen((0, 0, look.at(21), look.at(STRIP_HEIGHT)))

    def icon_pixels(picture, rows):
        return [picture[x, y] for y in range(icon[1], icon[1] + rows) for x in range(icon[0], icon[0] + icon[2])]

    look.wait_inside("the window active", lambda r: r.get("active") == "1")
    before_shot, before = look.picture("before")
    look.desktop.key("alt+space")
    report = look.wait_inside("the window menu to open", lambda r: r.get("popupmenu", "none") != "none")
    opened, with_menu = look.picture("alt-space")
    look.desktop.key("Escape")
    look.wait_inside("the window menu to close", lambda r: r.get("popupmenu") == "none")
    closed, after = look.picture("after-escape")
    # The rows above the menu, which may cover the strip's lower ones.
    rows = max(1, min(icon[3], numbers(report, "popupmenu")[1] - rect(report)[1]))
    print(f"icon rows compared: {rows}; menu at {report['popupmenu']}")
    assert icon_pixels(with_menu, rows) == icon_pixels(before, rows), \
        f"a second icon with the menu open: {opened} against {before_shot}"
    assert icon_pixels(after, rows) == icon_pixels(before, rows), \
        f"a second icon after Escape: {closed} against {before_shot}"

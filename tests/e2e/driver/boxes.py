"""The program's message boxes, read as the user sees them."""

import pytest

from .processes import soft_wait
from .values import PROGRAM_NAME


def expect_box(desktop, run, text, exact=True, titled=PROGRAM_NAME):
    """A box of this program, titled with its name, that shows text (or
    begins with it), none of it undecodable; dismissed with Return."""
    box = run.wait("a box", run.dialog, saw=run.describe)
    assert desktop.box_title(box) == titled, "box title"
    def reads_text():
        shown = desktop.box_text(box)
        return shown if shown.startswith(text) else None

    shown = soft_wait(f"the box to read «{text}»", reads_text, run.timeout)
    if shown is None:
        shown = desktop.box_text(box)
        pytest.fail(f"box text: «{shown}», wanted «{text}»{replaced(shown)}")
    if exact:
        assert shown == text, f"box text{replaced(shown)}"
    desktop.screenshot("box")
    desktop.press_return_in(box)
    run.wait("the box to go", lambda: not desktop.x.mapped(box))


def replaced(shown):
    """What a failure adds where a character of the box was lost on the way
    (bytes that were not UTF-8 read back as U+FFFD)."""
    return f"; {shown.count(chr(0xFFFD))} replacement characters" if "\ufffd" in shown else ""

"""Drives the real countdown on a virtual desktop: Xvfb, a window manager, a
panel with a notification area and, where a case needs one, a D-Bus session.

Every process started here is remembered by PID and ended by that PID alone.
Every wait is on a condition with a time limit; a wait that runs out says
what it waited for and what it saw last.

By concern: values (the program's layout, texts and files), processes (and
waits), desktop (Xvfb, a window manager, a panel, a session bus),
windowmanagers, weston, xreader (what the cases read of X), recorder (the
X requests a program makes), typist (another program the user types in),
panels (and their buses), logind (a stand-in for its sleep signal),
folders, clock (the fake one), program (the countdown run and read),
launched (as a launcher starts it), boxes, wine, peicons (the icons in a
Windows program file), framed (the Windows program in Wine's own desktop),
countdown (each program behind one face), reports (screenshots) and
verdicts (the soak's).
The cases import from here.
"""

# flake8: noqa
from . import values
from .countdown import *
from .framed import *
from .desktop import *
from .recorder import *
from .typist import *
from .weston import *
from .windowmanagers import *
from .xreader import *
from .panels import *
from .peicons import PNG_SIGNATURE, icon_images, icon_resource_images
from .processes import *
from .boxes import *
from .clock import *
from .folders import *
from .launched import *
from .program import *
from .reports import *
from .values import *
from .verdicts import *
from .wine import *


def read_layout(tool):
    """Reads the program's layout (see values.read_layout) for the driver and
    for the cases, which import its values from here."""
    globals().update(values.read_layout(tool))

#pragma once

// Which of Qt's window-system plugins the program runs on, chosen before
// Qt starts.

#include <string>

namespace tk {

// Picks the platform plugin: X11 (XWayland on a Wayland session) wherever
// an X display answers, as only there does the window stay on top and keep
// its position; Wayland only where no X display does. A platform the user
// chose in QT_QPA_PLATFORM is kept. Returns an empty text when the chosen
// display answers, otherwise one line saying what is wrong and what to do.
std::string ChoosePlatform();

}  // namespace tk

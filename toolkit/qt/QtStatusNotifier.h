#pragma once

// How the desktop hosts this program's tray icons.

#include <functional>

class QObject;

namespace tk {

// Finds out whether an icon of this process is registered with the
// session's StatusNotifierWatcher, that is, whether Qt put it into a
// StatusNotifierItem tray rather than into an XEmbed one. Such trays report
// a click on the icon as an activation and never as a double click.
// The watcher is the panel, which may itself be waiting on this program
// when it activates the icon, so the question is asked without waiting:
// `answer` runs from the event loop once the bus replies, unless `context`
// is gone by then.
void AskWhetherHostedAsStatusNotifierItem(QObject& context, std::function<void(bool)> answer);

}  // namespace tk

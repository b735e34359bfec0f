#pragma once

// How the desktop hosts this program's tray icons.

namespace tk {

// Whether an icon of this process is registered with the session's
// StatusNotifierWatcher, that is, whether Qt put it into a StatusNotifierItem
// tray rather than into an XEmbed one. Such trays report a click on the
// icon as an activation and never as a double click.
bool HostedAsStatusNotifierItem();

}  // namespace tk

#pragma once

// The program's icon resource, at the size each place shows it.

#include <windows.h>

namespace tk::win32 {

// The program's icon at the system's icon size, shared: nobody destroys it.
HICON ApplicationIcon();

// The program's icon drawn at exactly pixels x pixels, from the resource's
// image of that size where it has one; the caller destroys it. Null if the
// resource cannot be loaded.
HICON LoadApplicationIcon(int pixels);

// The size of a small icon (the notification area's, a title bar's) at dpi.
int SmallIconSize(int dpi);

}  // namespace tk::win32

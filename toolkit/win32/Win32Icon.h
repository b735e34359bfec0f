#pragma once

// The program's icon resource, at the size each place shows it.

#include <windows.h>

namespace tk::win32 {

// The icon resource's id (app/dorvin.rc.in): one image for each size the
// system asks for, 16 to 64 px.
inline constexpr int kApplicationIconResource = 1;

// The program's icon drawn at exactly pixels x pixels, from the resource's
// image of that size where it has one; the caller destroys it. Null if the
// resource cannot be loaded.
HICON LoadApplicationIcon(int pixels);

// The size of a small icon (the notification area's, a title bar's) at dpi.
int SmallIconSize(int dpi);

}  // namespace tk::win32

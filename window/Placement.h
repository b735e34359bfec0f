#pragma once

// Where the window may stand: wholly on one screen's work area at the size
// it is shown with, so that all of it can be seen and used; where that
// cannot be, its title strip at least, so that it can be grabbed. Every
// length here is in the toolkit's screen pixels (Forms.h).

#include <vector>

#include "Forms.h"

struct TPlace {
    int Left = 0;
    int Top = 0;
};

// The place for `window`, the outer rectangle of a window whose top
// `stripHeight` rows are the title strip: unchanged where it lies wholly on one of
// `workAreas` already, else the nearest place where it does (the shortest
// move). Where no work area can hold the whole window, the nearest place
// where its strip lies wholly on one; where none can hold even the strip,
// its top left corner goes onto the first. No work areas at all leave it.
TPlace PlaceWindowOnScreens(const tk::TRect& window, int stripHeight,
                            const std::vector<tk::TRect>& workAreas);

// The settings file's pull-back of a saved place beyond the right or the
// bottom edge of every work area: left := that edge - `backLeft`, top :=
// that edge - `backTop`. A place at the edge or before it, or negative,
// stays.
TPlace PullBackBeyondScreens(TPlace saved, int backLeft, int backTop,
                             const std::vector<tk::TRect>& workAreas);

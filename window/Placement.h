#pragma once

// Where the window may stand: its title strip wholly on one screen's work
// area, so that it can always be seen and grabbed.

#include <vector>

#include "Forms.h"

struct TPlace {
    int Left = 0;
    int Top = 0;
};

// The place for a strip of `width` x `height` at (left, top): unchanged
// where it lies wholly on one of `workAreas` already, else the nearest place
// where it does (the shortest move). Where no work area can hold it, its
// top left corner goes onto the first. No work areas at all leave it.
TPlace PlaceStripOnScreens(int left, int top, int width, int height, const std::vector<tk::TRect>& workAreas);

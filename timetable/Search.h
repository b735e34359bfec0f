#pragma once

// The next departure that can still be reached on foot.

#include <cstdint>
#include <string>

#include "TokenList.h"

struct DepartureResult {
    bool Found = false;
    int Hour = 0;             // hour of day 0..23 under which it was found
    std::string MinuteToken;  // exactly as written in the file
    std::int32_t MinutesLeft = 0;
};

// Goes forward through the hours of the day from hour:minute and returns
// the first departure whose time, less the walking minutes, is not yet past.
// Hour headers are the tokens "*0".."*23"; a header's block is the run of
// tokens after it that ParseInteger accepts. The token list brings its
// blocks found and converted, so a search costs a few looks at each block it
// reaches and one pass over the block it finds in, whatever the walking time.
DepartureResult FindNextDeparture(const TTokenList& tokens, std::int32_t walkMinutes, int hour, int minute);

#pragma once

// The next departure that can still be reached on foot.

#include <cstdint>
#include <string>

#include "Holidays.h"
#include "ServiceDays.h"
#include "TokenList.h"

struct DepartureResult {
    bool Found = false;
    int Hour = 0;             // hour of day 0..23 under which it was found
    std::string MinuteToken;  // exactly as written in the file
    std::int32_t MinutesLeft = 0;
    TDayKind Table = TDayKind::Weekday;  // the table it comes from
};

// Goes forward through the hours of the day from hour:minute and returns
// the first departure whose time, less the walking minutes, is not yet past.
// Hour headers are the tokens "*0".."*23"; a header's block is the run of
// tokens after it that ParseInteger accepts. The token list brings its
// blocks found and converted, so a search costs a few looks at each block it
// reaches and one pass over the block it finds in, whatever the walking time.
DepartureResult FindNextDeparture(const TTokenList& tokens, std::int32_t walkMinutes, int hour, int minute);

// The same over the days ahead, each day served by its own table from 3:00
// to 3:00 (TDayTables), with the walking time of the table that counts now.
// With the weekday table alone this is the search above, rule for rule.
// Otherwise the hours follow one another across the days, each looked up in
// the table of its own day: a day's hour S is just one more hour, however
// the hour before it looks, and the tokens before a table's first hour line
// are no departures. Within a table every other rule above holds. The work
// is bounded whatever the walking time (see DaySearch.cpp).
DepartureResult FindNextDeparture(const TDayTables& tables, const TCivilDate& date, int hour, int minute);

#pragma once

// The next-departure search written out step by step, as plainly as the
// rule reads, for checking the real search against. Slow on purpose: one
// linear header look-up per hour, one hour per step. Sums are 64-bit; a
// departure whose time, target or minutes left do not fit 32 bits cannot be
// reached.

#include <cstdint>
#include <string_view>

#include "Search.h"
#include "TokenList.h"

// The token list's lookup: the position of the first entry equal to `text`
// ignoring ASCII letter case, or -1.
int LiteralIndexOf(const TTokenList& tokens, std::string_view text);

DepartureResult LiteralFindNextDeparture(const TTokenList& tokens, std::int32_t walkMinutes, int hour,
                                         int minute);

#pragma once

// When a departure can be reached, shared by the searches of one table and
// of many days.

#include <cstdint>
#include <limits>

inline bool Fits32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// A departure at `time` minutes is reachable when it is not before the
// target, now and the walk; times, targets and minutes left beyond 32 bits
// never are.
inline bool Reachable(std::int64_t time, std::int64_t target)
{
    return Fits32(time) && Fits32(target) && time >= target && Fits32(time - target);
}

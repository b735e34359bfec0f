#include "LinuxClock.h"

#include <ctime>

namespace tk::linuxos {

TLocalTime SystemLocalTime()
{
    // localtime_r reads the time zone once only; tzset reads TZ, or the
    // system's zone file when it changed, again, as Windows follows a change.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace tk::linuxos

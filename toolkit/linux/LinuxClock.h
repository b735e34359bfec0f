#pragma once

#include "Forms.h"

namespace tk::linuxos {

// The local date and time from the system clock, in the time zone in force
// at the moment of the call.
TLocalTime SystemLocalTime();

}  // namespace tk::linuxos

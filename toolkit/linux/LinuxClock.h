#pragma once

#include "Forms.h"

namespace tk::linuxos {

// The local time of day from the system clock, in the time zone in force
// at the moment of the call.
TTimeOfDay SystemTimeOfDay();

}  // namespace tk::linuxos

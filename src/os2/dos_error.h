// DosError: the OS/2 return code of the last directory search, attribute or time-stamp call, or
// program start; 0 at program start, and nothing else clears it.
#pragma once

#include <cstdint>

#include "host/os2_codes.h"

extern std::int32_t DosError;

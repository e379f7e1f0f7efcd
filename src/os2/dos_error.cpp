#include "os2/dos_error.h"

std::int32_t DosError = 0;

// The one table from host errno values to OS/2 return codes, the codes every host building block
// returns. Only the host and OS/2 sources include it.
#pragma once

#include <cstdint>
#include <string>

#include "host/os2_codes.h"

// The OS/2 return code for a host errno value. A service whose meaning differs (a missing
// directory on the way rather than a missing last component) decides that before it asks.
[[nodiscard]] std::int32_t Os2CodeFromErrno(int error);
// As Os2CodeFromErrno, for a service on the host path host: a missing entry gives 2 when the
// directory that should hold it exists and 3 when that directory is missing too.
[[nodiscard]] std::int32_t Os2CodeFromErrnoAt(int error, const std::string& host);

// File housekeeping for rearchiving: the time-stamp services return the run-time error (the
// pending I/O code) with which the run ends when the file cannot be opened or closed.
#pragma once

#include <cstdint>

#include "os2/os2_types.h"
#include "support/short_string.h"

// time := the file's last-write date and time. Returns 0 or the pending I/O code.
[[nodiscard]] std::int32_t GetFileTime(PackedFileTime& time, const ShortString& path);
// Gives the file the last-write date and time in time; nothing else changes. Returns 0 or the
// pending I/O code.
[[nodiscard]] std::int32_t SetFileTime(PackedFileTime time, const ShortString& path);

// File housekeeping for rearchiving. The deletion service reports nothing: a file that cannot be
// removed simply stays. The time-stamp services return the run-time error (the pending I/O code)
// with which the run ends when the file cannot be opened or closed.
#pragma once

#include <cstdint>

#include "os2/os2_types.h"
#include "support/short_string.h"

// Deletes every file (no directory) that matches mask, whatever its attributes. A mask without
// wildcards names one file: when it matches several (names that differ only in case, which Linux
// allows), it deletes none of them. Returns how many files matched.
int DeleteFiles(const ShortString& mask);
// time := the file's last-write date and time. Returns 0 or the pending I/O code.
[[nodiscard]] std::int32_t GetFileTime(PackedFileTime& time, const ShortString& path);
// Gives the file the last-write date and time in time; nothing else changes. Returns 0 or the
// pending I/O code.
[[nodiscard]] std::int32_t SetFileTime(PackedFileTime time, const ShortString& path);

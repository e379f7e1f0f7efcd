// Temporary-directory and file housekeeping for rearchiving. The deletion services report
// nothing: a file or directory that cannot be removed simply stays. The time-stamp services end
// the program with a run-time error when the file cannot be opened or closed.
#pragma once

#include "support/platform/os2_types.h"
#include "support/short_string.h"

// Deletes everything below dir and dir itself; the directory current on entry is current again
// afterwards (its parent when it was dir or lay below it). Symbolic links are removed, never
// followed. An empty dir deletes nothing; a relative one is resolved once, on entry.
void RemoveDirTree(const ShortString& dir);
// Deletes every file and subdirectory below dir, leaving dir; dir must be current, and is current
// again afterwards. An entry whose full path would not fit in 255 characters is left alone, with
// the directories above it.
void ClearDirTree(ShortString dir);
// Deletes every file (no directory) that matches mask, whatever its attributes. A mask without
// wildcards names one file: when it matches several (names that differ only in case, which Linux
// allows), it deletes none of them. Returns how many files matched.
int DeleteFiles(const ShortString& mask);
// time := the file's last-write date and time.
void GetFileTime(PackedFileTime& time, const ShortString& path);
// Gives the file the last-write date and time in time; nothing else changes.
void SetFileTime(PackedFileTime time, const ShortString& path);

// What the program was started with: its arguments, its own file, its environment, and the memory
// and processors left to it.
#pragma once

#include <cstdint>

#include "os2/run_end.h"
#include "support/short_string.h"

// Records the host arguments at process start and names the program's own file on its drive
// (so after StartDrives), and pins the local time zone (local_zone.h), whose entry the lookups
// below skip; a program that no drive holds ends with run-time error 15.
RunEnd StartProcess(int argc, char** argv);
// n = 0: the program's own file as an OS/2 path. n >= 1: the n-th host argument as the shell gave
// it, blanks and all (cut at 255); empty when there are fewer.
ShortString ProgramArg(int n);
// The number of host arguments after the program's name.
int ProgramArgCount();
// False when the n-th host argument is longer than 255 characters, so that ProgramArg cuts it.
bool ProgramArgFits(int n);
// The value of the first environment entry whose name equals name ignoring a-z case; empty when
// none. Cut at 255.
ShortString GetEnvVar(const ShortString& name);
// True when the environment holds an entry whose name equals name ignoring a-z case, also an
// empty one.
bool HasEnvVar(const ShortString& name);
// The bytes the program could still allocate, capped at 2^31 - 1.
std::int32_t AvailableMemory();
// True when AvailableMemory() < bytes. The kernel's figure is read only when the heap's own free
// bytes do not reach bytes already.
bool AvailableMemoryBelow(std::int32_t bytes);
// The number of processors this process may run on (its affinity mask), at least 1.
int UsableProcessors();

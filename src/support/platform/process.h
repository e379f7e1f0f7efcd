// The program's own arguments and environment, and starting other programs.
#pragma once

#include <cstdint>

#include "support/short_string.h"

// n = 0: the program's own file as an OS/2 path. n >= 1: the n-th word of the host arguments
// joined with blanks and split at bytes 1 to 32; empty when there are fewer words.
ShortString ProgramArg(int n);
// The value of the first environment entry whose name equals name ignoring a-z case; empty when
// none. Cut at 255.
ShortString GetEnvVar(const ShortString& name);
// True when the environment holds an entry whose name equals name ignoring a-z case, also an
// empty one.
bool HasEnvVar(const ShortString& name);
// Starts the program at path with argv {path, text}, inheriting the environment, the current
// directory and the standard handles, and waits for it (RunHostProgram: the child never outlives
// the program). DosError: 0, or 2 (missing program or empty path), 5 (may not run), 193 (no
// program).
void ExecProgram(const ShortString& path, const ShortString& text);
// On: the process creates files and directories, and so do the programs it starts from then on,
// for its user alone (umask 077). Off: with the permissions it started with.
void SetPrivateFileCreation(bool on);
// The exit code of the last started program (128 plus the signal after a signal); 0 before the
// first start; a failed start leaves it unchanged.
std::int32_t LastExitCode();
// The bytes the program could still allocate, capped at 2^31 - 1.
std::int32_t AvailableMemory();
// Records the host arguments at process start and names the program's own file on its drive
// (so after StartDrives); a program that no drive holds ends with run-time error 15.
void StartProcess(int argc, char** argv);

// Starting other programs and waiting for them, as OS/2 does: by a drive path, with one text of
// arguments, the exit code kept for the caller (the host start is host_process.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// Starts the program at path with argv {path, text}, inheriting the environment, the current
// directory and the standard handles, and waits for it (RunHostProgram: the child never outlives
// the program). DosError: 0, or 2 (missing program or empty path), 5 (may not run), 193 (no
// program).
void ExecProgram(const ShortString& path, const ShortString& text);
// A command processor built into the program: runs the command text ("/C " and a command line)
// and returns the exit status a command processor started with it would end with.
using BuiltInCommandProcessor = int (*)(std::string_view text);
// ExecProgram for a command processor built into the program, which saves starting one: processor
// runs on text here, with the drives as a program started now finds them (the host's current
// directory the only current one), and the program's own drives are given back afterwards.
// DosError 0; LastExitCode the status processor returns.
void ExecBuiltIn(BuiltInCommandProcessor processor, const ShortString& text);
// The exit code of the last started program (128 plus the signal after a signal); 0 before the
// first start; a failed start leaves it unchanged.
std::int32_t LastExitCode();

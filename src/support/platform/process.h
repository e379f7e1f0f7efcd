// Starting other programs and waiting for them: the OS/2 services, and the host start beneath them,
// which the command processor uses too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// The outcome of starting a host program and waiting for it.
struct HostRun {
  bool Started = false;       // false: the program could not be started; Error says why
  int Status = 0;             // its exit code, or 128 plus the signal number that ended it
  bool OutputFailed = false;  // ... because the output file could not be opened
  int Error = 0;              // the OS/2 return code of a failed start
};

// The status of a process that waitpid reaped, as a shell gives it: its exit code, or 128 plus the
// signal that ended it.
int ExitStatusOf(int waitStatus);

// Where the standard output of a started program goes.
enum class OutputTarget { kInherited, kReplaceFile, kAppendToFile };

// Starts the program at host path path with exactly argv, inheriting the environment, the current
// directory and the standard handles (except the output when target names a file, which is
// created when missing), and waits for it. Ordinary signal dispositions are restored in the child:
// the default for every handled signal and for SIGXFSZ, and an empty mask. The child never
// outlives the program: it is killed when the program dies, even by SIGKILL, and an interrupt
// (interrupt.h) ends it and, in mode kEndAtOnce, then the program. An output file that cannot be
// opened gives OutputFailed and its code; nothing is started.
[[nodiscard]] HostRun RunHostProgram(const std::string& path, const std::vector<std::string>& argv,
                                     OutputTarget target = OutputTarget::kInherited,
                                     const std::string& outputFile = std::string());

// Starting a host program by its host path and waiting for it: the start beneath the OS/2
// program services, which the command processor and the batch workers use too.
#pragma once

#include <string>
#include <vector>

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

// Starts the program at host path path with exactly argv, inheriting the environment the program
// was given (without the zone of local_zone.h), the current directory and the standard handles
// (except the output when target names a file, which is created when missing), and waits for it.
// Ordinary signal dispositions are restored in the child: the default for every handled signal and
// for SIGXFSZ, and an empty mask. The child never outlives the program: it is killed when the
// program dies, even by SIGKILL, and an interrupt (interrupt.h) ends it and, in mode kEndAtOnce,
// then the program. An output file that cannot be opened gives OutputFailed and its code; nothing
// is started.
[[nodiscard]] HostRun RunHostProgram(const std::string& path, const std::vector<std::string>& argv,
                                     OutputTarget target = OutputTarget::kInherited,
                                     const std::string& outputFile = std::string());

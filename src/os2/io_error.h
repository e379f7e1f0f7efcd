// The pending I/O error, the program's two exits and the run-time error report.
#pragma once

#include <cstdint>

// The run-time error numbers of the file services, as PendingIoError holds them.
enum IoErrorCode : std::int32_t {
  kDiskWriteError = 101,  // the disk took less than every byte (full, or the file-size limit)
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
};

// The code of the last failed file, directory or console operation not yet taken; 0 when none.
extern std::int32_t PendingIoError;

// Stores an OS/2 return code as the pending error: 1 to 88 as they are, 110 as 2, any other
// code above 88 negated.
void SetIoErrorFromOs2(std::int32_t os2Code);
// Stores the OS/2 return code of a host errno value (os2_error.h) as the pending error.
void SetIoErrorFromErrno(int error);
// Returns the pending code and clears it.
std::int32_t TakeIoError();
// Ends the program with run-time error (pending code & 0xFF) when a code is pending.
void CheckIo();

// Makes step the last of the exit steps; the text files register the closing of the standard
// files when they open them. A later call replaces the step.
void SetExitStep(void (*step)());
// Runs the exit steps (the pending error is cleared, then the registered step runs: the standard
// input, then the standard output is closed, which draws what is still pending) and ends the
// process with code. Writes nothing.
[[noreturn]] void Terminate(int code);
// Runs the exit steps, writes "Runtime error N at XXXXXXXX." and CR LF to the standard error in
// one write and ends the process with N. The address is the caller's offset in the executable.
[[noreturn]] void RuntimeError(int number);

// Installs the handlers that turn processor faults into run-time errors 200 to 217 (on an
// alternate stack, so that a stack overflow is reported too) and heap exhaustion into 203.
void InstallExceptionHandler();

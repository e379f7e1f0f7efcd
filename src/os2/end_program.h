// The one way from a RunEnd to the end of the process.
#pragma once

#include "os2/run_end.h"

// Ends the program as end says: a report is written (the failure lines go to the standard error,
// as FailureLinesToStandardError says) and the exit steps run (Terminate, RuntimeError); kGoesOn
// ends with status 0.
[[noreturn]] void EndProgram(const RunEnd& end);

// The main sequence: the control file, the arguments, the run mode and the one operation.
#pragma once

#include "os2/run_end.h"

// The process start: the fault handler, the interrupt handlers, the standard files, the drives, the
// program's own name and arguments (an OS/2 path, so after the drives), and the console. Returns
// how the program ends when the drives or the program's own name cannot be had, before the
// console is started.
RunEnd StartServices(int argc, char** argv);

// Records StartDir, reads the control file beside the program, picks the mode from the
// arguments, shows the help screen or prints the banner and runs the operation, changes back to
// StartDir and ends the program with status 0; or ends it as the control file or the operation
// says (EndProgram), without changing back.
[[noreturn]] void RunDriver();

// Loading DUV2.CTL into the control tables.
#pragma once

#include "os2/run_end.h"
#include "support/short_string.h"

// Fills ArchiverTable, ArchiverCount, HelpLines, HelpCount, Msg01 to Msg04 and TempDir from the
// control file at path, which is first written with the built-in defaults when no file of that
// name exists, and sets ControlFileName to path. Keys missing from the file leave the built-in
// values in force. Any failure to open, read or close the file ends the program with the run-time
// error of its code, after a line on the standard error that names the file. A file that is not a
// regular file once links are followed (a FIFO, a device, a directory) is never read: one line on
// the standard error names it and what it is, and the program ends with status 78 (the RunEnd).
RunEnd ReadControlFile(const ShortString& path);

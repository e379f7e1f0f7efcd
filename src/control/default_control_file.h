// The built-in control file, written when DUV2.CTL is missing.
#pragma once

#include "support/short_string.h"

// Creates the control file at path with the built-in archivers, help lines, messages and TempDir:
// 182 lines, each ending in CR LF, in code page 437. The content is written under a private name
// beside path and moved into place only when complete, and a file that appears at path meanwhile
// is never replaced. A failure removes the private file and ends the program with the run-time
// error of its code (101 when the disk cannot take the write).
void WriteDefaultControlFile(const ShortString& path);

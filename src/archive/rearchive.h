// Converting archives to another type.
#pragma once

#include "support/short_string.h"

// Converts the archive mask names, or every archive a wildcard mask selects in one directory, to
// targetType: test, extract into TempDir, add, then (unless VERIFY is OFF) unpack the new archive
// into the check directory and compare the two trees; carry the old time and permissions, flush,
// and delete the old archive when the type differs and the two names are different files. A
// candidate whose new name exists, whose test fails, whose command would be cut, or whose new
// archive does not hold exactly the same is passed over: what this run made for it is removed, the
// old archive stays, and one line on the standard error names it and the reason. Ends the program
// itself when nothing qualifies (Msg04; 1 for a name without wildcards, 0 for a wildcard); when a
// single named archive is passed over (1); after a wildcard run with a summary line, 1 when
// anything was passed over; when an extract or add run fails (Msg01 or Msg02, 1); when the work
// directories may not be used (see PrepareWorkDirs); at an interrupt (128 plus the signal, after
// removing what the candidate in progress made); or with a run-time error. A wildcard run with
// DUV2_JOBS above 1 converts up to that many candidates at once (batch.h), to the same end.
void Rearchive(const ShortString& mask, const ShortString& targetType);

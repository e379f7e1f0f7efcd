// Converting archives to another type.
#pragma once

#include "support/short_string.h"

// Converts the archive mask names, or every archive a wildcard mask selects in one directory, to
// targetType: test, extract into TempDir, add, carry the old time, delete the old archive when the
// type differs. Ends the program itself when nothing qualifies (Msg04, 0), when a test fails
// (1), when a run fails (1), or with a run-time error.
void Rearchive(const ShortString& mask, const ShortString& targetType);

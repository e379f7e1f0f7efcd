// Converting archives to another type.
#pragma once

#include <vector>

#include "support/short_string.h"

// The names (without directory) of the archives one call converts, in the search's order; it
// grows as far as the heap allows.
extern std::vector<ShortString> CandidateList;

// Converts the archive mask names, or every archive a wildcard mask selects in one directory, to
// targetType: test, extract into TempDir, add, carry the old time, delete the old archive when the
// type differs and the two names are different files. Ends the program itself when nothing
// qualifies (Msg04, 0); when a test fails (1: at once for a single name, after the last candidate
// for a wildcard mask); when a run fails (Msg01 or Msg02, 1); when TempDir is unusable, overlaps
// the start, archive or program directory, or cannot be entered (Msg01 and a line on the standard
// error, 1, nothing deleted); or with a run-time error. Holds TempDir's lock until the end.
void Rearchive(const ShortString& mask, const ShortString& targetType);

// The three operations on one archive. Each returns how the program ends: GoesOn when the
// archiver's runs went well, else a failure report (Msg01 or Msg02 and the code); an undefined
// type prints Msg03, and an archive name that names no file writes one line on the standard
// error, both before anything is made or run, and the program ends with status 1.
#pragma once

#include "os2/run_end.h"
#include "support/short_string.h"

// Extracts archive into targetDir, which is created (if missing, with the name as given) and
// entered for the archiver. A directory that cannot be created or entered is named on the
// standard error with the reason, and reported with Msg01 and the code (status 1); nothing runs.
RunEnd ExtractArchive(const ShortString& archive, const ShortString& targetDir);
RunEnd TestArchive(const ShortString& archive);
RunEnd ListArchive(const ShortString& archive);

// The three operations on one archive. Each returns normally unless a failure report ends the
// program; an undefined type prints Msg03 and ends it with status 1, and an archive name that
// names no file writes one line on the standard error and ends it with status 1, both before
// anything is made or run.
#pragma once

#include "support/short_string.h"

// Extracts archive into targetDir, which is created (if missing, with the name as given) and
// entered for the archiver. A directory that cannot be created or entered is named on the
// standard error with the reason, and reported with Msg01 and the code (status 1); nothing runs.
void ExtractArchive(const ShortString& archive, const ShortString& targetDir);
void TestArchive(const ShortString& archive);
void ListArchive(const ShortString& archive);

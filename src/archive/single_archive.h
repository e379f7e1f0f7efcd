// The three operations on one archive. Each returns normally unless a failure report ends the
// program; an undefined type prints Msg03 and ends it with status 1, before anything is made.
#pragma once

#include "support/short_string.h"

// Extracts archive into targetDir, which is created (if missing) and entered for the archiver.
void ExtractArchive(const ShortString& archive, const ShortString& targetDir);
void TestArchive(const ShortString& archive);
void ListArchive(const ShortString& archive);

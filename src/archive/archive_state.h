// The state of the one running operation, shared by the lookup, the runs and the operations.
#pragma once

#include <cstdint>
#include <vector>

#include "support/short_string.h"

extern ShortString StartDir;     // the current drive and directory at start; the driver records it
extern std::int32_t ArcIndex;    // 1-based entry of the last successful lookup, 0 after a miss
extern ShortString CmdLine;      // the last filled template, without "/C "
extern std::int32_t RunResult;   // 0 after a start, 8 after a refusal, else the failure's code
extern std::int32_t ExitStatus;  // the command processor's exit status of the last run
// The archive as the user typed it, for the lines that explain a failure; empty when the
// operation was given no such word.
extern ShortString ArchiveWord;
// The masks of a conversion as the user typed them, in the order of the masks it is given.
extern std::vector<ShortString> MaskWords;

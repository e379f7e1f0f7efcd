// Converting archives to another type.
#pragma once

#include <vector>

#include "batch/shard.h"
#include "os2/run_end.h"
#include "support/short_string.h"

// Where the archivers' output of a batch converted one archive at a time goes: to the console as
// they write it, or as in a batch of several jobs to a log per archive, with the progress on the
// console and the log of an archive passed over shown.
enum class ArchiverOutput { kConsole, kLogged };

// Converts the archive each mask names, or every archive a wildcard mask selects in its directory,
// to targetType (spelt as the new names get it): test, extract into TempDir, add, then (unless
// VERIFY is OFF) unpack the new archive into the check directory and compare the two trees; carry
// the old time and permissions, flush, and delete the old archive when the type differs and the
// two names are different files. The new name is the old one without its type (ArchiveStem), a
// dot and targetType. A candidate whose new name exists, whose test fails, whose command would be
// cut, or whose new archive does not hold exactly the same is passed over: what this run made for
// it is removed, the old archive stays, and one line on the standard error names it and the
// reason. Several masks, or one with a wildcard, make a batch: every file selected that is not
// converted is named on the standard error (one whose type is not defined too, where the mask's
// own type is, or where the mask names it), and a summary line ends it. Returns how the program
// ends: GoesOn when everything selected was converted (or left to another run); status 1 when a
// mask without wildcards names no file (a line for each, before anything is done); when nothing
// qualifies (Msg04, before the work directories are looked at; 1 for one name without wildcards,
// 0 for a batch); when a single named archive is passed over (1); after a batch with its summary,
// 1 when anything was passed over; when an extract or add run fails (Msg01 or Msg02, 1); when the
// work directories may not be used (see PrepareWorkDirs); at an interrupt (128 plus the signal,
// after removing what the candidate in progress made); or with a run-time error. A
// batch with DUV2_JOBS above 1, or with output kLogged, goes through ConvertBatch (batch.h), to the
// same end. A batch takes only the files that shard takes (shard.h): the others are not looked at,
// named or counted. One name without wildcards is converted whatever the shard.
RunEnd Rearchive(const std::vector<ShortString>& masks, const ShortString& targetType,
                 ArchiverOutput output, const Shard& shard);
// A dry run of Rearchive: the same candidates, and for each one line on the standard error with
// what its conversion would do as far as is known before any archiver runs (TryCandidate): "duv2:
// OLD would be converted to NEW", or the pass-over line with the reason (its type undefined, its
// new name taken, another run holding it, not a regular file, not deletable, a new type that could
// not hold what its list of members shows). Then the summary "duv2: dry run: N would be
// converted, M passed over[, K left to another run]; nothing was run or changed", and the end of
// the program: 1 when anything would be passed over, else 0 (the ends of Rearchive before the work
// directories are looked at come first). No archiver runs, and nothing is made, changed or removed:
// not the work directories either.
RunEnd DryRearchive(const std::vector<ShortString>& masks, const ShortString& targetType,
                    const Shard& shard);

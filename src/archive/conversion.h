// One candidate of a rearchive run, converted in the work directories of its run or job slot.
#pragma once

#include <string>

#include "archive/work_dirs.h"
#include "support/short_string.h"

// kFailedCheck: passed over because the new archive did not prove to hold what the old one held,
// which a packer running beside another may also cause (two arj add runs in one directory write
// the same ARJTEMP.$00 beside their archives). kNotDeleted: converted, but the old archive could
// not be deleted afterwards, so both are there.
enum class Outcome { kConverted, kPassedOver, kFailedCheck, kNotDeleted };

// What becomes of the work directories once a candidate is converted: removed, as a run that
// converts one archive at a time leaves them, or kept, emptied, for a batch job slot's next
// candidate.
enum class WorkDirsAfter { kRemoved, kKeptEmpty };

// In a batch job that converts without verification: the turns (worker.h) that the jobs' add runs
// take, since nothing would catch an add run that wrote into another's archive (two arj add runs
// in one directory share ARJTEMP.$00 beside their archives). -1, as by default: the add run takes
// no turn.
void TakeTurnsAtAdding(int turns);

// Converts the archive candidate in directory dir (a drive path with a trailing backslash) to
// targetType in workDirs (the sequential run's are TempDir's, a batch job's its slot's), under
// every rule of Rearchive: converted, or passed over with what the run made for it removed, the old
// archive kept, and one line on the standard error. The old archive is held (file_hold.h) from
// before its test until it is deleted: a link, a FIFO or other special file, an archive that
// another run holds, or one that may not be read or deleted is passed over before any archiver
// runs, and one that changed meanwhile is passed over before its new archive gets its name. With
// verification, and for a rebuild of the same type, the new archive is written in the unproven
// directory ".OLDNAME.duv2" beside the old one, under its new name, and moved out to that name only
// once proven and flushed, never replacing a file there. lines holds the lines about the outcome
// written to the standard error (the pass-over line; for a converted one, an old archive kept for a
// twin or not deleted), joined by line feeds. Ends the program as Rearchive does when an extract or
// add run fails, when a work directory may not be entered, at an interrupt (after removing what it
// made), or with a run-time error.
Outcome ConvertCandidate(const ShortString& candidate, const ShortString& dir,
                         const ShortString& targetType, bool verify, const WorkDirs& workDirs,
                         WorkDirsAfter after, std::string& lines);
// With an interrupt pending: removes what the candidate in progress made, or the work directories
// workDirs between two candidates, and ends the program as EndForInterrupt does. Otherwise nothing.
void EndConversionsIfInterrupted(const WorkDirs& workDirs);

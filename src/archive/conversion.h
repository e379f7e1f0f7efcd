// One candidate of a rearchive run, converted in the work directories of its run or job slot.
#pragma once

#include <cstdint>
#include <string>

#include "archive/work_dirs.h"
#include "os2/run_end.h"
#include "support/short_string.h"

// What every candidate of one directory shares in a run: the directory (a drive path with a
// trailing backslash), the target type, whether new archives are verified, and in a batch job that
// converts without verification the turns (turns.h) that the add runs take, since nothing would
// catch an add run that wrote into another's archive (two arj add runs in one directory share
// ARJTEMP.$00 beside their archives); -1: the add runs take no turn. NamedAlone: the run converts
// the one archive that the command names, which is taken by its content where that is in another
// defined type than its name says (ContentTypeOverName); a mask's candidates keep their names'.
// GoesOn: the batch of several names, which a failed extract or add run does not end: the
// candidate is passed over as after a failed check (kFailedCheck), and a batch of jobs converts it
// once more alone.
struct ConversionRun {
  ShortString Dir;
  ShortString TargetType;
  bool Verify = true;
  int AddTurns = -1;
  bool NamedAlone = false;
  bool GoesOn = false;
};

// How a conversion ended. kFailedCheck: passed over because the new archive did not prove to hold
// what the old one held, which a packer running beside another may also cause (two arj add runs
// in one directory write the same ARJTEMP.$00 beside their archives). kNotDeleted: converted, but
// the old archive could not be deleted afterwards, so both are there. kEnded: the run ends here
// with a report (a failed extract or add run, a work directory that may not be entered, a time
// stamp that cannot be read or set), as the run one at a time always ended at it. kInterrupted:
// an interrupt arrived; the run ends for it. kLeftToAnotherRun: another run of the program holds
// the old archive, or has converted it meanwhile; it is not this run's to convert, and no failure.
enum class OutcomeKind {
  kConverted,
  kPassedOver,
  kFailedCheck,
  kNotDeleted,
  kLeftToAnotherRun,
  kEnded,
  kInterrupted,
};

// The report with which an outcome of kind kEnded ends the run: Msg01 or Msg02 and the code, or
// the run-time error whose number is the code's low byte.
enum class EndReport { kRunResult, kExitStatus, kRuntimeError };

struct Outcome {
  OutcomeKind Kind = OutcomeKind::kConverted;
  EndReport Report = EndReport::kRunResult;  // for kEnded
  std::int32_t Code = 0;                     // for kEnded
  // The lines about the outcome written to the standard error (the pass-over line; for a converted
  // one, an old archive kept for a twin or not deleted), joined by line feeds.
  std::string Lines;
};

// What becomes of the work directories once a candidate is converted: removed, as a run that
// converts one archive at a time leaves them, or kept, emptied, for a batch job slot's next
// candidate.
enum class WorkDirsAfter { kRemoved, kKeptEmpty };

// Converts the archive candidate in run.Dir to run.TargetType in workDirs (the sequential run's
// are TempDir's, a batch job's its slot's), under every rule of Rearchive: converted, or passed
// over with what the run made for it removed, the old archive kept, and one line on the standard
// error. The old archive is held (file_hold.h) from before its test until it is deleted: a link, a
// FIFO or other special file, an archive that another run holds, or one that may not be read or
// deleted is passed over before any archiver runs, and one that changed meanwhile is passed over
// before its new archive gets its name. With verification, and for a rebuild of the same type, the
// new archive is written in the unproven directory ".OLDNAME.duv2" beside the old one, under its
// new name, and moved out to that name only once proven and flushed, never replacing a file there.
// Never ends the program: an outcome of kind kEnded or kInterrupted has removed what the candidate
// made (the work directories too, unless they could not be entered), and the run ends as RunEndOf
// says.
Outcome ConvertCandidate(const ShortString& candidate, const ConversionRun& run,
                         const WorkDirs& workDirs, WorkDirsAfter after);
// For a dry run: what converting candidate would do, as far as it is known before any archiver
// runs (ConvertCandidate's checks before its test run, and what the old archive's list of members
// shows the new type could not hold). Writes one line on the standard error: the pass-over line,
// or "duv2: OLD would be converted to NEW". Makes nothing, runs nothing, and gives the hold back.
// The outcome is kConverted, kLeftToAnotherRun or kPassedOver.
Outcome TryCandidate(const ShortString& candidate, const ConversionRun& run);
// How the run ends for outcome: for kEnded with its report (Msg01 or Msg02 and the code, status 1;
// or the run-time error of the code's low byte), for kInterrupted as EndForInterrupt ends it; the
// other kinds go on.
RunEnd RunEndOf(const Outcome& outcome);

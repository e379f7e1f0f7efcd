#include "archive/rearchive.h"

#include <string>
#include <utility>
#include <vector>

#include "archive/archive_state.h"
#include "archive/archiver_lookup.h"
#include "archive/batch.h"
#include "archive/conversion.h"
#include "archive/housekeeping.h"
#include "archive/run_command.h"
#include "archive/work_dirs.h"
#include "control/control_tables.h"
#include "support/platform/directory.h"
#include "support/platform/directory_search.h"
#include "support/platform/dos_error.h"
#include "support/platform/dos_path.h"
#include "support/platform/file_ref.h"
#include "support/platform/host_lookup.h"
#include "support/platform/host_path.h"
#include "support/platform/host_tree.h"
#include "support/platform/interrupt.h"
#include "support/platform/io_error.h"
#include "support/platform/os2_codes.h"
#include "support/platform/os2_name.h"
#include "support/platform/path_mapping.h"
#include "support/platform/process.h"
#include "support/platform/standard_error.h"
#include "support/platform/text_file.h"
#include "support/platform/worker.h"

namespace {

// The names (without directory) of the archives one call converts, in the search's order; it
// grows as far as the heap allows.
std::vector<ShortString> CandidateList;

// Normal and read-only files, with or without the archive bit; never hidden or system files.
constexpr std::uint8_t kCandidateAttrs = kAttrReadOnly | kAttrArchive;
constexpr int kPassedOverExitStatus = 1;
// How many differences between the two trees the pass-over line names.
constexpr std::size_t kDifferencesNamed = 5;

const ArchiverEntry& FoundEntry() {
  return ArchiverTable[static_cast<std::size_t>(ArcIndex - 1)];
}

// VERIFY "OFF" trusts the add run as the three runs always did; everything else verifies, and a
// value that is neither word is said to be one, so that a typing error is not taken for OFF.
bool VerifyConversions() {
  const ShortString value = UpperStr(Verify);
  if (value == "OFF")
    return false;
  if (!value.Empty() && !(value == "ON")) {
    WriteStandardError("duv2: VERIFY \"" + Verify.Str() + "\" in " + ControlFileName.Str() +
                       " is neither ON nor OFF; new archives are verified");
  }
  return true;
}

// One candidate on its way. MadeNew is set once nothing else can be at the new archive's path:
// what is there from then on was written by this run, and removing it loses nothing.
struct Conversion {
  ShortString Dir;
  ShortString Name;
  ShortString Ext;
  ShortString OldPath;
  ShortString NewExt;
  ShortString NewPath;
  bool MadeNew = false;
};

// The candidate in progress (null between two), for the clean-up after an interrupt.
Conversion* gCurrent = nullptr;

void RemoveNewArchive(Conversion& conversion) {
  if (!conversion.MadeNew)
    return;
  FileRef file;
  AssignFile(file, conversion.NewPath);
  SetFileAttr(file, 0x00);
  EraseFile(file);
  TakeIoError();
  conversion.MadeNew = false;
}

// Whatever this run made for the candidate in progress goes; the old archive stays as it was.
void Abandon() {
  if (gCurrent != nullptr)
    RemoveNewArchive(*gCurrent);
  RemoveWorkDirs();
}

void StopIfInterrupted() {
  if (PendingInterrupt() == 0)
    return;
  Abandon();
  EndForInterrupt();
}

// The turns the add runs take; -1: none.
int gAddTurns = -1;

// Waits for the add run's turn, if it must take one. A turn that cannot be taken ends the job as a
// failed run does, so that the candidate is converted once more alone.
void TakeAddTurn() {
  if (gAddTurns < 0)
    return;
  const std::int32_t code = TakeTurn(gAddTurns);
  StopIfInterrupted();
  if (code != 0) {
    Abandon();
    CheckRunResult(code);
  }
}

// What the candidate in progress said about its outcome, for a batch's worker to hand on.
std::string OutcomeLines;

void ReportOutcome(const std::string& line) {
  WriteStandardError(line);
  OutcomeLines += (OutcomeLines.empty() ? "" : "\n") + line;
}

Outcome PassOver(const std::string& reason) {
  Abandon();
  ReportOutcome("duv2: " + gCurrent->OldPath.Str() + " was not converted: " + reason);
  return Outcome::kPassedOver;
}

// A failed extract or add run is reported with Msg01 or Msg02 and ends the program; what the
// candidate made goes first, so that neither a half-written archive nor the unpacked files are
// left.
void EndIfRunFailed() {
  if (RunResult == 0 && ExitStatus == 0)
    return;
  Abandon();
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
}

void RunArchiver(const ShortString& templateText, const ShortString& ext) {
  RunResult = RunTemplate(templateText, gCurrent->Dir, gCurrent->Name, ext, ExitStatus);
  StopIfInterrupted();
}

std::string RunFailure(const char* what) {
  if (RunResult == kFilenameTooLong)
    return std::string("its ") + what + " command would be longer than 255 characters";
  if (RunResult != 0)
    return std::string("its ") + what + " command could not be run (error " +
           std::to_string(RunResult) + ")";
  return std::string("its ") + what + " run ended with status " + std::to_string(ExitStatus);
}

std::string HostDirOf(const ShortString& dir) {
  std::string host;
  if (HostPathOf(dir, host) != 0)
    return std::string();
  return WithoutTrailingSlashes(std::move(host));
}

// Any entry of the new name, in any letter case, that is not the candidate itself: the add run
// would merge into it or replace it, and its own contents would be lost or mixed in.
// Returns the entry's name, or an empty string when there is none.
std::string EntryTakingNewName(const Conversion& conversion, const ShortString& candidate) {
  const std::string newName = (conversion.Name + conversion.NewExt).Str();
  for (const std::string& entry : HostDirectoryNames(HostDirOf(conversion.Dir))) {
    if (SameIgnoringCase(entry, newName) && entry != candidate.Str())
      return entry;
  }
  return std::string();
}

// The new archive, unpacked once more with the target type's own extract command, must give back
// exactly the tree that the old archive's extract run produced; an empty string when it does.
std::string VerifyNewArchive(const ArchiverEntry& target) {
  if (!FileExists(gCurrent->NewPath))
    return "the add run wrote no " + gCurrent->NewPath.Str();
  const ShortString check = CheckDir();
  const std::int32_t entered = EnterWorkDir(check);
  if (entered != 0) {
    Abandon();
    RefuseWorkDir(check, entered);
  }
  if (!EmptyWorkDir(check))
    return "the check directory " + check.Str() + " holds files that cannot be deleted";
  RunArchiver(target.ExtractCmd, gCurrent->NewExt);
  if (RunResult != 0 || ExitStatus != 0)
    return RunFailure("check extract") + " on " + gCurrent->NewPath.Str();
  std::size_t total = 0;
  const std::vector<std::string> differences =
      CompareHostTrees(CanonicalHost(TempDir), CanonicalHost(check), kDifferencesNamed, total);
  StopIfInterrupted();
  if (differences.empty())
    return std::string();
  std::string reason = gCurrent->NewPath.Str() + " would not hold the same:";
  for (const std::string& difference : differences)
    reason += " " + difference + ";";
  if (total > differences.size())
    reason += " and " + std::to_string(total - differences.size()) + " more;";
  reason.pop_back();
  return reason;
}

// Data and directory entry on the disk before the old archive goes: after a power cut the new
// archive is there whole, or the old one is still there. An empty string, or the reason to pass
// the candidate over: a disk that fails to flush may not hold the new archive, and then the old
// one must stay.
std::string MakeDurable(const Conversion& conversion) {
  std::string newHost;
  std::int32_t code = HostPathOf(conversion.NewPath, newHost);
  if (code == 0)
    code = SyncHostFile(newHost);
  if (code == 0)
    code = SyncHostDirectory(HostDirOf(conversion.Dir));
  if (code == 0)
    return std::string();
  return conversion.NewPath.Str() + " could not be flushed to the disk (error " +
         std::to_string(code) + ")";
}

void CarryOver(const Conversion& conversion, PackedFileTime savedTime) {
  SetFileTime(savedTime, conversion.NewPath);
  std::string oldHost;
  std::string newHost;
  // Archivers write under a private umask; the proven archive gets the old one's permissions.
  if (HostPathOf(conversion.OldPath, oldHost) == 0 && HostPathOf(conversion.NewPath, newHost) == 0)
    CopyHostPermissions(oldHost, newHost);
}

Outcome Convert(const ShortString& candidate, const ShortString& dir, const ShortString& targetType,
                bool verify, WorkDirsAfter after) {
  Conversion conversion;
  gCurrent = &conversion;
  conversion.Dir = dir;
  ShortString ignored;
  SplitPath(candidate, ignored, conversion.Name, conversion.Ext);
  conversion.OldPath = dir + conversion.Name + conversion.Ext;
  conversion.NewExt = "." + targetType;
  conversion.NewPath = dir + conversion.Name + conversion.NewExt;
  // A same-type candidate, or a type holding a dot that makes both paths one file
  // (BACKUP.TAR.GZ as TAR.GZ to GZ): the add run works on the old archive itself, which is
  // therefore never deleted, and never removed as a new one.
  const bool typeDiffers = !(UpperStr(ArchiveType(candidate)) == UpperStr(targetType));
  const bool sameFile =
      !typeDiffers || UpperStr(conversion.OldPath) == UpperStr(conversion.NewPath);
  if (!sameFile) {
    const std::string taken = EntryTakingNewName(conversion, candidate);
    if (!taken.empty())
      return PassOver(dir.Str() + taken + " exists");
  }

  // A type that can only be read (no add template) cannot take the archive: testing and
  // unpacking it first would only be work thrown away.
  FindArchiver("." + targetType);
  if (verify && !sameFile && FoundEntry().AddCmd.Empty())
    return PassOver(UpperStr(targetType).Str() + " has no add command (ARC_A) in " +
                    ControlFileName.Str());

  FindArchiver(candidate);
  const ArchiverEntry& source = FoundEntry();
  const std::int32_t entered = EnterWorkDir(TempDir);
  if (entered != 0)
    RefuseWorkDir(TempDir, entered);
  // Made private, the temporary directory now becomes as reachable as the old archive, no more:
  // a packer that stores the directory itself (tar's "./") then stores the mode the archive had.
  std::string oldHost;
  if (HostPathOf(conversion.OldPath, oldHost) == 0)
    GiveDirectoryAccessOf(oldHost, CanonicalHost(TempDir));
  PackedFileTime savedTime = 0;
  GetFileTime(savedTime, conversion.OldPath);

  RunArchiver(source.TestCmd, conversion.Ext);
  if (RunResult != 0 || ExitStatus != 0)
    return PassOver(RunFailure("test"));
  // The add run packs everything in the temporary directory, so only what this candidate's own
  // extract run produces may be there.
  if (!EmptyWorkDir(TempDir))
    return PassOver("the temporary directory " + TempDir.Str() +
                    " holds files that cannot be deleted");

  // Unpacked with the user's own umask, so that the modes stored in the new archive are the ones
  // the old archive gave; the temporary directory itself is private.
  SetPrivateFileCreation(false);
  RunArchiver(source.ExtractCmd, conversion.Ext);
  SetPrivateFileCreation(true);
  if (RunResult == kFilenameTooLong)
    return PassOver(RunFailure("extract"));
  EndIfRunFailed();

  FindArchiver("." + targetType);
  const ArchiverEntry& target = FoundEntry();
  TakeAddTurn();
  conversion.MadeNew = !sameFile;
  RunArchiver(target.AddCmd, conversion.NewExt);
  if (gAddTurns >= 0)
    GiveTurn(gAddTurns);
  if (RunResult == kFilenameTooLong)
    return PassOver(RunFailure("add"));
  EndIfRunFailed();

  if (verify && !sameFile) {
    const std::string difference = VerifyNewArchive(target);
    if (!difference.empty()) {
      PassOver(difference);
      return Outcome::kFailedCheck;
    }
  }
  CarryOver(conversion, savedTime);
  const std::string unflushed = MakeDurable(conversion);
  if (!unflushed.empty())
    return PassOver(unflushed);
  StopIfInterrupted();

  if (after == WorkDirsAfter::kKeptEmpty)
    EmptyWorkDirs();
  else
    RemoveWorkDirs();
  if (!sameFile) {
    // From here on the new archive may be the only copy: an interrupt must not remove it.
    conversion.MadeNew = false;
    // On Linux two names that differ only in case can both exist, and the deletion's search
    // matches either: it then deletes neither, for the other one was never converted.
    // The deletion reaches the disk with the next flush of the directory, at the latest when the
    // run ends: until then a power cut can only bring the old archive back beside the new one, and
    // a flush of the directory for every deletion made a batch on every core an eighth slower.
    if (DeleteFiles(conversion.OldPath) > 1)
      ReportOutcome("duv2: " + conversion.OldPath.Str() +
                    " was kept: other files have the same name in another case");
  }
  gCurrent = nullptr;
  return Outcome::kConverted;
}

}  // namespace

void TakeTurnsAtAdding(int turns) {
  gAddTurns = turns;
}

Outcome ConvertCandidate(const ShortString& candidate, const ShortString& dir,
                         const ShortString& targetType, bool verify, WorkDirsAfter after,
                         std::string& lines) {
  OutcomeLines.clear();
  const Outcome outcome = Convert(candidate, dir, targetType, verify, after);
  gCurrent = nullptr;
  lines = OutcomeLines;
  return outcome;
}

namespace {

void CollectCandidates(const ShortString& mask, const ShortString& targetType) {
  CandidateList.clear();
  SearchRecord entry;
  FindFirst(mask, kCandidateAttrs, entry);
  while (DosError == 0) {
    if (FindArchiver("." + targetType) && FindArchiver(entry.Name))
      CandidateList.push_back(entry.Name);
    FindNext(entry);
  }
}

}  // namespace

void Rearchive(const ShortString& mask, const ShortString& targetType) {
  // Worked out before the clean-up, so that the guards see the directory the search will use:
  // the clean-up restores the current drive's directory, but leaves another drive that holds
  // TempDir at TempDir's parent, against which a mask such as D:*.ARJ would then be expanded.
  const ShortString expanded = ExpandPath(mask);
  ShortString dir;
  ShortString name;
  ShortString ext;
  SplitPath(expanded, dir, name, ext);
  const bool wildcard = HoldsWildcard(expanded);
  PrepareWorkDirs(dir);
  // From here on an interrupt waits for the step in progress, so that what it made is removed.
  SetInterruptMode(InterruptMode::kDeferred);
  SetPrivateFileCreation(true);

  CollectCandidates(expanded, targetType);
  if (CandidateList.empty()) {
    WriteText(Output, Msg04);
    WriteLineEnd(Output);
    CheckIo();
    // A named archive that cannot be converted is a failure; a wildcard that matched nothing to
    // convert has done all it was asked.
    Terminate(wildcard ? 0 : kPassedOverExitStatus);
  }

  const bool verify = VerifyConversions();
  const std::size_t count = CandidateList.size();
  const int jobs = JobsWanted(count);
  std::size_t passedOver = 0;
  if (wildcard && jobs > 1) {
    passedOver = ConvertBatch(CandidateList, dir, targetType, verify, jobs);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      StopIfInterrupted();
      const Outcome outcome =
          Convert(CandidateList[i], dir, targetType, verify, WorkDirsAfter::kRemoved);
      gCurrent = nullptr;
      if (outcome == Outcome::kConverted)
        continue;
      if (!wildcard)
        Terminate(kPassedOverExitStatus);
      ++passedOver;
    }
  }
  SyncHostDirectory(HostDirOf(dir));
  if (wildcard) {
    WriteStandardError("duv2: " + std::to_string(count - passedOver) + " converted, " +
                       std::to_string(passedOver) + " passed over");
  }
  // A run that passed over an archive has not done what it was asked; saying so only on the
  // console would report a failure as success to whatever started it.
  if (passedOver != 0)
    Terminate(kPassedOverExitStatus);
}

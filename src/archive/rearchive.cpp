#include "archive/rearchive.h"

#include <string>

#include "archive/archive_state.h"
#include "archive/archiver_lookup.h"
#include "archive/run_command.h"
#include "control/control_tables.h"
#include "support/housekeeping.h"
#include "support/platform/directory.h"
#include "support/platform/directory_search.h"
#include "support/platform/dos_error.h"
#include "support/platform/dos_path.h"
#include "support/platform/host_guard.h"
#include "support/platform/io_error.h"
#include "support/platform/standard_error.h"
#include "support/platform/text_file.h"

std::vector<ShortString> CandidateList;

namespace {

// Normal and read-only files, with or without the archive bit; never hidden or system files.
constexpr std::uint8_t kCandidateAttrs = kAttrReadOnly | kAttrArchive;
constexpr std::uint8_t kTreeSearchAttrs =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
constexpr std::uint8_t kFileSearchAttrs = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
// The codes of the Msg01 reports for a temporary directory that must not be used.
constexpr std::int32_t kInvalidTempDir = 87;
constexpr std::int32_t kTempDirConflict = 16;
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kSharingViolation = 32;
constexpr std::int32_t kNoMoreFiles = 18;
constexpr int kPassedOverExitStatus = 1;

const ArchiverEntry& FoundEntry() {
  return *ArchiverTable[static_cast<std::size_t>(ArcIndex - 1)];
}

bool HoldsWildcard(const ShortString& text) {
  return PosStr("*", text) != 0 || PosStr("?", text) != 0;
}

std::string TempDirText() {
  return "the temporary directory " + TempDir.Str() + " (key TMPDIR in " + ExeDir().Str() +
         "DUV2.CTL)";
}

// The Msg01 report ends the program with status 1; the line before it says what to fix, which
// the console report alone cannot.
void RefuseTempDir(const std::string& why, std::int32_t code) {
  WriteStandardError("duv2: " + why);
  CheckRunResult(code);
}

// Everything in the temporary directory is deleted, so it must name one directory below a
// drive's root, the same one from every directory that the steps make current.
void CheckTempDirForm() {
  const bool driveAbsolute = TempDir.Length() >= 3 && TempDir.At(2) == ':' && TempDir.At(3) == '\\';
  ShortString expanded = ExpandPath(TempDir);
  while (!expanded.Empty() && expanded.At(expanded.Length()) == '\\')
    DeleteStr(expanded, expanded.Length(), 1);
  const bool driveRoot = expanded.Length() <= 2;
  if (!driveAbsolute || driveRoot || HoldsWildcard(TempDir)) {
    RefuseTempDir(TempDirText() +
                      " must be a directory below a drive's root, such as C:\\DUV2SWP; nothing "
                      "was deleted or converted",
                  kInvalidTempDir);
  }
}

// Clearing a temporary directory that is, or holds, the start directory, the archives' directory
// or the program's own directory would delete the archives or the program before anything runs.
// Links are resolved on the host, so no spelling and no link hides the overlap.
void CheckTempDirOverlap(const ShortString& archiveDir) {
  std::string temp;
  const std::int32_t code = CanonicalHostPath(TempDir, temp);
  if (code != 0) {
    RefuseTempDir(TempDirText() + " cannot be created or entered (error " + std::to_string(code) +
                      "); nothing was converted",
                  code);
  }
  const ShortString guarded[] = {StartDir, archiveDir, ExeDir()};
  for (const ShortString& dir : guarded) {
    std::string host;
    if (CanonicalHostPath(dir, host) == 0 && HostPathWithin(host, temp)) {
      RefuseTempDir(TempDirText() + " is or holds the directory " + dir.Str() +
                        ", which clearing it would delete; nothing was deleted or converted",
                    kTempDirConflict);
    }
  }
}

// A temporary directory in a directory that others may write to can be made by another user
// before this run makes it, or be a link that user planted: clearing it would then delete where
// that user points, and the archivers would unpack where that user can change the files. Checked
// right before the first clean-up and again once the directory has been entered.
void CheckTempDirOwner() {
  const std::int32_t code = CheckOwner(TempDir);
  if (code == kAccessDenied) {
    RefuseTempDir(TempDirText() + " belongs to another user; nothing was deleted or converted",
                  code);
  }
  if (code != 0) {
    RefuseTempDir(TempDirText() + " cannot be created or entered (error " + std::to_string(code) +
                      "); nothing was converted",
                  code);
  }
}

// Held until the program ends: a second run's clean-up would delete this run's extracted files,
// and this run would then pack the wrong files and delete its original.
void LockTempDirForRun() {
  std::int32_t code = LockTempDir(TempDir, LockWait::kNo);
  if (code == kSharingViolation) {
    WriteStandardError("duv2: waiting for another run that uses " + TempDirText());
    code = LockTempDir(TempDir, LockWait::kYes);
  }
  if (code != 0) {
    RefuseTempDir(TempDirText() + " cannot be created or locked (error " + std::to_string(code) +
                      "); nothing was converted",
                  code);
  }
}

// The extract and add runs name no directory: run elsewhere, they would unpack over whatever is
// current and pack it, and the old archive would then be deleted.
void EnterTempDir() {
  // An existing directory, left by a failed test, is the normal case here.
  MakeDir(TempDir);
  TakeIoError();
  ChangeDir(TempDir);
  const std::int32_t code = TakeIoError();
  if (code != 0) {
    RefuseTempDir(TempDirText() + " cannot be created or entered (error " + std::to_string(code) +
                      "); the archive was left as it was",
                  code);
  }
  CheckTempDirOwner();
}

// A directory that cannot be listed counts as holding entries: nothing says it is empty.
bool TempDirHoldsEntries() {
  ShortString mask = TempDir;
  if (mask.At(mask.Length()) != '\\')
    mask += "\\";
  SearchRecord entry;
  FindFirst(mask + "*.*", kTreeSearchAttrs, entry);
  while (DosError == 0) {
    if (!(entry.Name == ".") && !(entry.Name == ".."))
      return true;
    FindNext(entry);
  }
  return DosError != kNoMoreFiles;
}

// The add run packs everything in the temporary directory, so only what this candidate's own
// extract run produces may be there: leftovers of a failed test or of a removal that failed go
// first. False when some of them cannot be deleted.
bool EmptyTempDir() {
  if (!TempDirHoldsEntries())
    return true;
  ClearDirTree(TempDir);
  if (!TempDirHoldsEntries())
    return true;
  WriteStandardError("duv2: " + TempDirText() +
                     " holds files that cannot be deleted; the archive was not converted");
  return false;
}

// On Linux two names that differ only in case can both exist, and the deletion's search matches
// either: deleting the old archive then must not take its twin, which was never converted.
bool OnlyOneFileNamed(const ShortString& path) {
  SearchRecord entry;
  int count = 0;
  FindFirst(path, kFileSearchAttrs, entry);
  while (DosError == 0) {
    ++count;
    FindNext(entry);
  }
  if (count > 1) {
    WriteStandardError("duv2: " + path.Str() +
                       " was kept: other files have the same name in another case");
  }
  return count == 1;
}

void RunArchiver(const ShortString& templateText, const ShortString& dir, const ShortString& name,
                 const ShortString& ext) {
  FillTemplate(templateText, dir, name, ext);
  RunResult = RunCommand("/C " + CmdLine, ShowOutput::kYes, ExitStatus);
}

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

// Converts one candidate; false when it was passed over after a failed test.
bool Convert(const ShortString& candidate, const ShortString& dir, const ShortString& targetType) {
  ShortString ignored;
  ShortString name;
  ShortString ext;
  SplitPath(candidate, ignored, name, ext);
  FindArchiver(candidate);
  const ArchiverEntry& source = FoundEntry();
  EnterTempDir();
  const ShortString oldPath = dir + name + ext;
  PackedFileTime savedTime = 0;
  GetFileTime(savedTime, oldPath);

  RunArchiver(source.TestCmd, dir, name, ext);
  if (RunResult != 0 || ExitStatus != 0 || !EmptyTempDir())
    return false;

  RunArchiver(source.ExtractCmd, dir, name, ext);
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
  FindArchiver("." + targetType);
  const ShortString newExt = "." + targetType;
  RunArchiver(FoundEntry().AddCmd, dir, name, newExt);
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
  const ShortString newPath = dir + name + newExt;
  SetFileTime(savedTime, newPath);

  ChangeDir(StartDir);
  TakeIoError();
  RemoveDirTree(TempDir);
  // A type holding a dot can make both paths name one file (BACKUP.TAR.GZ as TAR.GZ to GZ):
  // deleting the old archive would then delete the new one.
  const bool typeDiffers = !(UpperStr(ArchiveType(candidate)) == UpperStr(targetType));
  const bool sameFile = UpperStr(oldPath) == UpperStr(newPath);
  if (typeDiffers && !sameFile && OnlyOneFileNamed(oldPath))
    DeleteFiles(oldPath);
  return true;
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
  CheckTempDirForm();
  CheckTempDirOverlap(dir);
  LockTempDirForRun();
  CheckTempDirOwner();

  RemoveDirTree(TempDir);
  CollectCandidates(expanded, targetType);
  if (CandidateList.empty()) {
    WriteText(Output, Msg04);
    WriteLineEnd(Output);
    CheckIo();
    Terminate(0);
  }

  const bool wildcard = HoldsWildcard(expanded);
  const std::size_t count = CandidateList.size();
  bool passedOver = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (Convert(CandidateList[i], dir, targetType))
      continue;
    if (!wildcard)
      Terminate(kPassedOverExitStatus);
    passedOver = true;
  }
  // A run that passed over an archive has not done what it was asked; saying so only on the
  // console would report a failure as success to whatever started it.
  if (passedOver)
    Terminate(kPassedOverExitStatus);
}

#include "archive/conversion.h"

#include <cassert>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_state.h"
#include "archive/archiver_lookup.h"
#include "archive/housekeeping.h"
#include "archive/run_command.h"
#include "archive/work_dirs.h"
#include "control/control_tables.h"
#include "host/archive_inventory.h"
#include "host/file_creation.h"
#include "host/file_hold.h"
#include "host/host_files.h"
#include "host/host_lookup.h"
#include "host/host_path.h"
#include "host/host_tree.h"
#include "host/interrupt.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "host/tree_comparison.h"
#include "host/worker.h"
#include "os2/directory.h"
#include "os2/dos_path.h"
#include "os2/file_ref.h"
#include "os2/io_error.h"
#include "os2/os2_name.h"
#include "os2/path_mapping.h"

namespace {

// How many differences between the two trees the pass-over line names.
constexpr std::size_t kDifferencesNamed = 5;
// After the old archive's name in the name of the directory beside it where the new archive is
// written until it is proven: .DATA.ARJ.duv2\DATA.ZIP. The leading dot keeps it out of every
// search, the old name keeps two runs on two archives apart, and inside it the new archive has its
// own name already: a packer that chooses the format by the name, or stores the name (gzip), sees
// the one it will have.
constexpr char kUnprovenMark[] = ".duv2";

// "what: D1; D2; ...; and N more" for the first differences of total.
std::string Differences(const std::string& what, const std::vector<std::string>& differences,
                        std::size_t total) {
  std::string reason = what + ":";
  for (const std::string& difference : differences)
    reason += " " + difference + ";";
  if (total > differences.size())
    reason += " and " + std::to_string(total - differences.size()) + " more;";
  reason.pop_back();
  return reason;
}

std::string HostDirOf(const ShortString& dir) {
  std::string host;
  if (HostPathOf(dir, host) != 0)
    return std::string();
  return WithoutTrailingSlashes(std::move(host));
}

std::string HostOf(const ShortString& path) {
  std::string host;
  if (HostPathOf(path, host) != 0)
    host.clear();
  return host;
}

// The turns the add runs take; -1: none.
int gAddTurns = -1;

// One candidate on its way: its paths, the old archive held, and what the run has made so far.
class Conversion {
 public:
  Conversion(const ShortString& candidate, const ShortString& dir, const ShortString& targetType,
             bool verify, const WorkDirs& workDirs);
  Outcome Run(WorkDirsAfter after);
  // Whatever this run made for the candidate goes; the old archive stays as it was.
  void Abandon();
  const std::string& Lines() const { return lines_; }

 private:
  Outcome PassOver(const std::string& reason);
  void Report(const std::string& line);
  std::string WhyNotHeld(HoldState state) const;
  std::string ContentNote() const;
  void StopIfInterrupted();
  void EndIfRunFailed();
  void RunArchiver(const ShortString& templateText, const ShortString& dir, const ShortString& name,
                   const ShortString& ext);
  void TakeAddTurn();
  void RemoveWritten();
  std::string EntryTakingNewName() const;
  std::string VerifyNewArchive(const ArchiverEntry& target);
  std::string PutInPlace();

  ShortString candidate_;
  ShortString targetType_;
  ShortString sourceType_;
  bool verify_;
  WorkDirs workDirs_;
  ShortString dir_;
  ShortString name_;
  ShortString ext_;
  ShortString oldPath_;
  ShortString newExt_;
  // The old name without its type: the new archive's name before newExt_.
  ShortString newName_;
  ShortString newPath_;
  // The directory (with its trailing backslash) and path the add run writes: in the unproven
  // directory, or with VERIFY "OFF" the new archive's own.
  ShortString writtenDir_;
  ShortString writtenPath_;
  // The add run works on the old archive's own name: the same type again, or any other pair of
  // names that are one file ignoring case.
  bool rebuild_ = false;
  bool typeDiffers_ = false;
  // Whether the new archive is written under the unproven name and moved to its name once proven:
  // always with verification, and for a rebuild, which must never write over the old archive.
  bool viaUnproven_ = false;
  // Set once nothing else can be at writtenPath_: what is there from then on was written by this
  // run, and removing it loses nothing.
  bool madeWritten_ = false;
  std::string dirHost_;
  std::string oldHost_;
  std::string writtenHost_;
  std::string unprovenHost_;  // the unproven directory; empty when none is used
  FileHold hold_;
  std::string lines_;
};

// The candidate in progress, for the clean-up after an interrupt: set for the time of one Run.
Conversion* gCurrent = nullptr;

class CurrentConversion {
 public:
  explicit CurrentConversion(Conversion& conversion) { gCurrent = &conversion; }
  CurrentConversion(const CurrentConversion&) = delete;
  CurrentConversion& operator=(const CurrentConversion&) = delete;
  ~CurrentConversion() { gCurrent = nullptr; }
};

Conversion::Conversion(const ShortString& candidate, const ShortString& dir,
                       const ShortString& targetType, bool verify, const WorkDirs& workDirs)
    : candidate_(candidate),
      targetType_(targetType),
      verify_(verify),
      workDirs_(workDirs),
      dir_(dir) {
  ShortString ignored;
  SplitPath(candidate, ignored, name_, ext_);
  oldPath_ = dir + name_ + ext_;
  newExt_ = "." + targetType;
  newName_ = ArchiveStem(candidate);
  newPath_ = dir + newName_ + newExt_;
  // A name none of whose suffixes is defined was taken by its content.
  sourceType_ =
      DefinesType(ArchiveType(candidate)) ? ArchiveType(candidate) : ContentType(oldPath_);
  typeDiffers_ = !(UpperStr(sourceType_) == UpperStr(targetType));
  rebuild_ = !typeDiffers_ || UpperStr(oldPath_) == UpperStr(newPath_);
  viaUnproven_ = verify || rebuild_;
  writtenDir_ = viaUnproven_ ? dir + "." + candidate + kUnprovenMark + "\\" : dir;
  writtenPath_ = writtenDir_ + newName_ + newExt_;
  dirHost_ = HostDirOf(dir);
  oldHost_ = HostOf(oldPath_);
  writtenHost_ = HostOf(writtenPath_);
  if (viaUnproven_)
    unprovenHost_ = WithoutTrailingSlashes(HostOf(writtenDir_));
}

void Conversion::Report(const std::string& line) {
  WriteStandardError(line);
  lines_ += (lines_.empty() ? "" : "\n") + line;
}

Outcome Conversion::PassOver(const std::string& reason) {
  Abandon();
  Report("duv2: " + oldPath_.Str() + " was not converted: " + reason);
  return Outcome::kPassedOver;
}

// The unproven directory with everything in it (a packer's own temporary files too); a link or a
// file at its name goes as itself, never followed.
void RemoveUnprovenDir(const std::string& host) {
  ClearHostTree(host);
  if (RemoveEmptyHostDirectory(host) != 0)
    RemoveHostFile(host);
}

void Conversion::RemoveWritten() {
  if (!madeWritten_)
    return;
  if (viaUnproven_) {
    RemoveUnprovenDir(unprovenHost_);
  } else {
    FileRef file;
    AssignFile(file, writtenPath_);
    SetFileAttr(file, 0x00);
    EraseFile(file);
    TakeIoError();
  }
  madeWritten_ = false;
}

void Conversion::Abandon() {
  RemoveWritten();
  RemoveWorkDirs(workDirs_);
  hold_.Release();
}

void Conversion::StopIfInterrupted() {
  if (PendingInterrupt() == 0)
    return;
  Abandon();
  EndForInterrupt();
}

// A failed extract or add run is reported with Msg01 or Msg02 and ends the program, as it always
// has: the run one at a time stops there, and a batch converts the candidate once more alone to
// tell a failure of its own from one that a packer beside it caused. What the candidate made goes
// first, so that neither a half-written archive nor the unpacked files are left.
void Conversion::EndIfRunFailed() {
  if (RunResult == 0 && ExitStatus == 0)
    return;
  Abandon();
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
}

void Conversion::RunArchiver(const ShortString& templateText, const ShortString& dir,
                             const ShortString& name, const ShortString& ext) {
  RunResult = RunTemplate(templateText, dir, name, ext, ExitStatus);
  StopIfInterrupted();
}

// Waits for the add run's turn, if it must take one. A turn that cannot be taken ends the job as a
// failed run does, so that the candidate is converted once more alone.
void Conversion::TakeAddTurn() {
  if (gAddTurns < 0)
    return;
  const std::int32_t code = TakeTurn(gAddTurns);
  StopIfInterrupted();
  if (code != 0) {
    Abandon();
    CheckRunResult(code);
  }
}

std::string RunFailure(const char* what) {
  if (RunResult == kFilenameTooLong)
    return std::string("its ") + what + " command would be longer than 255 characters";
  if (RunResult != 0)
    return std::string("its ") + what + " command could not be run (error " +
           std::to_string(RunResult) + ")";
  return std::string("its ") + what + " run ended with status " + std::to_string(ExitStatus);
}

// Any entry of the new name, in any letter case, that is not the candidate itself: the add run
// would merge into it or replace it, and its own contents would be lost or mixed in.
// Returns the entry's name, or an empty string when there is none.
std::string Conversion::EntryTakingNewName() const {
  const std::string newName = (newName_ + newExt_).Str();
  for (const std::string& entry : HostDirectoryNames(dirHost_)) {
    if (SameIgnoringCase(entry, newName) && entry != candidate_.Str())
      return entry;
  }
  return std::string();
}

std::string Conversion::WhyNotHeld(HoldState state) const {
  switch (state) {
    case HoldState::kHeld:
      break;
    case HoldState::kMissing:
      return "it is gone (error " + std::to_string(hold_.Error()) + ")";
    case HoldState::kLink:
      return "it is a symbolic link, not an archive of its own";
    case HoldState::kNotRegular:
      return "it is " + hold_.Kind() + ", not a file";
    case HoldState::kUnreadable:
      return "it cannot be read (error " + std::to_string(hold_.Error()) + ")";
    case HoldState::kLocked:
      return "another run of the program is converting it";
  }
  return std::string();
}

// For a test that failed: what the archive's bytes are, when that is not its name's type (a .zip
// that is a gzip'd tar), so that the user knows what it holds.
std::string Conversion::ContentNote() const {
  const ShortString content = ContentType(oldPath_);
  if (content.Empty() || ContentIsOfType(oldPath_, sourceType_))
    return std::string();
  return "; its content is " + content.Str() + ", not " + UpperStr(sourceType_).Str();
}

// The time stamp is read as it always was, by opening the file; one that cannot be opened so
// would end the run with a run-time error after the candidates before it, so it is found first.
std::int32_t TimeUnreadable(const ShortString& path) {
  FileRef file;
  AssignFile(file, path);
  OpenFile(file);
  std::int32_t code = TakeIoError();
  if (code == 0) {
    CloseFile(file);
    code = TakeIoError();
  }
  return code;
}

// The new archive, unpacked once more with the target type's own extract command, must give back
// exactly the tree that the old archive's extract run produced; an empty string when it does.
std::string Conversion::VerifyNewArchive(const ArchiverEntry& target) {
  const ShortString& check = workDirs_.Check;
  const std::int32_t entered = EnterWorkDir(check);
  if (entered != 0) {
    Abandon();
    RefuseWorkDir(workDirs_, check, entered);
  }
  if (!EmptyWorkDir(check))
    return "the check directory " + check.Str() + " holds files that cannot be deleted";
  // With no umask, so that the check tree holds exactly the modes the new archive stores (7z and
  // unar mask what they restore): a bit the new archive dropped shows. The check tree is never
  // packed, and its directory is private.
  SetUnmaskedFileCreation();
  RunArchiver(target.ExtractCmd, writtenDir_, newName_, newExt_);
  SetPrivateFileCreation(true);
  if (RunResult != 0 || ExitStatus != 0)
    return RunFailure("check extract") + " on " + writtenPath_.Str();
  std::size_t total = 0;
  const std::vector<std::string> differences =
      CompareHostTrees(CanonicalHost(workDirs_.Temp), CanonicalHost(check), StartFileCreationMask(),
                       kDifferencesNamed, total);
  StopIfInterrupted();
  if (differences.empty())
    return std::string();
  return Differences(newPath_.Str() + " would not hold the same", differences, total);
}

void CarryOver(const ShortString& oldPath, const ShortString& newPath, PackedFileTime savedTime,
               const FileHold& held) {
  // The packed time keeps the checks it always had (a new archive that is not there ends the run);
  // its two-second steps and its years 1980 to 2107 are OS/2's, so the host's own time, as it was
  // when the old archive was taken, is then what the new one keeps.
  SetFileTime(savedTime, newPath);
  std::string oldHost;
  std::string newHost;
  if (HostPathOf(newPath, newHost) == 0)
    SetHostModifiedTime(newHost, held.ModifiedSeconds(), held.ModifiedNanoseconds());
  // Archivers write under a private umask; the proven archive gets the old one's permissions.
  if (HostPathOf(oldPath, oldHost) == 0 && !newHost.empty())
    CopyHostPermissions(oldHost, newHost);
}

// Data first, then its name, then the directory entry: after a power cut the new archive is there
// whole, or the old one is still there. The old archive must still be the file that was tested,
// and the new name free: an empty string, or the reason to pass the candidate over.
std::string Conversion::PutInPlace() {
  std::int32_t code = SyncHostFile(writtenHost_);
  if (code != 0) {
    return writtenPath_.Str() + " could not be flushed to the disk (error " + std::to_string(code) +
           ")";
  }
  StopIfInterrupted();
  if (!hold_.Unchanged(oldHost_))
    return "it changed while it was converted";
  if (viaUnproven_) {
    if (rebuild_) {
      code = ReplaceHostFile(writtenHost_, oldHost_);
    } else {
      // Never replaces what another process put at the new name meanwhile.
      code = MoveHostFileWithoutReplacing(writtenHost_, HostOf(newPath_));
      if (code == kAccessDenied && FileExists(newPath_))
        return newPath_.Str() + " exists";
    }
    if (code != 0) {
      return newPath_.Str() + " could not be given its name (error " + std::to_string(code) + ")";
    }
    // From here on the new archive may be the only copy: an interrupt must not remove it.
    madeWritten_ = false;
    RemoveUnprovenDir(unprovenHost_);
  }
  code = SyncHostDirectory(dirHost_);
  if (code != 0)
    return newPath_.Str() + " could not be flushed to the disk (error " + std::to_string(code) +
           ")";
  return std::string();
}

Outcome Conversion::Run(WorkDirsAfter after) {
  if (!rebuild_) {
    const std::string taken = EntryTakingNewName();
    if (!taken.empty())
      return PassOver(dir_.Str() + taken + " exists");
  }

  // The candidates are the names of a defined type, taken while the target type is defined.
  const ArchiverEntry* found = FindArchiverByType(sourceType_);
  assert(found != nullptr);
  const ArchiverEntry& source = *found;
  found = FindArchiverByType(targetType_);
  assert(found != nullptr);
  const ArchiverEntry& target = *found;
  // A type that can only be read (no add template) cannot take the archive: testing and
  // unpacking it first would only be work thrown away.
  if (viaUnproven_ && target.AddCmd.Empty())
    return PassOver(UpperStr(targetType_).Str() + " has no add command (ARC_A) in " +
                    ControlFileName.Str());

  // Everything that would stop the old archive from being converted and deleted is found before
  // any archiver runs: a FIFO would make the test run wait for ever, and a file that may not be
  // deleted would stay beside its new archive.
  const HoldState held = hold_.Take(oldHost_);
  if (held != HoldState::kHeld)
    return PassOver(WhyNotHeld(held));
  const std::string unremovable = WhyNotRemovable(oldHost_);
  if (!unremovable.empty()) {
    return PassOver(std::string("it could not be ") + (rebuild_ ? "replaced" : "deleted") +
                    " afterwards: " + unremovable);
  }
  const std::int32_t timeError = TimeUnreadable(oldPath_);
  if (timeError != 0)
    return PassOver("its time cannot be read (error " + std::to_string(timeError) + ")");

  const std::int32_t entered = EnterWorkDir(workDirs_.Temp);
  if (entered != 0) {
    hold_.Release();
    RefuseWorkDir(workDirs_, workDirs_.Temp, entered);
  }
  // Made private, the temporary directory now becomes as reachable as the old archive, no more:
  // a packer that stores the directory itself (tar's "./") then stores the mode the archive had.
  GiveDirectoryAccessOf(oldHost_, CanonicalHost(workDirs_.Temp));
  PackedFileTime savedTime = 0;
  GetFileTime(savedTime, oldPath_);

  RunArchiver(source.TestCmd, dir_, name_, ext_);
  if (RunResult != 0 || ExitStatus != 0)
    return PassOver(RunFailure("test") + ContentNote());
  // The archive's own list of members, read by a reader of its own: what the tree unpacked from
  // it must hold. A tester that passes an archive it cannot parse, or an extract run that keeps
  // the first of two copies of a name, would otherwise leave a tree that looks sound by itself.
  ArchiveInventory inventory;
  const bool inventoried = verify_ && ArchiveTypeHasInventory(sourceType_.Str());
  if (inventoried) {
    inventory = ReadArchiveInventory(oldHost_);
    if (inventory.Status != InventoryStatus::kComplete)
      return PassOver(inventory.Problem);
  }
  // The add run packs everything in the temporary directory, so only what this candidate's own
  // extract run produces may be there.
  if (!EmptyWorkDir(workDirs_.Temp))
    return PassOver("the temporary directory " + workDirs_.Temp.Str() +
                    " holds files that cannot be deleted");

  // Unpacked with the user's own umask, as the user's own run of the extractor would: unzip -K
  // and tar -p give back every stored bit whatever the umask, and an entry whose archive keeps no
  // mode (DOS, ZOO, ARC) must not come out 0666 and go into the new archive so. What is packed is
  // reachable through the temporary directory, so nothing in it may be writable by all.
  SetPrivateFileCreation(false);
  RunArchiver(source.ExtractCmd, dir_, name_, ext_);
  SetPrivateFileCreation(true);
  if (RunResult == kFilenameTooLong)
    return PassOver(RunFailure("extract"));
  EndIfRunFailed();
  if (inventoried) {
    std::size_t total = 0;
    const std::vector<std::string> differences = CompareInventoryWithTree(
        inventory, CanonicalHost(workDirs_.Temp), kDifferencesNamed, total);
    if (!differences.empty())
      return PassOver(
          Differences("its extract run does not give all it holds", differences, total));
  }

  // Made before the add run's turn is taken, so that a refusal here never keeps the turn.
  if (viaUnproven_) {
    // An unproven directory there was left by a run that was killed before it could remove it:
    // its name is made of the old archive's, which this run holds, so no other run is writing in
    // it. Made anew, it is the user's alone, as is the new archive in it until it is proven.
    RemoveUnprovenDir(unprovenHost_);
    madeWritten_ = true;
    const std::int32_t made = MakePrivateHostDirectories(unprovenHost_);
    if (made != 0) {
      return PassOver("the directory " + writtenDir_.Str() +
                      " for the new archive cannot be created (error " + std::to_string(made) +
                      ")");
    }
  } else {
    madeWritten_ = !rebuild_;
  }
  TakeAddTurn();
  RunArchiver(target.AddCmd, writtenDir_, newName_, newExt_);
  if (gAddTurns >= 0)
    GiveTurn(gAddTurns);
  if (RunResult == kFilenameTooLong)
    return PassOver(RunFailure("add"));
  EndIfRunFailed();

  if (viaUnproven_ && !FileExists(writtenPath_))
    return PassOver("the add run wrote no " + writtenPath_.Str());
  // Before the check, as right after the add run it always came: an extractor of a format that
  // keeps no time of its one file (bz2, xz, zstd, lz4) gives it the archive's.
  CarryOver(oldPath_, writtenPath_, savedTime, hold_);
  if (verify_) {
    const std::string difference = VerifyNewArchive(target);
    if (!difference.empty()) {
      PassOver(difference);
      return Outcome::kFailedCheck;
    }
  }
  const std::string unplaced = PutInPlace();
  if (!unplaced.empty())
    return PassOver(unplaced);
  StopIfInterrupted();

  if (after == WorkDirsAfter::kKeptEmpty)
    EmptyWorkDirs(workDirs_);
  else
    RemoveWorkDirs(workDirs_);
  if (rebuild_) {
    hold_.Release();
    return Outcome::kConverted;
  }
  // On Linux two names that differ only in case can both exist, and the deletion's search
  // matches either: it then deletes neither, for the other one was never converted.
  // The deletion reaches the disk with the next flush of the directory, at the latest when the
  // run ends: until then a power cut can only bring the old archive back beside the new one, and
  // a flush of the directory for every deletion made a batch on every core an eighth slower.
  if (DeleteFiles(oldPath_) > 1) {
    Report("duv2: " + oldPath_.Str() + " was kept: other files have the same name in another case");
    hold_.Release();
    return Outcome::kConverted;
  }
  if (hold_.StillAt(oldHost_)) {
    // Tried once more for the reason, which the deletion's service does not give.
    FileRef file;
    AssignFile(file, oldPath_);
    EraseFile(file);
    const std::int32_t code = TakeIoError();
    if (hold_.StillAt(oldHost_)) {
      Report("duv2: " + oldPath_.Str() +
             ": converted, but the old archive could not be deleted (error " +
             std::to_string(code) + ")");
      hold_.Release();
      return Outcome::kNotDeleted;
    }
  }
  hold_.Release();
  return Outcome::kConverted;
}

}  // namespace

void TakeTurnsAtAdding(int turns) {
  gAddTurns = turns;
}

Outcome ConvertCandidate(const ShortString& candidate, const ShortString& dir,
                         const ShortString& targetType, bool verify, const WorkDirs& workDirs,
                         WorkDirsAfter after, std::string& lines) {
  Conversion conversion(candidate, dir, targetType, verify, workDirs);
  const CurrentConversion current(conversion);
  const Outcome outcome = conversion.Run(after);
  lines = conversion.Lines();
  return outcome;
}

void EndConversionsIfInterrupted(const WorkDirs& workDirs) {
  if (PendingInterrupt() == 0)
    return;
  if (gCurrent != nullptr)
    gCurrent->Abandon();
  else
    RemoveWorkDirs(workDirs);
  EndForInterrupt();
}

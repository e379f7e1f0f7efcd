#include "archive/conversion.h"

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archiver_lookup.h"
#include "archive/holding.h"
#include "archive/housekeeping.h"
#include "archive/run_command.h"
#include "archive/work_dirs.h"
#include "control/control_tables.h"
#include "host/background_call.h"
#include "host/file_creation.h"
#include "host/file_hold.h"
#include "host/host_files.h"
#include "host/host_lookup.h"
#include "host/host_path.h"
#include "host/host_tree.h"
#include "host/interrupt.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "host/turns.h"
#include "host/unproven_dir.h"
#include "host/zip_layout.h"
#include "os2/directory.h"
#include "os2/dos_path.h"
#include "os2/file_ref.h"
#include "os2/io_error.h"
#include "os2/os2_name.h"
#include "os2/path_mapping.h"
#include "proof/archive_inventory.h"
#include "proof/tree_comparison.h"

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

// True when name, a name this program puts together, is one entry's name as it stands: no
// separator, and no NUL, at which the system would cut it.
bool IsOneName(const std::string& name) {
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::string HostOf(const ShortString& path) {
  std::string host;
  if (HostPathOf(path, host) != 0)
    host.clear();
  return host;
}

// What a step of a conversion gives: nothing while the conversion goes on, or the outcome with
// which it ends.
using StepResult = std::optional<Outcome>;

// One candidate on its way: its paths, the old archive held, and what the run has made so far.
// Run takes the steps in order; each ends the conversion with an outcome or lets the next one go.
class Conversion {
 public:
  Conversion(const ShortString& candidate, const ConversionRun& run, const WorkDirs& workDirs);
  Outcome Run(WorkDirsAfter after);
  // For a dry run: what Check finds and what the old archive's list of members shows the new
  // type could not hold, said as the pass-over line or "would be converted to NEW"; nothing is
  // made or run, and the hold is given back.
  Outcome Try();

 private:
  // The old archive held, and everything found that would keep it from being converted and
  // deleted, before anything is made or run.
  StepResult Check();
  // Check, then the temporary directory entered.
  StepResult Prepare();
  // The test run, the old archive's inventory, the extract run into the temporary directory.
  StepResult Unpack();
  // The add run, into the unproven directory or beside the old archive, and the carry-over.
  StepResult Pack();
  // The new archive unpacked once more into the check directory and compared.
  StepResult Verify();
  // The new archive given its name once flushed and proven, the old one still the one tested.
  StepResult PutInPlace();
  // The work directories left as after says, the old archive deleted.
  Outcome Commit(WorkDirsAfter after);

  // Whatever this run made for the candidate goes; the old archive stays as it was.
  void Abandon();
  Outcome PassOver(const std::string& reason, OutcomeKind kind = OutcomeKind::kPassedOver);
  Outcome LeaveToAnotherRun(const std::string& reason);
  Outcome End(EndReport report, std::int32_t code);
  Outcome Finish(OutcomeKind kind);
  void Report(const std::string& line);
  std::string WhyNotHeld(HoldState state) const;
  std::string ContentNote() const;
  StepResult StopIfInterrupted();
  StepResult EndIfRunFailed(const char* what);
  void RunArchiver(const ShortString& templateText, const ShortString& dir, const ShortString& name,
                   const ShortString& ext);
  StepResult TakeAddTurn();
  StepResult MakeUnproven();
  StepResult RefuseUnproven(UnprovenMade made);
  StepResult RefuseBytesOutsideMembers();
  StepResult ReadInventory();
  StepResult CarryZipComment();
  void RemoveWritten();
  std::string EntryTakingNewName() const;
  std::string UnprovenName() const;
  StepResult MoveOutOfUnproven();

  ShortString candidate_;
  ConversionRun run_;
  ShortString sourceType_;
  WorkDirs workDirs_;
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
  // Whether the new archive is written under the unproven name and moved to its name once proven:
  // always with verification, and for a rebuild, which must never write over the old archive.
  bool viaUnproven_ = false;
  // Set once nothing else can be at writtenPath_: what is there from then on was written by this
  // run, and removing it loses nothing.
  bool madeWritten_ = false;
  // A dry run (Try): nothing is made, so nothing but the hold is given back.
  bool dry_ = false;
  // The source and target types' entries, found once the candidate is known to be convertible.
  const ArchiverEntry* source_ = nullptr;
  const ArchiverEntry* target_ = nullptr;
  // How the last archiver run went, for the step that made it.
  ArchiverRun lastRun_;
  // The host paths, each mapped once: the old archive's directory, the old archive, what the add
  // run writes, the unproven directory (empty when none is used), the temporary directory.
  std::string dirHost_;
  std::string oldHost_;
  std::string writtenHost_;
  // The new archive's host path when its name is one this conversion gives (empty otherwise: it
  // is looked up, ignoring case, when the archive is moved to it).
  std::string newHost_;
  std::string unprovenHost_;
  std::string tempHost_;
  PackedFileTime savedTime_ = 0;
  ArchiveInventory inventory_;
  // Whether inventory_ was read before the test run (ReadInventory), and whether the extracted
  // tree is compared with it.
  bool inventoryRead_ = false;
  bool inventoried_ = false;
  // The temporary directory's tree as that comparison walked it, which the check compares with
  // the check tree (Verify), and the check tree as the check walked it: the names that Commit
  // removes.
  TreeListing tempListing_;
  TreeListing checkListing_;
  FileHold hold_;
  UnprovenDir unproven_;
  // The flush of the directory once the new archive has its name there (PutInPlace), waited for
  // before the old archive is deleted (Commit).
  BackgroundCall dirFlush_;
  // What the old archive holds outside its members, when it is a ZIP.
  ZipLayout zip_;
  std::string lines_;
};

Conversion::Conversion(const ShortString& candidate, const ConversionRun& run,
                       const WorkDirs& workDirs)
    : candidate_(candidate), run_(run), workDirs_(workDirs) {
  ShortString ignored;
  SplitPath(candidate, ignored, name_, ext_);
  oldPath_ = run.Dir + name_ + ext_;
  newExt_ = "." + run.TargetType;
  newName_ = ArchiveStem(candidate);
  newPath_ = run.Dir + newName_ + newExt_;
  // A name none of whose suffixes is defined was taken by its content.
  sourceType_ =
      DefinesType(ArchiveType(candidate)) ? ArchiveType(candidate) : ContentType(oldPath_);
  if (run.NamedAlone) {
    const ShortString content = ContentTypeOverName(oldPath_, sourceType_);
    if (!content.Empty())
      sourceType_ = content;
  }
  const bool typeDiffers = !(UpperStr(sourceType_) == UpperStr(run.TargetType));
  rebuild_ = !typeDiffers || UpperStr(oldPath_) == UpperStr(newPath_);
  viaUnproven_ = run.Verify || rebuild_;
  writtenDir_ = viaUnproven_ ? run.Dir + "." + candidate + kUnprovenMark + "\\" : run.Dir;
  writtenPath_ = writtenDir_ + newName_ + newExt_;
  // A directory is looked up on the way to every path in it: the paths in it give its host path
  // from the same lookup.
  oldHost_ = HostOf(oldPath_);
  dirHost_ = oldHost_.empty() ? HostDirOf(run.Dir) : HostParent(oldHost_);
  // The new name is this conversion's too, once Check has found no entry that has it in any case.
  const std::string newFile = (newName_ + newExt_).Str();
  if (!dirHost_.empty() && newPath_.View().size() == run.Dir.View().size() + newFile.size() &&
      IsOneName(newFile)) {
    newHost_ = HostChild(dirHost_, newFile);
    if (!HostPathFits(newHost_))
      newHost_.clear();
  }
  // The unproven directory and the file written in it are names this conversion gives: they need
  // no lookup ignoring case, only the directory they are in, when both fit their paths uncut.
  const std::string unproven = UnprovenName();
  const std::string& file = newFile;
  const bool ownNames = viaUnproven_ && !dirHost_.empty() &&
                        writtenPath_.View().size() == writtenDir_.View().size() + file.size() &&
                        writtenDir_.View().size() == run.Dir.View().size() + unproven.size() + 1 &&
                        IsOneName(unproven) && IsOneName(file);
  if (ownNames) {
    unprovenHost_ = HostChild(dirHost_, unproven);
    writtenHost_ = HostChild(unprovenHost_, file);
    if (!HostPathFits(writtenHost_))
      writtenHost_.clear();
    if (!HostPathFits(unprovenHost_))
      unprovenHost_.clear();
    return;
  }
  writtenHost_ = HostOf(writtenPath_);
  if (viaUnproven_)
    unprovenHost_ = writtenHost_.empty() ? HostDirOf(writtenDir_) : HostParent(writtenHost_);
}

void Conversion::Report(const std::string& line) {
  WriteStandardError(line);
  lines_ += (lines_.empty() ? "" : "\n") + line;
}

Outcome Conversion::Finish(OutcomeKind kind) {
  hold_.Release();
  Outcome outcome;
  outcome.Kind = kind;
  outcome.Lines = lines_;
  return outcome;
}

Outcome Conversion::PassOver(const std::string& reason, OutcomeKind kind) {
  Abandon();
  Report("duv2: " + ShownPath(oldPath_) + " was not converted: " + reason);
  return Finish(kind);
}

Outcome Conversion::LeaveToAnotherRun(const std::string& reason) {
  Abandon();
  Report("duv2: " + ShownPath(oldPath_) + " was left to another run: " + reason);
  return Finish(OutcomeKind::kLeftToAnotherRun);
}

Outcome Conversion::End(EndReport report, std::int32_t code) {
  Abandon();
  Outcome outcome = Finish(OutcomeKind::kEnded);
  outcome.Report = report;
  outcome.Code = code;
  return outcome;
}

void Conversion::RemoveWritten() {
  if (!madeWritten_)
    return;
  if (viaUnproven_) {
    unproven_.Remove();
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
  // A dry run has no work directories: those named are another run's.
  if (!dry_)
    RemoveWorkDirs(workDirs_);
  hold_.Release();
}

Outcome Conversion::Try() {
  dry_ = true;
  if (StepResult refused = Check())
    return *refused;
  // What is at the unproven name is looked at as the run would find it, and left as it is.
  if (viaUnproven_) {
    if (StepResult refused = RefuseUnproven(unproven_.Inspect(
            unprovenHost_, std::string(HostBaseName(writtenHost_)), hold_.Device(), hold_.Inode())))
      return *refused;
  }
  // What the old archive's own list of members shows the new type could not hold; what its
  // extract run would give is not known without running it.
  if (inventoryRead_) {
    if (run_.Verify && inventory_.Status != InventoryStatus::kComplete)
      return PassOver(inventory_.Problem);
    const std::string cannot = WhyCannotHold(run_.TargetType, TraitsOf(inventory_));
    if (!cannot.empty())
      return PassOver(cannot);
  }
  Report("duv2: " + ShownPath(oldPath_) + " would be converted to " + ShownPath(newPath_));
  return Finish(OutcomeKind::kConverted);
}

StepResult Conversion::StopIfInterrupted() {
  if (PendingInterrupt() == 0)
    return std::nullopt;
  Abandon();
  return Finish(OutcomeKind::kInterrupted);
}

void Conversion::RunArchiver(const ShortString& templateText, const ShortString& dir,
                             const ShortString& name, const ShortString& ext) {
  lastRun_ = RunTemplate(templateText, dir, name, ext);
}

std::string Conversion::UnprovenName() const {
  return "." + candidate_.Str() + kUnprovenMark;
}

// The unproven directory, made by this run for the candidate it holds before any archiver runs:
// a leftover of a run that was killed may be removed only once the old archive is held, and what
// is not this program's at that name passes the candidate over before any work is spent on it.
StepResult Conversion::MakeUnproven() {
  if (!viaUnproven_)
    return std::nullopt;
  const std::string file(HostBaseName(writtenHost_));
  if (StepResult refused =
          RefuseUnproven(unproven_.Make(unprovenHost_, file, hold_.Device(), hold_.Inode(),
                                        hold_.OthersMayRenameInItsDirectory())))
    return refused;
  madeWritten_ = true;
  const std::string& inner = unproven_.InnerName();
  if (!inner.empty()) {
    writtenDir_ = writtenDir_ + ShortString(inner) + "\\";
    writtenPath_ = writtenDir_ + newName_ + newExt_;
    writtenHost_ = unprovenHost_ + "/" + inner + "/" + file;
  }
  return std::nullopt;
}

// What was found at the unproven name: nothing when it is made (or, for a dry run, may be), else
// the candidate is passed over, and what is there stays as it is.
StepResult Conversion::RefuseUnproven(UnprovenMade made) {
  switch (made) {
    case UnprovenMade::kMade:
      break;
    case UnprovenMade::kForeign:
      return PassOver(UnprovenName() + " beside it is not this program's");
    case UnprovenMade::kHoldsOthers:
      return PassOver(UnprovenName() + " beside it holds " + EscapedPath(unproven_.Found()) +
                      ", which this program did not write there; nothing in it was deleted");
    case UnprovenMade::kFailed:
      return PassOver("the directory " + ShownPath(writtenDir_) +
                      " for the new archive cannot be created (error " +
                      std::to_string(unproven_.Error()) + ")");
  }
  return std::nullopt;
}

// Bytes of a ZIP outside its members, which neither the check nor the inventory sees, would be
// dropped by the new archive without a word: they pass the candidate over before any archiver
// runs, as does a rebuild of a file whose first entry must stay a stored mimetype (EPUB,
// OpenDocument), which a packer need not keep first. The comment is carried (CarryZipComment).
StepResult Conversion::RefuseBytesOutsideMembers() {
  zip_ = ReadZipLayout(hold_.Fd(), hold_.Size());
  if (!zip_.IsZip)
    return std::nullopt;
  const auto holds = [](std::uint64_t count, const char* where) {
    return "it holds " + std::to_string(count) + " bytes " + where +
           ", which the new archive would not keep";
  };
  if (zip_.BytesBefore != 0)
    return PassOver(holds(zip_.BytesBefore,
                          "before its first entry (such as a program that "
                          "unpacks it)"));
  if (zip_.BytesBetween != 0)
    return PassOver(holds(zip_.BytesBetween,
                          "between its entries and its central directory (such "
                          "as a signing block)"));
  if (zip_.BytesAfter != 0)
    return PassOver(holds(zip_.BytesAfter, "after its end"));
  if (rebuild_ && zip_.StoredMimetypeFirst) {
    return PassOver(
        "its first entry is a stored mimetype, as an EPUB or OpenDocument file's must "
        "be, and a rebuild would not keep it so");
  }
  return std::nullopt;
}

// The old ZIP's comment goes into the new archive when that is a ZIP with no comment, as zip -z
// would put it there; a target that holds none passes the candidate over.
StepResult Conversion::CarryZipComment() {
  if (zip_.Comment.empty())
    return std::nullopt;
  const ZipLayout written = ReadZipLayoutOf(writtenHost_);
  if (!written.IsZip) {
    return PassOver("its ZIP comment would be lost: " + UpperStr(run_.TargetType).Str() +
                    " holds none");
  }
  if (written.Comment == zip_.Comment)
    return std::nullopt;
  if (!written.Comment.empty())
    return PassOver("its ZIP comment would be lost: the add run wrote another one");
  const std::int32_t code = GiveZipComment(writtenHost_, zip_.Comment);
  if (code != 0) {
    return PassOver("its ZIP comment could not be carried to " + ShownPath(writtenPath_) +
                    " (error " + std::to_string(code) + ")");
  }
  return std::nullopt;
}

// Waits for the add run's turn, if it must take one. A turn that cannot be taken ends the job as a
// failed run does, so that the candidate is converted once more alone.
StepResult Conversion::TakeAddTurn() {
  if (run_.AddTurns < 0)
    return std::nullopt;
  const std::int32_t code = TakeTurn(run_.AddTurns);
  if (StepResult stop = StopIfInterrupted())
    return stop;
  if (code != 0)
    return End(EndReport::kRunResult, code);
  return std::nullopt;
}

std::string RunFailure(const char* what, const ArchiverRun& run) {
  if (run.Result == kFilenameTooLong)
    return std::string("its ") + what + " command would be longer than 255 characters";
  if (run.Result != 0)
    return std::string("its ") + what + " command could not be run (error " +
           std::to_string(run.Result) + ")";
  return std::string("its ") + what + " run ended with status " + std::to_string(run.Status);
}

// After an extract or add run: an interrupt ends the conversion, a command too long to run passes
// the candidate over, and a failed run is reported with Msg01 or Msg02 and ends the run, as it
// always has: the run one at a time stops there, and a batch converts the candidate once more
// alone to tell a failure of its own from one that a packer beside it caused. A batch of several
// names passes the candidate over instead, as after a failed check, and goes on. What the
// candidate made goes first, so that neither a half-written archive nor the unpacked files are
// left.
StepResult Conversion::EndIfRunFailed(const char* what) {
  if (StepResult stop = StopIfInterrupted())
    return stop;
  if (lastRun_.Result == kFilenameTooLong)
    return PassOver(RunFailure(what, lastRun_));
  // In a batch the report alone would not say which archive ended the run.
  if (lastRun_.Failed() && !run_.NamedAlone) {
    if (run_.GoesOn)
      return PassOver(RunFailure(what, lastRun_), OutcomeKind::kFailedCheck);
    Report("duv2: " + ShownPath(oldPath_) + " was not converted: " + RunFailure(what, lastRun_) +
           "; the run ends here");
  }
  if (lastRun_.Result != 0)
    return End(EndReport::kRunResult, lastRun_.Result);
  if (lastRun_.Status != 0)
    return End(EndReport::kExitStatus, lastRun_.Status);
  return std::nullopt;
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

// Archivers write under a private umask; the proven archive gets the old one's permissions, and the
// host's own time of the old archive as it was when it was taken. The packed time is set first: it
// keeps the checks it always had (a new archive that is not there ends the run), but its two-second
// steps and its years 1980 to 2107 are OS/2's. Returns 0 or the run-time error of the packed time.
std::int32_t CarryOver(const ShortString& newPath, const std::string& newHost,
                       PackedFileTime savedTime, const FileHold& held) {
  const std::int32_t code = SetFileTime(savedTime, newPath);
  if (code != 0)
    return code;
  if (!newHost.empty()) {
    SetHostModifiedTime(newHost, held.ModifiedSeconds(), held.ModifiedNanoseconds());
    // As the file was held: a mode changed since changes its change time, and Unchanged then
    // passes the candidate over.
    CopyHostPermissions(held.Mode(), newHost);
  }
  return 0;
}

StepResult Conversion::Check() {
  if (!rebuild_) {
    const std::string taken = EntryTakingNewName();
    if (!taken.empty()) {
      // Another run that converts the same archive has given its new archive the name: it holds
      // the old one until it has deleted it, or it has deleted it already.
      const HoldState held = hold_.Take(oldHost_);
      if (held == HoldState::kLocked || held == HoldState::kMissing)
        return LeaveToAnotherRun("another run of the program has converted it to " +
                                 ShownHostPath(HostChild(dirHost_, taken)));
      return PassOver(ShownHostPath(HostChild(dirHost_, taken)) + " exists");
    }
  }
  // The candidates are the names of a defined type, taken while the target type is defined.
  source_ = FindArchiverByType(sourceType_);
  target_ = FindArchiverByType(run_.TargetType);
  assert(source_ != nullptr && target_ != nullptr);
  // Every template the conversion runs must hold a command: the command processor does nothing
  // with an empty one and ends in success, so an empty test would pass the archive and an empty
  // add would leave no new archive for an old one that is then deleted.
  for (const std::string& missing :
       {MissingTemplate(*source_, TemplateKind::kTest),
        MissingTemplate(*source_, TemplateKind::kExtract),
        MissingTemplate(*target_, TemplateKind::kAdd),
        run_.Verify ? MissingTemplate(*target_, TemplateKind::kExtract) : std::string()}) {
    if (!missing.empty())
      return PassOver(missing);
  }

  // Everything that would stop the old archive from being converted and deleted is found before
  // any archiver runs: a FIFO would make the test run wait for ever, and a file that may not be
  // deleted would stay beside its new archive.
  const HoldState held = hold_.Take(oldHost_);
  if (held == HoldState::kLocked)
    return LeaveToAnotherRun(WhyNotHeld(held));
  if (held != HoldState::kHeld)
    return PassOver(WhyNotHeld(held));
  const std::string unremovable = hold_.WhyNotRemovable(oldHost_);
  if (!unremovable.empty()) {
    return PassOver(std::string("it could not be ") + (rebuild_ ? "replaced" : "deleted") +
                    " afterwards: " + unremovable);
  }
  // The old archive's time, read as the time stamp service reads it (opened for writing too), is
  // taken here, before any work is spent on it: one that cannot be read passes it over.
  const std::int32_t timeError = GetFileTime(savedTime_, oldPath_);
  if (timeError != 0)
    return PassOver("its time cannot be read (error " + std::to_string(timeError) + ")");
  if (StepResult refused = RefuseBytesOutsideMembers())
    return refused;
  return ReadInventory();
}

// For a dry run, and for a single-file target type, the old archive's own list of members is read
// here, while the archive is held and before any archiver runs: whether a single-file type could
// take it (XZ holds one file; a tar of 37 files cannot go into it) would otherwise be known only
// once it was tested and unpacked, and a batch would spend both runs on it. A list that cannot be
// read to its end is said once the test run has had its say on the archive. For any other target
// the list is read while the test runs (Unpack).
StepResult Conversion::ReadInventory() {
  const bool oneFile = TakesOneFile(run_.TargetType);
  if (!ArchiveTypeHasInventory(sourceType_.Str()) || !(dry_ || oneFile))
    return std::nullopt;
  inventory_ = ReadArchiveInventory(oldHost_);
  inventoryRead_ = true;
  if (!oneFile || inventory_.Status != InventoryStatus::kComplete)
    return std::nullopt;
  const std::string cannot = WhyCannotHold(run_.TargetType, TraitsOf(inventory_));
  if (!cannot.empty())
    return PassOver(cannot);
  return std::nullopt;
}

StepResult Conversion::Prepare() {
  if (StepResult refused = Check())
    return refused;

  // Made now or not, it is emptied once the test run, which runs in it, has ended.
  bool tempMade = false;
  const std::int32_t entered = EnterWorkDir(workDirs_.TempPath, tempMade);
  if (entered != 0) {
    // The work directories that cannot be entered stay as they are: what is in them is not this
    // run's.
    const Outcome ended{OutcomeKind::kEnded, EndReport::kRunResult,
                        RefuseWorkDir(workDirs_, workDirs_.Temp, entered), lines_};
    hold_.Release();
    return ended;
  }
  tempHost_ = workDirs_.TempHost;
  // Made private, the temporary directory now becomes as reachable as the old archive, no more:
  // a packer that stores the directory itself (tar's "./") then stores the mode the archive had.
  GiveDirectoryAccessOf(hold_.Mode(), tempHost_);
  return MakeUnproven();
}

StepResult Conversion::Unpack() {
  // The archive's own list of members, read by a reader of its own: what the tree unpacked from
  // it must hold. A tester that passes an archive it cannot parse, or an extract run that keeps
  // the first of two copies of a name, would otherwise leave a tree that looks sound by itself.
  // Unless ReadInventory has read it already, it is read while the test runs, and used only once
  // the test has passed.
  inventoried_ = run_.Verify && ArchiveTypeHasInventory(sourceType_.Str());
  BackgroundInventory reading(inventoried_ && !inventoryRead_ ? oldHost_ : std::string());
  RunArchiver(source_->TestCmd, run_.Dir, name_, ext_);
  if (StepResult stop = StopIfInterrupted())
    return stop;
  if (lastRun_.Failed())
    return PassOver(RunFailure("test", lastRun_) + ContentNote());
  if (inventoried_) {
    if (!inventoryRead_)
      inventory_ = reading.Take();
    if (inventory_.Status != InventoryStatus::kComplete)
      return PassOver(inventory_.Problem);
  }
  // The add run packs everything in the temporary directory, so only what this candidate's own
  // extract run produces may be there.
  if (!EmptyWorkDir(tempHost_))
    return PassOver("the temporary directory " + ShownPath(workDirs_.Temp) +
                    " holds files that cannot be deleted");

  // Unpacked with the user's own umask, as the user's own run of the extractor would: unzip -K
  // and tar -p give back every stored bit whatever the umask, and an entry whose archive keeps no
  // mode (DOS, ZOO, ARC) must not come out 0666 and go into the new archive so. What is packed is
  // reachable through the temporary directory, so nothing in it may be writable by all.
  {
    const ScopedFileCreation asStarted(FileCreation::kAsStarted);
    RunArchiver(source_->ExtractCmd, run_.Dir, name_, ext_);
  }
  if (StepResult failed = EndIfRunFailed("extract"))
    return failed;
  if (inventoried_) {
    std::size_t total = 0;
    const std::vector<std::string> differences =
        CompareInventoryWithTree(inventory_, tempHost_, kDifferencesNamed, total, &tempListing_);
    if (!differences.empty())
      return PassOver(
          Differences("its extract run does not give all it holds", differences, total));
  }
  return std::nullopt;
}

StepResult Conversion::Pack() {
  // A single-file type's add run would only fail on a tree of several files, and end the run;
  // zip would give a time before 1980 a later one, which no check sees.
  const std::string cannot = WhyCannotTake(run_.TargetType, tempHost_);
  if (!cannot.empty())
    return PassOver(cannot);
  if (!viaUnproven_)
    madeWritten_ = !rebuild_;
  if (StepResult refused = TakeAddTurn())
    return refused;
  {
    // The add run's words are looked up before it starts, when the directory it writes in holds
    // only what was made there; nothing is looked up while it runs.
    std::optional<ScopedKnownNames> made;
    if (viaUnproven_)
      made.emplace(HostParent(writtenHost_), unproven_.MadeNames());
    RunArchiver(target_->AddCmd, writtenDir_, newName_, newExt_);
  }
  if (run_.AddTurns >= 0)
    GiveTurn(run_.AddTurns);
  if (StepResult failed = EndIfRunFailed("add"))
    return failed;

  if (viaUnproven_) {
    const WrittenNote noted = unproven_.NoteWritten();
    if (noted == WrittenNote::kMissing)
      return PassOver("the add run wrote no " + ShownPath(writtenPath_));
    if (noted != WrittenNote::kNoted)
      return PassOver(ShownPath(writtenPath_) + " is not the file the add run wrote in " +
                      UnprovenName());
  }
  if (StepResult lost = CarryZipComment())
    return lost;
  // Before the check, as right after the add run it always came: an extractor of a format that
  // keeps no time of its one file (bz2, xz, zstd, lz4) gives it the archive's.
  const std::int32_t carried = CarryOver(writtenPath_, writtenHost_, savedTime_, hold_);
  if (carried != 0)
    return End(EndReport::kRuntimeError, carried);
  // The new archive is complete, its time and permissions too: it goes to the disk while it is
  // checked, and is given its name only once the flush is done (PutInPlace).
  if (viaUnproven_)
    unproven_.BeginSyncWritten();
  return std::nullopt;
}

// The new archive, unpacked once more with the target type's own extract command, must give back
// exactly the tree that the old archive's extract run produced.
StepResult Conversion::Verify() {
  if (!run_.Verify)
    return std::nullopt;
  const ShortString& check = workDirs_.Check;
  bool made = false;
  const std::int32_t entered = EnterWorkDir(workDirs_.CheckPath, made);
  if (entered != 0) {
    Abandon();
    const Outcome ended{OutcomeKind::kEnded, EndReport::kRunResult,
                        RefuseWorkDir(workDirs_, check, entered), lines_};
    return ended;
  }
  // Made just now, with no archiver run since, it holds nothing.
  if (!made && !EmptyWorkDir(workDirs_.CheckHost)) {
    return PassOver(
        "the check directory " + ShownPath(check) + " holds files that cannot be deleted",
        OutcomeKind::kFailedCheck);
  }
  // With no umask, so that the check tree holds exactly the modes the new archive stores (7z and
  // unar mask what they restore): a bit the new archive dropped shows. The check tree is never
  // packed, and its directory is private.
  {
    const ScopedFileCreation unmasked(FileCreation::kUnmasked);
    RunArchiver(target_->ExtractCmd, writtenDir_, newName_, newExt_);
  }
  if (StepResult stop = StopIfInterrupted())
    return stop;
  if (lastRun_.Failed()) {
    const std::string others = WhatOthersCanHold(run_.TargetType, tempHost_);
    return PassOver(RunFailure("check extract", lastRun_) + " on " + ShownPath(writtenPath_) +
                        (others.empty() ? "" : "; " + others),
                    OutcomeKind::kFailedCheck);
  }
  std::size_t total = 0;
  // Only the add run was started since the comparison with the inventory listed the temporary
  // tree, and it packed what that walk found; without an inventory, the check lists it.
  const std::vector<std::string> differences =
      CompareHostTrees(tempHost_, workDirs_.CheckHost, StartFileCreationMask(), kDifferencesNamed,
                       total, &tempListing_, &checkListing_);
  if (StepResult stop = StopIfInterrupted())
    return stop;
  if (differences.empty()) {
    if (viaUnproven_ && !unproven_.StillWritten())
      return PassOver(ShownPath(writtenPath_) + " was replaced while it was checked",
                      OutcomeKind::kFailedCheck);
    return std::nullopt;
  }
  const std::string others = WhatOthersCanHold(run_.TargetType, tempHost_);
  return PassOver(
      Differences(ShownPath(newPath_) + " would not hold the same", differences, total) +
          (others.empty() ? "" : "; " + others),
      OutcomeKind::kFailedCheck);
}

// Data first, then its name, then the directory entry: after a power cut the new archive is there
// whole, or the old one is still there. The data's flush began once the new archive was complete
// (Pack) and went on while it was checked; the directory's goes on while the work directories are
// cleared (Commit). The old archive must still be the file that was tested, and the new name free,
// or the candidate is passed over.
StepResult Conversion::PutInPlace() {
  std::int32_t code = viaUnproven_ ? unproven_.SyncWritten() : SyncHostFile(writtenHost_);
  if (code != 0) {
    return PassOver(ShownPath(writtenPath_) + " could not be flushed to the disk (error " +
                    std::to_string(code) + ")");
  }
  if (StepResult stop = StopIfInterrupted())
    return stop;
  if (!hold_.Unchanged(oldHost_))
    return PassOver("it changed while it was converted");
  if (viaUnproven_) {
    if (StepResult refused = MoveOutOfUnproven())
      return refused;
  }
  // Waited for in Commit, before the old archive is deleted.
  dirFlush_ = BackgroundCall([dir = dirHost_] { return SyncHostDirectory(dir); });
  return std::nullopt;
}

// The file noted after the add run, and checked, goes from the unproven directory to its name: for
// a rebuild over the old archive, else never replacing what another process put at the new name
// meanwhile.
StepResult Conversion::MoveOutOfUnproven() {
  const UnprovenMove moved = unproven_.MoveWritten(
      rebuild_ ? oldHost_ : (newHost_.empty() ? HostOf(newPath_) : newHost_), rebuild_);
  const std::string error = " (error " + std::to_string(unproven_.Error()) + ")";
  switch (moved) {
    case UnprovenMove::kMoved:
      break;
    case UnprovenMove::kNotNoted:
      return PassOver(ShownPath(writtenPath_) + " is not the file that was checked");
    case UnprovenMove::kRefused:
      if (!rebuild_ && unproven_.Error() == kAccessDenied && FileExists(newPath_))
        return PassOver(ShownPath(newPath_) + " exists");
      return PassOver(ShownPath(newPath_) + " could not be given its name" + error);
    case UnprovenMove::kTakenBack:
      return PassOver(ShownPath(newPath_) + " could not be given its name" + error + ": " +
                      ShownPath(writtenPath_) + " could not be removed after the link, so " +
                      ShownPath(newPath_) + " was removed again");
    case UnprovenMove::kAtBothNames:
      // Both names are the proven archive: neither may go, and the old archive stays too.
      madeWritten_ = false;
      unproven_.Keep();
      return PassOver(ShownPath(newPath_) + " is the proven archive, but " +
                      ShownPath(writtenPath_) + ", the same file, could not be removed" + error +
                      "; both are kept");
  }
  // From here on the new archive may be the only copy: an interrupt must not remove it.
  madeWritten_ = false;
  unproven_.Remove();
  return std::nullopt;
}

Outcome Conversion::Commit(WorkDirsAfter after) {
  // The work directories go while the directory reaches the disk with the new name in it.
  const WorkListings listed{&tempListing_, &checkListing_};
  if (after == WorkDirsAfter::kKeptEmpty)
    EmptyWorkDirs(workDirs_, listed);
  else
    RemoveWorkDirs(workDirs_, listed);
  const std::int32_t flushed = dirFlush_.Wait();
  if (flushed != 0) {
    return PassOver(ShownPath(newPath_) + " could not be flushed to the disk (error " +
                    std::to_string(flushed) + ")");
  }
  if (StepResult stop = StopIfInterrupted())
    return *std::move(stop);
  if (rebuild_)
    return Finish(OutcomeKind::kConverted);
  // The file tested and converted goes, and nothing else: a file that another process gave the
  // name meanwhile, or that has the same name in another case (Linux allows both), stays.
  // The deletion reaches the disk with the next flush of the directory, at the latest when the
  // run ends: until then a power cut can only bring the old archive back beside the new one, and
  // a flush of the directory for every deletion made a batch on every core an eighth slower.
  const std::int32_t code = EraseFileAt(oldHost_, hold_.Device(), hold_.Inode());
  if (code != 0) {
    Report("duv2: " + ShownPath(oldPath_) +
           ": converted, but the old archive could not be deleted (error " + std::to_string(code) +
           ")");
    return Finish(OutcomeKind::kNotDeleted);
  }
  return Finish(OutcomeKind::kConverted);
}

Outcome Conversion::Run(WorkDirsAfter after) {
  for (StepResult (Conversion::*step)() :
       {&Conversion::Prepare, &Conversion::Unpack, &Conversion::Pack, &Conversion::Verify,
        &Conversion::PutInPlace}) {
    if (StepResult ended = (this->*step)())
      return *std::move(ended);
  }
  return Commit(after);
}

}  // namespace

Outcome ConvertCandidate(const ShortString& candidate, const ConversionRun& run,
                         const WorkDirs& workDirs, WorkDirsAfter after) {
  return Conversion(candidate, run, workDirs).Run(after);
}

Outcome TryCandidate(const ShortString& candidate, const ConversionRun& run) {
  return Conversion(candidate, run, WorkDirs{}).Try();
}

RunEnd RunEndOf(const Outcome& outcome) {
  if (outcome.Kind == OutcomeKind::kInterrupted)
    return RunEnd::ForInterrupt();
  if (outcome.Kind != OutcomeKind::kEnded)
    return RunEnd::GoesOn();
  switch (outcome.Report) {
    case EndReport::kRunResult:
      return CheckRunResult(outcome.Code);
    case EndReport::kExitStatus:
      return CheckExitStatus(outcome.Code);
    case EndReport::kRuntimeError:
      break;
  }
  return RunEnd::WithRuntimeError(outcome.Code & 0xFF);
}

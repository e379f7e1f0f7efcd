#include "archive/work_dirs.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/run_command.h"
#include "archive/start_state.h"
#include "control/control_tables.h"
#include "host/host_lookup.h"
#include "host/host_path.h"
#include "host/host_tree.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/directory.h"
#include "os2/dos_path.h"
#include "os2/drive_table.h"
#include "os2/host_guard.h"
#include "os2/io_error.h"

namespace {

// The codes of the Msg01 reports for a temporary directory that must not be used.
constexpr std::int32_t kInvalidTempDir = kInvalidParameter;
constexpr std::int32_t kTempDirConflict = kCurrentDirectory;
constexpr std::string_view kCheckSuffix = ".CHK";

ShortString WithoutTrailingBackslash(ShortString dir) {
  while (!dir.Empty() && dir.At(dir.Length()) == '\\')
    DeleteStr(dir, dir.Length(), 1);
  return dir;
}

// dir is dirs.Temp or dirs.Check.
std::string DirText(const ShortString& dir, const WorkDirs& dirs) {
  const std::string what = dir == dirs.Temp ? "the temporary directory " : "the check directory ";
  return what + dir.Str() + " (key TMPDIR in " + ControlFileName.Str() + ")";
}

// " (error N)", with what to set when the code is that of a drive that is not there.
std::string ErrorText(const ShortString& dir, std::int32_t code) {
  std::string text = " (error " + std::to_string(code) + ")";
  if (code == kInvalidDrive && dir.Length() >= 2 && dir.At(2) == ':') {
    const std::string why = WhyDriveUnmapped(DriveOfLetter(dir.At(1)));
    if (!why.empty())
      text += ": " + why;
  }
  return text;
}

// The Msg01 report ends the program with status 1; the line before it says what to fix, which
// the console report alone cannot.
RunEnd Refuse(const std::string& why, std::int32_t code) {
  WriteStandardError("duv2: " + why);
  return CheckRunResult(code == 0 ? kInvalidTempDir : code);
}

// Everything in the temporary directory is deleted, so it must name one directory below a
// drive's root, the same one from every directory that the steps make current.
RunEnd CheckForm(const WorkDirs& dirs) {
  const ShortString& temp = dirs.Temp;
  const bool driveAbsolute = temp.Length() >= 3 && temp.At(2) == ':' && temp.At(3) == '\\';
  const ShortString expanded = WithoutTrailingBackslash(ExpandPath(temp));
  const bool driveRoot = expanded.Length() <= 2;
  // The check directory's name must fit beside it.
  const bool roomForCheckDir = expanded.Length() + kCheckSuffix.size() <= ShortString::kCapacity;
  // A name cut to fit is another directory, whose contents the clean-up would delete.
  if (TempDirMayBeCut || !roomForCheckDir) {
    return Refuse(
        DirText(temp, dirs) + " is too long: with \"" + std::string(kCheckSuffix) +
            "\" after it, it must fit in " + std::to_string(ShortString::kCapacity) +
            " characters, and a line of the control file holds no more; nothing was deleted or "
            "converted",
        kInvalidTempDir);
  }
  if (!driveAbsolute || driveRoot || HoldsWildcard(temp.View())) {
    return Refuse(DirText(temp, dirs) +
                      " must be a directory below a drive's root, such as C:\\DUV2SWP; nothing was "
                      "deleted or converted",
                  kInvalidTempDir);
  }
  return RunEnd::GoesOn();
}

// Maps the paths of every set in all at one moment (MapDrivePaths), with the canonical host paths
// of the two directories: the codes of each set's Temp and Check, in that order.
std::vector<std::int32_t> MapAll(std::span<WorkDirs> all) {
  std::vector<ShortString> paths;
  for (const WorkDirs& dirs : all) {
    paths.push_back(dirs.Temp);
    paths.push_back(dirs.Check);
  }
  std::vector<DrivePath> mapped;
  std::vector<std::int32_t> codes = MapDrivePaths(paths, mapped);
  DrivePath start;
  static_cast<void>(MapDrivePath(StartDir, start));
  for (std::size_t i = 0; i < all.size(); ++i) {
    WorkDirs& dirs = all[i];
    dirs.TempPath = std::move(mapped[2 * i]);
    dirs.CheckPath = std::move(mapped[2 * i + 1]);
    dirs.TempHost = codes[2 * i] == 0 ? CanonicalOfHost(dirs.TempPath.Host) : std::string();
    dirs.CheckHost = codes[2 * i + 1] == 0 ? CanonicalOfHost(dirs.CheckPath.Host) : std::string();
    dirs.Start = start;
    static_cast<void>(MapDrivePath(ShortString(dirs.Temp.View().substr(0, 3)), dirs.TempRoot));
  }
  return codes;
}

// The directories that clearing a work directory must not reach, with their canonical host paths
// (empty when one does not map).
struct Guarded {
  ShortString Dir;
  std::string Host;
};
std::vector<Guarded> GuardedDirs(const ShortString& archiveDir) {
  std::vector<Guarded> guarded;
  for (const ShortString& kept : {StartDir, archiveDir, ExeDir()}) {
    std::string host;
    if (CanonicalHostPath(kept, host) != 0)
      host.clear();
    guarded.push_back({kept, host});
  }
  return guarded;
}

// Clearing a directory that is, or holds, the start directory, the archives' directory or the
// program's own directory would delete the archives or the program before anything runs. Links
// are resolved on the host, so no spelling and no link hides the overlap. code and host are what
// MapAll gave for dir.
RunEnd CheckOverlap(const ShortString& dir, const WorkDirs& dirs, std::int32_t code,
                    const std::string& host, const std::vector<Guarded>& guarded) {
  if (code != 0) {
    return Refuse(DirText(dir, dirs) + " cannot be created or entered" + ErrorText(dir, code) +
                      "; nothing was converted",
                  code);
  }
  for (const Guarded& kept : guarded) {
    if (!kept.Host.empty() && HostPathWithin(kept.Host, host)) {
      return Refuse(DirText(dir, dirs) + " is or holds the directory " + kept.Dir.Str() +
                        ", which clearing it would delete; nothing was deleted or converted",
                    kTempDirConflict);
    }
  }
  return RunEnd::GoesOn();
}

// A directory in a directory that others may write to can be made by another user before this
// run makes it, or be a link that user planted: clearing it would then delete where that user
// points, and the archivers would unpack where that user can change the files. Checked before the
// first clean-up and again each time the directory has been entered. path is dir as mapped.
RunEnd CheckDirOwner(const ShortString& dir, const DrivePath& path, const WorkDirs& dirs) {
  const std::int32_t code = CheckHostOwner(path.Host);
  if (code == kAccessDenied)
    return Refuse(DirText(dir, dirs) + " belongs to another user; nothing was deleted or converted",
                  code);
  if (code != 0) {
    return Refuse(DirText(dir, dirs) + " cannot be created or entered (error " +
                      std::to_string(code) + "); nothing was converted",
                  code);
  }
  return RunEnd::GoesOn();
}

// The lock file lies beside TempDir, so its parent must exist before anything is locked; on a
// fresh account a TMPDIR in the home directory may have none yet.
// made is the parent made last, which the next set of the same parent need not make again.
RunEnd MakeParents(const WorkDirs& dirs, std::string& made) {
  const ShortString& temp = dirs.Temp;
  const std::string& host = dirs.TempHost;
  const std::size_t slash = host.rfind('/');
  std::string parent = slash == 0 ? "/" : host.substr(0, slash);
  if (parent == made)
    return RunEnd::GoesOn();
  const std::int32_t code = MakePrivateHostDirectories(parent);
  made = std::move(parent);
  if (code != 0) {
    return Refuse(DirText(temp, dirs) + " cannot be created (error " + std::to_string(code) +
                      "); nothing was converted",
                  code);
  }
  return RunEnd::GoesOn();
}

// Held until the program ends: a second run's clean-up would delete this run's extracted files,
// and this run would then pack the wrong files and delete its original. The check directory has
// its own lock too, so that a run whose TempDir is this run's check directory waits as well.
// With kTakeAnother, Held when another run holds the lock: nothing was locked or made. host is
// dir's canonical host path.
Preparation Lock(const ShortString& dir, const std::string& host, const WorkDirs& dirs,
                 WhenHeld whenHeld) {
  std::int32_t code = LockCanonicalDir(host, LockWait::kNo);
  if (code == kSharingViolation && whenHeld == WhenHeld::kTakeAnother)
    return {RunEnd::GoesOn(), true};
  if (code == kSharingViolation) {
    WriteStandardError("duv2: waiting for another run that uses " + DirText(dir, dirs));
    code = LockCanonicalDir(host, LockWait::kYes);
  }
  if (code != 0) {
    return {Refuse(DirText(dir, dirs) + " cannot be created or locked (error " +
                       std::to_string(code) + "); nothing was converted",
                   code)};
  }
  return {};
}

// A lock file beside the directory says that a run made it; a directory with entries and without
// one is some folder of the user's that TMPDIR names by mistake, and clearing it would delete it.
// path and host are dir as mapped and its canonical host path.
RunEnd CheckUsedBefore(const ShortString& dir, const DrivePath& path, const std::string& host,
                       const WorkDirs& dirs, bool locked) {
  // A file of that name is no folder to lose; entering it fails later, with its own report.
  if (!locked && !HostFileExists(path.Host) && HostTreeHoldsEntries(host)) {
    return Refuse(
        DirText(dir, dirs) +
            " holds files, but no run ever used it (it has no lock file beside it); nothing "
            "was deleted or converted",
        kAccessDenied);
  }
  return RunEnd::GoesOn();
}

void ClearWorkDir(const std::string& host, const TreeListing* listing = nullptr) {
  if (!host.empty())
    static_cast<void>(ClearHostTree(host, ClearTop::kKept, listing));
}

void RemoveWorkDir(const DrivePath& dir, const std::string& host, const TreeListing* listing) {
  // Listed with one read, or not read at all where a listing names what it holds: its removal
  // shows whether that was all, and only then is it listed to its end.
  TreeClearing cleared;
  if (!host.empty())
    cleared = ClearHostTree(host, ClearTop::kRemovedNext, listing);
  // Removed by its own name: when it is a link, the link stays and its target is only emptied.
  if (cleared.Top)
    RemoveDir(dir, *cleared.Top);
  else
    RemoveDir(dir);
  if (TakeIoError() != 0 && !cleared.Complete) {
    ClearWorkDir(host);
    RemoveDir(dir);
    TakeIoError();
  }
}

}  // namespace

WorkDirs WorkDirsOf(const ShortString& temp) {
  WorkDirs dirs;
  dirs.Temp = temp;
  dirs.Check = WithoutTrailingBackslash(temp) + ShortString(kCheckSuffix);
  return dirs;
}

void MapWorkDirs(WorkDirs& dirs) {
  // The guards ran first: every path given here maps.
  static_cast<void>(MapAll(std::span<WorkDirs>(&dirs, 1)));
}

ShortString TempDirStem() {
  return WithoutTrailingBackslash(TempDir);
}

ShortString JobDir(int slot) {
  if (slot <= 1)
    return TempDir;
  return TempDirStem() + "." + ShortString(std::to_string(slot));
}

namespace {

// Every guard on each set of all, then their locks, then their removal, as PrepareWorkDirs says;
// whenHeld is kTakeAnother only for one set. Each directory is looked up once before the locks are
// taken and once after (another run may have changed it while this one waited), the directories
// of all sets at one moment, so that a parent that they share is read once; every guard uses the
// paths those lookups gave.
Preparation PrepareAll(const ShortString& archiveDir, std::span<WorkDirs> all, WhenHeld whenHeld) {
  for (const WorkDirs& dirs : all) {
    if (RunEnd end = CheckForm(dirs))
      return {end};
  }
  const std::vector<Guarded> guarded = GuardedDirs(archiveDir);
  const std::vector<std::int32_t> codes = MapAll(all);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const WorkDirs& dirs = all[i];
    if (RunEnd end = CheckOverlap(dirs.Temp, dirs, codes[2 * i], dirs.TempHost, guarded))
      return {end};
    if (RunEnd end = CheckOverlap(dirs.Check, dirs, codes[2 * i + 1], dirs.CheckHost, guarded))
      return {end};
  }
  std::string madeParent;
  for (const WorkDirs& dirs : all) {
    if (RunEnd end = MakeParents(dirs, madeParent))
      return {end};
  }
  std::vector<std::pair<bool, bool>> used;
  for (const WorkDirs& dirs : all)
    used.emplace_back(HasLockFile(dirs.TempHost), HasLockFile(dirs.CheckHost));
  // Every refusal comes before the first lock file is made, and again once all are held (another
  // run may have changed the directories while this one waited): a lock file is the sign that a
  // run used the directory, so a run that is refused must not leave one, or the next run would
  // take the refused folder for a temporary directory and clear it.
  const auto refuseUnusable = [&all, &used]() -> RunEnd {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const WorkDirs& dirs = all[i];
      if (RunEnd end = CheckDirOwner(dirs.Temp, dirs.TempPath, dirs))
        return end;
      if (RunEnd end = CheckDirOwner(dirs.Check, dirs.CheckPath, dirs))
        return end;
      if (RunEnd end =
              CheckUsedBefore(dirs.Temp, dirs.TempPath, dirs.TempHost, dirs, used[i].first))
        return end;
      if (RunEnd end =
              CheckUsedBefore(dirs.Check, dirs.CheckPath, dirs.CheckHost, dirs, used[i].second))
        return end;
    }
    return RunEnd::GoesOn();
  };
  if (RunEnd end = refuseUnusable())
    return {end};
  for (const WorkDirs& dirs : all) {
    if (Preparation locked = Lock(dirs.Temp, dirs.TempHost, dirs, whenHeld);
        locked.End || locked.Held)
      return locked;
    // A run whose temporary directory is this one's check directory is waited for.
    if (Preparation locked = Lock(dirs.Check, dirs.CheckHost, dirs, WhenHeld::kWait); locked.End)
      return locked;
  }
  static_cast<void>(MapAll(all));
  if (RunEnd end = refuseUnusable())
    return {end};
  // Removed, and mapped once more, when one was there: a directory removed now is made again with
  // the name as TMPDIR spells it.
  bool removed = false;
  for (const WorkDirs& dirs : all) {
    if (dirs.TempPath.Found || dirs.CheckPath.Found) {
      RemoveWorkDirs(dirs);
      removed = true;
    }
  }
  if (removed)
    static_cast<void>(MapAll(all));
  return {};
}

}  // namespace

Preparation PrepareWorkDirs(const ShortString& archiveDir, WorkDirs& dirs, WhenHeld whenHeld) {
  return PrepareAll(archiveDir, std::span<WorkDirs>(&dirs, 1), whenHeld);
}

RunEnd PrepareEachWorkDirs(const ShortString& archiveDir, std::span<WorkDirs> all) {
  return PrepareAll(archiveDir, all, WhenHeld::kWait).End;
}

std::int32_t EnterWorkDir(const DrivePath& dir, bool& made) {
  // An existing directory, left by a removal that failed, is no error here.
  MakeDir(dir);
  const std::int32_t makeCode = TakeIoError();
  made = makeCode == 0;
  const std::int32_t code = EnterDirectory(dir);
  // When nothing is there at all, MakeDir's code (5: no permission to create it) says why, not the
  // 3 of entering what does not exist; a file in the way keeps the 3.
  if (code == kPathNotFound && makeCode != 0 && !FileExists(dir.Path))
    return makeCode;
  return code != 0 ? code : CheckHostOwner(dir.Host);
}

std::int32_t RefuseWorkDir(const WorkDirs& dirs, const ShortString& dir, std::int32_t code) {
  if (code == kAccessDenied) {
    WriteStandardError("duv2: " + DirText(dir, dirs) +
                       " belongs to another user; the archive was left as it was");
  } else {
    WriteStandardError("duv2: " + DirText(dir, dirs) + " cannot be created or entered" +
                       ErrorText(dir, code) + "; the archive was left as it was");
  }
  return code == 0 ? kInvalidTempDir : code;
}

bool EmptyWorkDir(const std::string& host) {
  // Listed first: an empty directory, as a run leaves it, needs no walk to be cleared.
  return !host.empty() &&
         (!HostTreeHoldsEntries(host) || (ClearHostTree(host) == 0 && !HostTreeHoldsEntries(host)));
}

void RemoveWorkDirs(const WorkDirs& dirs, const WorkListings& listed) {
  // Every drive keeps its current directory, and one that is current on any drive cannot be
  // removed: on a drive other than the start directory's, the last work directory entered (the
  // check directory, or without verification the temporary directory) would stay behind.
  static_cast<void>(EnterDirectory(dirs.TempRoot));
  static_cast<void>(EnterDirectory(dirs.Start));
  RemoveWorkDir(dirs.TempPath, dirs.TempHost, listed.Temp);
  RemoveWorkDir(dirs.CheckPath, dirs.CheckHost, listed.Check);
}

void EmptyWorkDirs(const WorkDirs& dirs, const WorkListings& listed) {
  static_cast<void>(EnterDirectory(dirs.Start));
  ClearWorkDir(dirs.TempHost, listed.Temp);
  ClearWorkDir(dirs.CheckHost, listed.Check);
}

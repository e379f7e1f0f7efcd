// The two directories a conversion works in: the temporary directory (TempDir, or a job slot's),
// where the old archive is unpacked and the new one packed from, and its check directory, where the
// new archive is unpacked once more to be compared. Both belong to one run alone, and everything in
// them is deleted.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/tree_listing.h"
#include "os2/path_mapping.h"
#include "os2/run_end.h"
#include "support/short_string.h"

// The two directories of one run or one job slot, made once for it and handed to everything that
// works in them: Temp, as TMPDIR or JobDir spells it, and Check, Temp with ".CHK" appended (after
// any trailing backslash is dropped): C:\DUV2SWP and C:\DUV2SWP.CHK.
// Their paths are mapped once, when the directories are prepared (PrepareWorkDirs) or, for those
// that another call prepared, by MapWorkDirs: TempPath and CheckPath, how each is made and
// entered; TempHost and CheckHost, its host path with every link resolved, where its tree is
// cleared and compared; Start and TempRoot, the start directory and the root of Temp's drive,
// which are made current before the two are removed.
struct WorkDirs {
  ShortString Temp;
  ShortString Check;
  DrivePath TempPath;
  DrivePath CheckPath;
  std::string TempHost;
  std::string CheckHost;
  DrivePath Start;
  DrivePath TempRoot;
};
// The two directories of temp, not mapped yet.
WorkDirs WorkDirsOf(const ShortString& temp);
// Maps the paths of dirs as they are now; for directories that PrepareWorkDirs prepared in
// another WorkDirs.
void MapWorkDirs(WorkDirs& dirs);
// TempDir without trailing backslashes: how the names beside it begin (C:\DUV2SWP).
ShortString TempDirStem();
// The temporary directory of job slot slot of a batch: TempDir for slot 1, else TempDir (without
// a trailing backslash) with a dot and the slot's number appended: C:\DUV2SWP.2.
ShortString JobDir(int slot);

// Every guard on dirs, then their locks, then their removal, for a run on the archives in
// archiveDir. The run ends (End: Msg01 and the code, after one line on the standard error naming
// the directory; nothing deleted) when dirs.Temp is no directory below a drive's root, is or holds
// the start, the archive or the program directory, belongs to another user, holds entries although
// no run ever used it (no lock file), or cannot be created or locked. Missing parents of dirs.Temp
// are created, readable by their owner only. Waits, saying so, while another run holds a lock,
// unless whenHeld says otherwise.
// With kTakeAnother, a lock of dirs.Temp that another run holds is not waited for: Held, with
// nothing locked, made or deleted, so that the caller takes other directories. Once they are
// removed, maps the paths of dirs (MapWorkDirs).
enum class WhenHeld { kWait, kTakeAnother };
struct [[nodiscard]] Preparation {
  RunEnd End;
  bool Held = false;
};
Preparation PrepareWorkDirs(const ShortString& archiveDir, WorkDirs& dirs, WhenHeld whenHeld);
// PrepareWorkDirs for several sets at once, waiting for every lock that another run holds: every
// guard on all of them, then all their locks, then their removal, so that a refusal of any set
// comes before the first lock file of all is made.
RunEnd PrepareEachWorkDirs(const ShortString& archiveDir, std::span<WorkDirs> all);

// Creates dir (the TempPath or CheckPath of dirs) when missing, makes it current and checks that
// it is this user's: 0, or the OS/2 code of what failed (5 for another user's directory). made
// tells whether this call created dir, so that it holds nothing yet.
[[nodiscard]] std::int32_t EnterWorkDir(const DrivePath& dir, bool& made);
// For dir, one of dirs, that EnterWorkDir could not enter (code): writes the line that says why on
// the standard error and returns the code of the Msg01 report with which the run ends, as
// PrepareWorkDirs ends it.
[[nodiscard]] std::int32_t RefuseWorkDir(const WorkDirs& dirs, const ShortString& dir,
                                         std::int32_t code);
// Deletes everything in the work directory whose canonical host path (TempHost or CheckHost) is
// host; false when something stays, which nothing then may pack, or when host is empty.
[[nodiscard]] bool EmptyWorkDir(const std::string& host);

// The trees of the two directories as the proof of a conversion listed them (none where it did
// not): their names are removed without the directories being read again, and a directory is read
// only where it holds more than was listed or an entry is not as listed.
struct WorkListings {
  const TreeListing* Temp = nullptr;
  const TreeListing* Check = nullptr;
};
// Makes StartDir current, with dirs.Temp's drive at its root, and removes both directories with
// everything in them, whatever the names and without following links; a link named dirs.Temp
// stays, emptied. Reports nothing.
void RemoveWorkDirs(const WorkDirs& dirs, const WorkListings& listed = {});
// Makes StartDir current and deletes everything in both directories as RemoveWorkDirs does, but
// leaves the two directories. Reports nothing.
void EmptyWorkDirs(const WorkDirs& dirs, const WorkListings& listed = {});

#include "batch/rearchive.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/archiver_lookup.h"
#include "archive/conversion.h"
#include "archive/housekeeping.h"
#include "archive/run_command.h"
#include "archive/start_state.h"
#include "archive/work_dirs.h"
#include "batch/batch.h"
#include "batch/shard.h"
#include "control/control_tables.h"
#include "host/file_creation.h"
#include "host/host_lookup.h"
#include "host/host_path.h"
#include "host/host_tree.h"
#include "host/interrupt.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/directory.h"
#include "os2/directory_search.h"
#include "os2/dos_error.h"
#include "os2/dos_path.h"
#include "os2/file_ref.h"
#include "os2/io_error.h"
#include "os2/os2_name.h"
#include "os2/path_mapping.h"
#include "os2/text_file.h"

namespace {

// The archives one call converts, by directory: each directory's names (without directory) in
// the search's order, the directories in the order the masks first name them. A name that several
// masks select is there once. It grows as far as the heap allows.
struct CandidateDir {
  ShortString Dir;
  std::vector<ShortString> Names;
  std::unordered_set<std::string> Taken;
};
using CandidateList = std::vector<CandidateDir>;

// One mask as the command line gave it, expanded once, before anything changes directory.
struct Selection {
  ShortString Word;  // as typed
  ShortString Expanded;
  ShortString Dir;  // with its trailing backslash
  ShortString Name;
  bool Wildcard = false;
};

// Normal and read-only files, with or without the archive bit; never hidden or system files.
constexpr std::uint8_t kCandidateAttrs = kAttrReadOnly | kAttrArchive;
constexpr int kPassedOverExitStatus = 1;
// How many work directories beside TMPDIR a run tries before it waits for TMPDIR's.
constexpr int kOtherWorkDirs = 64;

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

CandidateDir& CandidatesIn(CandidateList& list, const ShortString& dir) {
  for (CandidateDir& group : list) {
    if (group.Dir == dir)
      return group;
  }
  list.push_back(CandidateDir{dir, {}, {}});
  return list.back();
}

// kNamed: every candidate is collected, and what is passed over is named on the standard error.
// kFirstOnly: the collection stops at the first candidate, and nothing is said or counted.
enum class Skips { kFirstOnly, kNamed };

// After the path of a file whose name OS/2 cannot hold: no path of the program names it, and no
// command could pass it to an archiver.
constexpr char kUnholdableName[] =
    " was not converted: its name holds a character that no command to an archiver can carry (\\ / "
    ": * ? \" < > | or a control character)";

// The files of a defined type that selection's mask would select but whose names OS/2 cannot hold:
// the search never finds them, and a batch must not leave them without a word. Each is named with
// kNamed; returns how many.
std::size_t PassOverUnholdableNames(const Selection& selection, const Shard& shard, Skips skips) {
  std::string dirHost;
  if (HostPathOf(selection.Dir, dirHost) != 0)
    return 0;
  std::size_t count = 0;
  for (const std::string& name : HostDirectoryNames(dirHost)) {
    // A leading dot hides a name from every search, as it hides the unproven directories.
    if (IsOs2Name(name) || name.front() == '.' || name.size() > ShortString::kCapacity ||
        !InShard(shard, name) || !MaskMatches(selection.Name, ShortString(name)) ||
        FindArchiver(ShortString(name)) == nullptr || !IsHostRegularFile(dirHost + "/" + name))
      continue;
    ++count;
    if (skips == Skips::kNamed)
      WriteStandardError("duv2: " + ShownHostPath(HostChild(dirHost, name)) + kUnholdableName);
  }
  return count;
}

// Adds the archives selection selects, of those shard takes, to list: the files whose
// names have a defined type, and, for a name given by itself, one none of whose suffixes is
// defined but whose bytes are in a defined type (said on the standard error with kNamed). A mask
// takes its candidates by name alone: the user pointed at no file of it, and a document that is a
// ZIP inside (report.docx, book.epub) must not be rewritten for its content. Returns how many files
// it selected and shard takes that are no candidates because their type is not defined, each named
// on the standard error with kNamed. Those count in a batch where the user meant them as archives:
// named one by one, or selected by a mask whose own type is defined. Nothing is a candidate when
// the target type is not defined itself (a shorter type after one of its dots does not stand in for
// it).
std::size_t CollectCandidates(CandidateList& list, const Selection& selection,
                              const ShortString& targetType, bool batch, const Shard& shard,
                              Skips skips) {
  if (!DefinesType(targetType))
    return 0;
  CandidateDir& group = CandidatesIn(list, selection.Dir);
  const bool countSkips = batch && (!selection.Wildcard || FindArchiver(selection.Name) != nullptr);
  std::size_t skipped = 0;
  ScopedSearch search;
  search.FindFirst(selection.Expanded, kCandidateAttrs);
  while (DosError == 0) {
    const SearchRecord& entry = search.Entry();
    // Another shard's file is that run's to convert, or to name and count as passed over: here it
    // is not seen at all, not even read for its content, so that the shards' summaries add up to
    // the run one at a time.
    if (!InShard(shard, entry.Name.View())) {
      search.FindNext();
      continue;
    }
    const bool byName = FindArchiver(entry.Name) != nullptr;
    const ShortString content =
        byName || selection.Wildcard ? ShortString() : ContentType(selection.Dir + entry.Name);
    if (byName || !content.Empty()) {
      if (!byName && skips == Skips::kNamed) {
        WriteStandardError("duv2: " + entry.Name.Str() + ": taken as " + content.Str() +
                           " by its content");
      }
      // The one archive named alone is taken by its bytes over a name of another type, as its
      // conversion takes it (ConversionRun::NamedAlone).
      if (byName && !batch && skips == Skips::kNamed) {
        const ShortString nameType = ArchiveType(entry.Name);
        const ShortString over = ContentTypeOverName(selection.Dir + entry.Name, nameType);
        if (!over.Empty())
          WriteStandardError(TakenByContentLine(entry.Name, over, nameType));
      }
      if (group.Taken.insert(entry.Name.Str()).second)
        group.Names.push_back(entry.Name);
      if (skips == Skips::kFirstOnly)
        return 0;
    } else if (countSkips) {
      ++skipped;
      if (skips == Skips::kNamed) {
        WriteStandardError("duv2: " + ShownPath(selection.Dir + entry.Name) +
                           " was not converted: its type " + ArchiveType(entry.Name).Str() +
                           " is not defined in " + ControlFileName.Str());
      }
    }
    search.FindNext();
  }
  if (selection.Wildcard && skips == Skips::kNamed)
    skipped += PassOverUnholdableNames(selection, shard, skips);
  return skipped;
}

std::size_t CandidateCount(const CandidateList& list) {
  std::size_t count = 0;
  for (const CandidateDir& group : list)
    count += group.Names.size();
  return count;
}

std::size_t CollectAll(CandidateList& list, const std::vector<Selection>& selections,
                       const ShortString& targetType, bool batch, const Shard& shard, Skips skips) {
  list.clear();
  std::size_t skipped = 0;
  for (const Selection& selection : selections) {
    skipped += CollectCandidates(list, selection, targetType, batch, shard, skips);
    if (skips == Skips::kFirstOnly && CandidateCount(list) != 0)
      break;
  }
  return skipped;
}

// Between two candidates of the run one at a time: at an interrupt the work directories go, and
// the run ends for it.
RunEnd EndIfInterrupted(const WorkDirs& workDirs) {
  if (PendingInterrupt() == 0)
    return RunEnd::GoesOn();
  RemoveWorkDirs(workDirs);
  return RunEnd::ForInterrupt();
}

// In a batch, a name that is a directory, or a file whose name OS/2 cannot hold (one with > or a
// line end in it, which no path of the program names and no command could pass to an archiver),
// is passed over with one line, counted, and taken out of the selections: the batch goes on with
// the other names. Returns how many.
std::size_t PassOverUnusableNames(std::vector<Selection>& selections) {
  std::size_t passed = 0;
  std::vector<Selection> usable;
  for (const Selection& selection : selections) {
    std::string reason;
    if (!selection.Wildcard && !FileExists(selection.Expanded)) {
      std::string host;
      std::string dirHost;
      if (HostPathOf(selection.Expanded, host) == 0 && IsHostDirectory(host)) {
        reason = ShownHostPath(host) + " was not converted: it is a directory, not an archive";
      } else if (HostPathOf(selection.Dir, dirHost) == 0) {
        for (const std::string& name : HostDirectoryNames(dirHost)) {
          if (!IsOs2Name(name) && SameIgnoringCase(name, selection.Name.View()) &&
              IsHostRegularFile(dirHost + "/" + name)) {
            reason = ShownHostPath(HostChild(dirHost, name)) + kUnholdableName;
            break;
          }
        }
      }
    }
    if (reason.empty()) {
      usable.push_back(selection);
      continue;
    }
    WriteStandardError("duv2: " + reason);
    ++passed;
  }
  selections = std::move(usable);
  return passed;
}

// Every name without wildcards must name a file before anything is done: the test run would
// only fail on it, after the work directories were prepared for nothing.
RunEnd EndIfNamesMissing(const std::vector<Selection>& selections) {
  bool missing = false;
  for (const Selection& selection : selections) {
    if (!selection.Wildcard && !FileExists(selection.Expanded)) {
      // Named as typed: a name that names nothing has no spelling on disk.
      const bool directory = DirectoryExists(selection.Expanded);
      WriteStandardError(
          "duv2: " + EscapedPath(selection.Word.View()) +
          (directory ? ": is a directory, not an archive" : ": there is no such file"));
      missing = true;
    }
  }
  return missing ? RunEnd::WithStatus(kPassedOverExitStatus) : RunEnd::GoesOn();
}

// A mask that selects no file at all says where it looked, so that a typing error in it or in its
// directory does not pass for an empty directory.
void NameEmptyMasks(const std::vector<Selection>& selections) {
  for (const Selection& selection : selections) {
    if (!selection.Wildcard)
      continue;
    ScopedSearch search;
    search.FindFirst(selection.Expanded, kAttrAnyFile);
    if (DosError == 0)
      continue;
    std::string dir;
    if (HostPathOf(selection.Dir, dir) != 0)
      dir = selection.Dir.Str();
    const ShortString mask =
        selections.size() == 1 && !ArchiveWord.Empty() ? ArchiveWord : selection.Name;
    WriteStandardError("duv2: no file in " + dir + " matches " + mask.Str());
  }
}

void WriteSummary(std::size_t converted, std::size_t passedOver, std::size_t notDeleted,
                  std::size_t left) {
  std::string summary = "duv2: " + std::to_string(converted) + " converted, " +
                        std::to_string(passedOver) + " passed over";
  if (left != 0)
    summary += ", " + std::to_string(left) + " left to another run";
  if (notDeleted != 0)
    summary += ", " + std::to_string(notDeleted) + " old archives could not be deleted";
  WriteStandardError(summary);
}

// A named archive that cannot be converted is a failure; a batch that selected nothing to convert
// has done all it was asked, unless it selected files it could not convert.
RunEnd EndWithNothingToConvert(bool batch, std::size_t skipped) {
  WriteText(Output, Msg04);
  WriteLineEnd(Output);
  CheckIo();
  if (batch && skipped != 0)
    WriteSummary(0, skipped, 0, 0);
  return RunEnd::WithStatus(batch && skipped == 0 ? 0 : kPassedOverExitStatus);
}

// Each mask expanded once, before anything changes directory.
std::vector<Selection> SelectionsOf(const std::vector<ShortString>& masks) {
  std::vector<Selection> selections;
  for (const ShortString& mask : masks) {
    Selection selection;
    const std::size_t n = selections.size();
    selection.Word = n < MaskWords.size() ? MaskWords[n] : mask;
    selection.Expanded = ExpandPath(mask);
    ShortString name;
    ShortString ext;
    SplitPath(selection.Expanded, selection.Dir, name, ext);
    selection.Name = name + ext;
    selection.Wildcard = HoldsWildcard(selection.Expanded.View());
    selections.push_back(selection);
  }
  return selections;
}

// The work directories of TMPDIR, or, while another run of the program holds them, those of the
// first of TMPDIR-2, TMPDIR-3, ... that no run holds (its job slots then beside it: TMPDIR-2.2):
// two runs of one user never wait for each other. Only when every one of them is held is TMPDIR
// waited for. TempDir becomes the one taken. The run ends when the ones taken may not be used.
RunEnd TakeWorkDirs(const std::vector<ShortString>& archiveDirs, WorkDirs& taken) {
  const ShortString stem = TempDirStem();
  const auto take = [&archiveDirs](WorkDirs& dirs, WhenHeld whenHeld) -> Preparation {
    for (const ShortString& dir : archiveDirs) {
      if (Preparation prepared = PrepareWorkDirs(dir, dirs, whenHeld);
          prepared.End || prepared.Held)
        return prepared;
    }
    return {};
  };
  for (int instance = 1; instance <= kOtherWorkDirs; ++instance) {
    const ShortString temp =
        instance == 1 ? TempDir : stem + ShortString("-" + std::to_string(instance));
    WorkDirs dirs = WorkDirsOf(temp);
    const Preparation prepared = take(dirs, WhenHeld::kTakeAnother);
    if (prepared.End)
      return prepared.End;
    if (!prepared.Held) {
      TempDir = temp;
      taken = dirs;
      return RunEnd::GoesOn();
    }
  }
  taken = WorkDirsOf(TempDir);
  return take(taken, WhenHeld::kWait).End;
}

}  // namespace

RunEnd Rearchive(const std::vector<ShortString>& masks, const ShortString& targetType,
                 ArchiverOutput output, const Shard& shard) {
  // Worked out before the clean-up, so that the guards see the directory the search will use:
  // the clean-up restores the current drive's directory, but leaves another drive that holds
  // TempDir at TempDir's parent, against which a mask such as D:*.ARJ would then be expanded.
  std::vector<Selection> selections = SelectionsOf(masks);
  const bool batch = selections.size() > 1 || selections.front().Wildcard;
  // The one archive a command names is what the user asked for, whichever shard its name falls
  // in; a script that splits a batch among machines passes masks or several names.
  const Shard taken = batch ? shard : Shard{};
  const bool severalNames = selections.size() > 1;
  const std::size_t unusable = batch ? PassOverUnusableNames(selections) : 0;
  if (RunEnd end = EndIfNamesMissing(selections))
    return end;
  // Nothing to convert is said before the temporary directory is looked at, which a run that has
  // nothing to do does not need.
  CandidateList candidates;
  CollectAll(candidates, selections, targetType, batch, taken, Skips::kFirstOnly);
  if (CandidateCount(candidates) == 0) {
    NameEmptyMasks(selections);
    return EndWithNothingToConvert(batch, unusable + CollectAll(candidates, selections, targetType,
                                                                batch, taken, Skips::kNamed));
  }

  std::vector<ShortString> dirs;
  for (const Selection& selection : selections) {
    if (std::find(dirs.begin(), dirs.end(), selection.Dir) == dirs.end())
      dirs.push_back(selection.Dir);
  }
  WorkDirs workDirs;
  if (RunEnd end = TakeWorkDirs(dirs, workDirs))
    return end;
  // From here on an interrupt waits for the step in progress, so that what it made is removed.
  const ScopedInterruptMode deferred(InterruptMode::kDeferred);
  const ScopedFileCreation creation(FileCreation::kPrivate);

  // Collected again: another run may have converted what this one waited for while it held the
  // temporary directory's lock.
  const std::size_t skipped =
      unusable + CollectAll(candidates, selections, targetType, batch, taken, Skips::kNamed);
  const std::size_t count = CandidateCount(candidates);
  if (count == 0)
    return EndWithNothingToConvert(batch, skipped);

  const bool verify = VerifyConversions();
  const int jobs = JobsWanted(count);
  std::size_t converted = 0;
  std::size_t passedOver = 0;
  std::size_t notDeleted = 0;
  std::size_t left = 0;
  // A batch that ends the program at a candidate says first what it has done.
  const BeforeEnding beforeEnding = [&](const BatchCounts& more) {
    WriteSummary(converted + more.Converted, passedOver + skipped + more.PassedOver,
                 notDeleted + more.NotDeleted, left + more.LeftToOthers);
  };
  for (const CandidateDir& group : candidates) {
    if (group.Names.empty())
      continue;
    ConversionRun run{group.Dir, targetType, verify, -1, !batch};
    run.GoesOn = severalNames;
    // Quiet, also one archive: the archivers' output goes to a log, shown only when it fails.
    if ((batch && jobs > 1) || output == ArchiverOutput::kLogged) {
      const int groupJobs = static_cast<int>(
          std::min<std::size_t>(static_cast<std::size_t>(jobs), group.Names.size()));
      BatchCounts counts;
      if (RunEnd end = ConvertBatch(
              group.Names, run, groupJobs,
              output == ArchiverOutput::kLogged ? FailedOutput::kShown : FailedOutput::kKept,
              beforeEnding, counts))
        return end;
      converted += counts.Converted;
      passedOver += counts.PassedOver;
      notDeleted += counts.NotDeleted;
      left += counts.LeftToOthers;
      continue;
    }
    for (const ShortString& name : group.Names) {
      if (RunEnd end = EndIfInterrupted(workDirs))
        return end;
      const Outcome outcome = ConvertCandidate(name, run, workDirs, WorkDirsAfter::kRemoved);
      if (batch && outcome.Kind == OutcomeKind::kEnded)
        beforeEnding(BatchCounts{0, 1, 0, 0});
      if (RunEnd end = RunEndOf(outcome))
        return end;
      if (outcome.Kind == OutcomeKind::kConverted) {
        ++converted;
        continue;
      }
      if (outcome.Kind == OutcomeKind::kNotDeleted) {
        ++converted;
        ++notDeleted;
        continue;
      }
      if (!batch)
        return RunEnd::WithStatus(kPassedOverExitStatus);
      if (outcome.Kind == OutcomeKind::kLeftToAnotherRun)
        ++left;
      else
        ++passedOver;
    }
  }
  for (const CandidateDir& group : candidates) {
    std::string dirHost;
    if (!group.Names.empty() && HostPathOf(group.Dir, dirHost) == 0)
      SyncHostDirectory(WithoutTrailingSlashes(std::move(dirHost)));
  }
  if (batch)
    WriteSummary(converted, passedOver + skipped, notDeleted, left);
  // A run that passed over an archive, or left one beside its new archive, has not done what it
  // was asked; saying so only on the console would report a failure as success to whatever
  // started it. An archive left to another run is being converted: a batch that converted or left
  // all it selected has done what it was asked.
  if (passedOver != 0 || notDeleted != 0 || skipped != 0)
    return RunEnd::WithStatus(kPassedOverExitStatus);
  return RunEnd::GoesOn();
}

RunEnd DryRearchive(const std::vector<ShortString>& masks, const ShortString& targetType,
                    const Shard& shard) {
  std::vector<Selection> selections = SelectionsOf(masks);
  const bool batch = selections.size() > 1 || selections.front().Wildcard;
  const Shard taken = batch ? shard : Shard{};
  const std::size_t unusable = batch ? PassOverUnusableNames(selections) : 0;
  if (RunEnd end = EndIfNamesMissing(selections))
    return end;
  CandidateList candidates;
  const std::size_t skipped =
      unusable + CollectAll(candidates, selections, targetType, batch, taken, Skips::kNamed);
  if (CandidateCount(candidates) == 0) {
    NameEmptyMasks(selections);
    return EndWithNothingToConvert(batch, skipped);
  }
  const bool verify = VerifyConversions();
  std::size_t converted = 0;
  std::size_t passedOver = skipped;
  std::size_t left = 0;
  for (const CandidateDir& group : candidates) {
    const ConversionRun run{group.Dir, targetType, verify, -1, !batch};
    for (const ShortString& name : group.Names) {
      const OutcomeKind kind = TryCandidate(name, run).Kind;
      if (kind == OutcomeKind::kConverted)
        ++converted;
      else if (kind == OutcomeKind::kLeftToAnotherRun)
        ++left;
      else
        ++passedOver;
    }
  }
  WriteStandardError("duv2: dry run: " + std::to_string(converted) + " would be converted, " +
                     std::to_string(passedOver) + " passed over" +
                     (left != 0 ? ", " + std::to_string(left) + " left to another run" : "") +
                     "; nothing was run or changed");
  return RunEnd::WithStatus(passedOver != 0 ? kPassedOverExitStatus : 0);
}

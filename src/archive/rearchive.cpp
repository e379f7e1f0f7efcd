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
  std::size_t notDeleted = 0;
  if (wildcard && jobs > 1) {
    const BatchCounts counts = ConvertBatch(CandidateList, dir, targetType, verify, jobs);
    passedOver = counts.PassedOver;
    notDeleted = counts.NotDeleted;
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      EndConversionsIfInterrupted();
      std::string lines;
      const Outcome outcome = ConvertCandidate(CandidateList[i], dir, targetType, verify,
                                               WorkDirsAfter::kRemoved, lines);
      if (outcome == Outcome::kConverted)
        continue;
      if (outcome == Outcome::kNotDeleted) {
        ++notDeleted;
        continue;
      }
      if (!wildcard)
        Terminate(kPassedOverExitStatus);
      ++passedOver;
    }
  }
  std::string dirHost;
  if (HostPathOf(dir, dirHost) == 0)
    SyncHostDirectory(WithoutTrailingSlashes(std::move(dirHost)));
  if (wildcard) {
    std::string summary = "duv2: " + std::to_string(count - passedOver) + " converted, " +
                          std::to_string(passedOver) + " passed over";
    if (notDeleted != 0)
      summary += ", " + std::to_string(notDeleted) + " old archives could not be deleted";
    WriteStandardError(summary);
  }
  // A run that passed over an archive, or left one beside its new archive, has not done what it
  // was asked; saying so only on the console would report a failure as success to whatever
  // started it.
  if (passedOver != 0 || notDeleted != 0)
    Terminate(kPassedOverExitStatus);
}

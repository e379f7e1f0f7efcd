#include "archive/single_archive.h"

#include "archive/archive_state.h"
#include "archive/archiver_lookup.h"
#include "archive/run_command.h"
#include "control/control_tables.h"
#include "support/platform/directory.h"
#include "support/platform/dos_path.h"
#include "support/platform/io_error.h"

namespace {

const ArchiverEntry& FoundArchiver() {
  return ArchiverTable[static_cast<std::size_t>(ArcIndex - 1)];
}

// The three values a template is filled with: the parts of the expanded archive path.
struct ArchiveParts {
  ShortString Dir;
  ShortString Name;
  ShortString Ext;
};

ArchiveParts PartsOf(const ShortString& path) {
  ArchiveParts parts;
  SplitPath(path, parts.Dir, parts.Name, parts.Ext);
  return parts;
}

// Test and list run in the directory current at start; the archiver only reads the archive.
void RunInPlace(const ShortString& archive, ShortString ArchiverEntry::*field) {
  if (!FindArchiver(archive))
    ReportUndefinedArchiver(archive);
  const ArchiveParts parts = PartsOf(ExpandPath(archive));
  RunResult = RunTemplate(FoundArchiver().*field, parts.Dir, parts.Name, parts.Ext, ExitStatus);
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
}

}  // namespace

void ExtractArchive(const ShortString& archive, const ShortString& targetDir) {
  if (!FindArchiver(archive))
    ReportUndefinedArchiver(archive);
  // Expanded before the change of directory, so that a relative name counts from where the user
  // started the program and the archiver still finds the archive from the target directory.
  const ArchiveParts parts = PartsOf(ExpandPath(archive));
  // An existing target is the normal case, so a failed creation says nothing by itself.
  MakeDir(targetDir);
  TakeIoError();
  ChangeDir(targetDir);
  const std::int32_t enterError = TakeIoError();
  if (enterError != 0) {
    // The extract templates name no destination: run anyway and the files would land in whatever
    // directory is current, overwriting what is there, and the run would still count as a
    // success. The code goes to the same report as a run that could not be made.
    RunResult = enterError;
  } else {
    RunResult =
        RunTemplate(FoundArchiver().ExtractCmd, parts.Dir, parts.Name, parts.Ext, ExitStatus);
  }
  // Back before the reports, so that a program ended by them leaves the start directory current.
  ChangeDir(StartDir);
  TakeIoError();
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
}

void TestArchive(const ShortString& archive) {
  RunInPlace(archive, &ArchiverEntry::TestCmd);
}

void ListArchive(const ShortString& archive) {
  RunInPlace(archive, &ArchiverEntry::ListCmd);
}

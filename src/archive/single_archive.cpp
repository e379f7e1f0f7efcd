#include "archive/single_archive.h"

#include <string>

#include "archive/archive_state.h"
#include "archive/archiver_lookup.h"
#include "archive/run_command.h"
#include "control/control_tables.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/directory.h"
#include "os2/dos_path.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/text_file.h"

namespace {

constexpr int kMissingArchiveExitStatus = 1;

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

// The archiver would only say that it cannot open the archive, in words of its own, after the
// target directory was made for nothing.
void EndIfMissing(const ShortString& path) {
  if (FileExists(path))
    return;
  WriteStandardError("duv2: " + path.Str() + ": there is no such file");
  Terminate(kMissingArchiveExitStatus);
}

// The archive's type is looked up first, as always, then the archive itself. A name none of whose
// suffixes is defined (download.bin, snapshot) is taken by the bytes of its file, when they are
// in a defined type.
ArchiveParts FindArchive(const ShortString& archive) {
  if (!FindArchiver(archive)) {
    const ShortString path = ExpandPath(archive);
    const ShortString content = FileExists(path) ? ContentType(path) : ShortString();
    if (content.Empty())
      ReportUndefinedArchiver(archive);
    const ArchiveParts parts = PartsOf(path);
    WriteStandardError("duv2: " + (parts.Name + parts.Ext).Str() + ": taken as " + content.Str() +
                       " by its content");
    FindArchiverByType(content);
    return parts;
  }
  const ShortString path = ExpandPath(archive);
  EndIfMissing(path);
  return PartsOf(path);
}

// Test and list run in the directory current at start; the archiver only reads the archive.
void RunInPlace(const ShortString& archive, ShortString ArchiverEntry::*field) {
  const ArchiveParts parts = FindArchive(archive);
  RunResult = RunTemplate(FoundArchiver().*field, parts.Dir, parts.Name, parts.Ext, ExitStatus);
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
}

std::string InWords(std::int32_t code) {
  switch (code) {
    case kFileNotFound:
    case kPathNotFound:
      return "a directory on its way does not exist";
    case kAccessDenied:
      return "permission denied";
    case kInvalidDrive:
      return "it lies on no drive";
    case kWriteProtect:
      return "the file system is read-only";
    case kDiskFull:
      return "the disk is full";
    case kFilenameTooLong:
      return "the name is too long";
    default:
      return "error " + std::to_string(code);
  }
}

// The console report gives only a number; the user must learn which directory, and why.
void ExplainUnenterable(const ShortString& targetDir, std::int32_t made, std::int32_t entered) {
  std::string where = targetDir.Str();
  std::string host;
  if (HostPathOf(targetDir, host) == 0 && host != where)
    where += " (" + host + ")";
  std::string why;
  if (FileExists(targetDir))
    why = "cannot be created: a file of that name is in the way";
  else if ((entered == kPathNotFound || entered == kInvalidDrive) && made != 0)
    // Nothing is there: the creation's own code says why, not the 3 of entering nothing.
    why = "cannot be created: " + InWords(made);
  else
    why = "cannot be entered: " + InWords(entered);
  WriteStandardError("duv2: the directory " + where + " " + why + "; nothing was extracted");
}

}  // namespace

void ExtractArchive(const ShortString& archive, const ShortString& targetDir) {
  // Expanded before the change of directory, so that a relative name counts from where the user
  // started the program and the archiver still finds the archive from the target directory.
  const ArchiveParts parts = FindArchive(archive);
  // An existing target is the normal case, so a failed creation says nothing by itself.
  MakeDir(targetDir);
  const std::int32_t madeError = TakeIoError();
  ChangeDir(targetDir);
  const std::int32_t enterError = TakeIoError();
  if (enterError != 0) {
    // The extract templates name no destination: run anyway and the files would land in whatever
    // directory is current, overwriting what is there, and the run would still count as a
    // success. The code goes to the same report as a run that could not be made.
    ExplainUnenterable(targetDir, madeError, enterError);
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

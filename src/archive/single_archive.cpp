#include "archive/single_archive.h"

#include <string>
#include <vector>

#include "archive/archiver_lookup.h"
#include "archive/run_command.h"
#include "archive/start_state.h"
#include "control/control_tables.h"
#include "host/host_files.h"
#include "host/host_lookup.h"
#include "host/host_tree.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/directory.h"
#include "os2/directory_search.h"
#include "os2/dos_error.h"
#include "os2/dos_path.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/text_file.h"
#include "proof/archive_inventory.h"

namespace {

constexpr int kMissingArchiveExitStatus = 1;

// The three values a template is filled with: the parts of the expanded archive path.
struct ArchiveParts {
  ShortString Dir;
  ShortString Name;
  ShortString Ext;
};

// The entry an operation runs and the archives it runs it for; or, when there is nothing to run,
// how the run ends.
struct Found {
  const ArchiverEntry* Entry = nullptr;
  std::vector<ArchiveParts> Archives;
  RunEnd End;
};

ArchiveParts PartsOf(const ShortString& path) {
  ArchiveParts parts;
  SplitPath(path, parts.Dir, parts.Name, parts.Ext);
  return parts;
}

// The archive's name as its own directory entry spells it (Name and Ext as they stand when no
// file has them).
ShortString NameOnDisk(const ArchiveParts& parts) {
  ScopedSearch search;
  search.FindFirst(parts.Dir + parts.Name + parts.Ext, kAttrAnyFile);
  if (DosError != kNoError || !(UpperStr(search.Entry().Name) == UpperStr(parts.Name + parts.Ext)))
    return parts.Name + parts.Ext;
  return search.Entry().Name;
}

// When the operation's template names a file after the archive ($N on its own: lz4 writes the
// file that $N names), the name and type as the file spells them, so that the file written gets
// the case of the user's file, not the upper case of the expanded path. Every other command names
// the archive as the expanded path has it.
void SpellAsOnDisk(ArchiveParts& parts, const ArchiverEntry& entry, TemplateKind kind) {
  if (!NamesAFileAfterTheArchive(entry, kind))
    return;
  ShortString dir;
  SplitPath(parts.Dir + NameOnDisk(parts), dir, parts.Name, parts.Ext);
}

// The archive as the user typed it, for the lines that explain a failure.
std::string Shown(const ShortString& archive) {
  return (ArchiveWord.Empty() ? archive : ArchiveWord).Str();
}

// The archiver would only say that it cannot open the archive, in words of its own, after the
// target directory was made for nothing.
RunEnd EndIfMissing(const ShortString& archive, const ShortString& path) {
  if (FileExists(path))
    return RunEnd::GoesOn();
  std::string why = ": there is no such file";
  if (DirectoryExists(path))
    why = ": is a directory, not an archive";
  else if (path.Length() == ShortString::kCapacity)
    // Cut at 255, the expanded path may name nothing although the file is there.
    why = ": its path would be longer than 255 characters";
  WriteStandardError("duv2: " + Shown(archive) + why);
  return RunEnd::WithStatus(kMissingArchiveExitStatus);
}

// The archives that a name with wildcards selects, as a directory search finds them (files only,
// a-z case ignored): the command processor would expand the wildcard into several names, which an
// archiver takes as one archive and names of members in it, so each archive gets a run of its
// own, as unzip runs once for each archive its own wildcard matches. A name that selects nothing
// reaches the archiver as it stands, which says so in its own words.
std::vector<ArchiveParts> Selected(const ArchiveParts& pattern) {
  std::vector<ArchiveParts> archives;
  ScopedSearch search;
  search.FindFirst(pattern.Dir + pattern.Name + pattern.Ext, kAttrAnyFile);
  while (DosError == kNoError) {
    ArchiveParts parts;
    ShortString dir;
    SplitPath(pattern.Dir + search.Entry().Name, dir, parts.Name, parts.Ext);
    parts.Dir = pattern.Dir;
    archives.push_back(parts);
    search.FindNext();
  }
  if (archives.empty())
    archives.push_back(pattern);
  return archives;
}

// The archive's type is looked up first, as always, then the archive itself. A name none of whose
// suffixes is defined (download.bin, snapshot) is taken by the bytes of its file, when they are
// in a defined type; so is one whose bytes are in another defined type than its name says (a
// gzip'd tar named .taz or .zip), which its name's archiver could not read. A name with wildcards
// is taken by its type alone, for every archive it selects. The template for the operation asked
// must hold a command: the command processor would do nothing with an empty one and end in
// success.
Found FindArchives(const ShortString& archive, TemplateKind kind) {
  const ArchiverEntry* entry = FindArchiver(archive);
  const ShortString path = ExpandPath(archive);
  ArchiveParts parts = PartsOf(path);
  const bool wildcard = HoldsWildcard(path.View());
  if (entry == nullptr) {
    const ShortString content = !wildcard && FileExists(path) ? ContentType(path) : ShortString();
    if (content.Empty())
      return {nullptr, {}, ReportUndefinedArchiver(archive)};
    WriteStandardError("duv2: " + NameOnDisk(parts).Str() + ": taken as " + content.Str() +
                       " by its content");
    entry = FindArchiverByType(content);
  } else if (!wildcard) {
    if (RunEnd missing = EndIfMissing(archive, path))
      return {nullptr, {}, missing};
    const ShortString nameType = entry->Type;
    const ShortString content = ContentTypeOverName(path, nameType);
    if (!content.Empty()) {
      WriteStandardError(TakenByContentLine(NameOnDisk(parts), content, nameType));
      entry = FindArchiverByType(content);
    }
  }
  if (!wildcard)
    SpellAsOnDisk(parts, *entry, kind);
  const std::string missing = MissingTemplate(*entry, kind);
  if (!missing.empty()) {
    WriteStandardError("duv2: " + missing);
    return {nullptr, {}, RunEnd::WithStatus(kMissingArchiveExitStatus)};
  }
  return {entry, wildcard ? Selected(parts) : std::vector<ArchiveParts>{parts}, RunEnd::GoesOn()};
}

// Before the report of a run that failed: which archive (as typed, or as a wildcard found it),
// which run, and what it ended with, in the host's terms; and what the archive's bytes are when
// they are not of the type its entry says.
void ExplainFailedRun(const std::string& shown, const ArchiveParts& parts,
                      const ArchiverEntry& entry, const char* what, const ArchiverRun& run) {
  if (run.Result != 0 || run.Status == 0)
    return;
  std::string line = "duv2: " + shown + ": the " + what + " run (" + HostCommandText(run.Command) +
                     ") ended with status " + std::to_string(run.Status);
  const ShortString path = parts.Dir + parts.Name + parts.Ext;
  const ShortString type = entry.Type;
  const ShortString content = ContentType(path);
  if (!content.Empty() && !ContentIsOfType(path, type))
    line += "; its content is " + content.Str() + ", not " + UpperStr(type).Str();
  WriteStandardError(line);
}

// Runs field's template for each archive in turn, until one run fails, which is then explained.
// Returns the last run.
ArchiverRun RunEach(const ShortString& archive, const Found& found,
                    ShortString ArchiverEntry::*field, const char* what) {
  const bool wildcard = HoldsWildcard(archive.View());
  ArchiverRun run;
  for (const ArchiveParts& parts : found.Archives) {
    run = RunTemplate(found.Entry->*field, parts.Dir, parts.Name, parts.Ext);
    if (run.Failed()) {
      ExplainFailedRun(wildcard ? (parts.Name + parts.Ext).Str() : Shown(archive), parts,
                       *found.Entry, what, run);
      break;
    }
  }
  return run;
}

// Test and list run in the directory current at start; the archiver only reads the archive.
RunEnd RunInPlace(const ShortString& archive, ShortString ArchiverEntry::*field, TemplateKind kind,
                  const char* what) {
  const Found found = FindArchives(archive, kind);
  if (found.End)
    return found.End;
  return CheckRun(RunEach(archive, found, field, what));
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
void ExplainUnenterable(const ShortString& targetDir, std::int32_t made, std::int32_t entered,
                        const ShortString& blocker) {
  const std::string where = ShownPath(targetDir);
  std::string why;
  if (FileExists(targetDir))
    why = "cannot be created: a file of that name is in the way";
  else if (!blocker.Empty())
    why = "cannot be created: the file " + ShownPath(blocker) + " is in the way";
  else if ((entered == kPathNotFound || entered == kInvalidDrive) && made != 0)
    // Nothing is there: the creation's own code says why, not the 3 of entering nothing.
    why = "cannot be created: " + InWords(made);
  else
    why = "cannot be entered: " + InWords(entered);
  WriteStandardError("duv2: the directory " + where + " " + why + "; nothing was extracted");
}

// The target and the directories on its way that do not exist yet are made, outermost first;
// returns the outermost one made (empty when none was), so that a failed extract can take away
// what it made. made is the code of the first creation that failed, 0 when none did; blocker the
// file that stands where a directory on the way must be, empty when none does.
ShortString MakeTargetDirs(const ShortString& targetDir, std::int32_t& made, ShortString& blocker) {
  made = 0;
  // As typed, so that what is made gets the case it was typed in.
  const std::string path = targetDir.Str();
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':')
    start = 2;
  if (start < path.size() && (path[start] == '\\' || path[start] == '/'))
    ++start;
  ShortString outermost;
  std::size_t component = start;
  for (std::size_t at = start; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '\\' && path[at] != '/')
      continue;
    const std::string_view name = std::string_view(path).substr(component, at - component);
    component = at + 1;
    const ShortString prefix(std::string_view(path).substr(0, at));
    if (name.empty() || name == "." || name == ".." || DirectoryExists(prefix))
      continue;
    if (FileExists(prefix)) {
      blocker = prefix;
      return outermost;
    }
    MakeDir(prefix);
    made = TakeIoError();
    if (made != 0)
      return outermost;
    if (outermost.Empty())
      outermost = prefix;
  }
  return outermost;
}

// After a failed extract: the directories the run made go again, with whatever the archiver
// unpacked into them.
void RemoveMadeDirs(const ShortString& outermost) {
  std::string host;
  if (outermost.Empty() || HostPathOf(outermost, host) != 0)
    return;
  if (ClearHostTree(host) == 0 && RemoveEmptyHostDirectory(host) == 0)
    WriteStandardError("duv2: the directory " + ShownHostPath(host) +
                       " that this run made was removed again");
}

// How many of the archives' files are already in the target directory: the extract templates
// never replace a file, so these keep what they hold. Counted from the archives' own lists, for
// the types whose lists can be read; 0 for the others.
std::size_t FilesAlreadyThere(const ArchiverEntry& entry, const std::vector<ArchiveParts>& archives,
                              const ShortString& dir) {
  std::string target;
  if (!ArchiveTypeHasInventory(entry.Type.Str()) || HostPathOf(dir, target) != 0)
    return 0;
  std::size_t count = 0;
  for (const ArchiveParts& parts : archives) {
    std::string archive;
    if (HostPathOf(parts.Dir + parts.Name + parts.Ext, archive) != 0)
      continue;
    for (const ArchiveMember& member : ReadArchiveInventory(archive).Members) {
      if (member.Kind == MemberKind::kDirectory || member.Path.empty() ||
          member.Path.find("..") != std::string::npos)
        continue;
      if (HostPathExists(target + "/" + member.Path))
        ++count;
    }
  }
  return count;
}

}  // namespace

RunEnd ExtractArchive(const ShortString& archive, const ShortString& targetDir) {
  // Expanded before the change of directory, so that a relative name counts from where the user
  // started the program and the archiver still finds the archive from the target directory.
  const Found found = FindArchives(archive, TemplateKind::kExtract);
  if (found.End)
    return found.End;
  // An existing target is the normal case, so a failed creation says nothing by itself.
  std::int32_t madeError = 0;
  ShortString blocker;
  const ShortString made = MakeTargetDirs(targetDir, madeError, blocker);
  // Counted from the start directory, against which the target is named; a directory this run
  // made holds nothing yet.
  const std::size_t kept =
      made.Empty() ? FilesAlreadyThere(*found.Entry, found.Archives, targetDir) : 0;
  ChangeDir(targetDir);
  const std::int32_t enterError = TakeIoError();
  ArchiverRun run;
  if (enterError != 0) {
    // The extract templates name no destination: run anyway and the files would land in whatever
    // directory is current, overwriting what is there, and the run would still count as a
    // success. The code goes to the same report as a run that could not be made.
    ExplainUnenterable(targetDir, madeError, enterError, blocker);
    run.Result = enterError;
  } else {
    run = RunEach(archive, found, &ArchiverEntry::ExtractCmd, "extract");
  }
  // Back before the reports, so that a program ended by them leaves the start directory current.
  ChangeDir(StartDir);
  TakeIoError();
  if (run.Failed())
    RemoveMadeDirs(made);
  else if (kept != 0)
    WriteStandardError("duv2: " + std::to_string(kept) + (kept == 1 ? " file was" : " files were") +
                       " already in " + ShownPath(targetDir) + " and kept as " +
                       (kept == 1 ? "it was" : "they were"));
  return CheckRun(run);
}

RunEnd TestArchive(const ShortString& archive) {
  return RunInPlace(archive, &ArchiverEntry::TestCmd, TemplateKind::kTest, "test");
}

RunEnd ListArchive(const ShortString& archive) {
  return RunInPlace(archive, &ArchiverEntry::ListCmd, TemplateKind::kList, "list");
}

#include "archive/archiver_lookup.h"

#include <string>
#include <vector>

#include "control/control_tables.h"
#include "os2/console.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/text_file.h"
#include "proof/archive_inventory.h"

namespace {

constexpr int kUndefinedTypeExitStatus = 1;

// The 1-based entry whose Type is type, compared as FindArchiver compares; 0 when none is.
int EntryOfType(ShortString type) {
  type = UpperStr(type);
  Trim(type);
  for (int i = 1; i <= ArchiverCount(); ++i) {
    // The entry's own Type is deliberately not trimmed: a stray blank in the control file makes
    // the entry unreachable rather than matching something the user did not write.
    if (UpperStr(ArchiverTable[static_cast<std::size_t>(i - 1)].Type) == type)
      return i;
  }
  return 0;
}

// The position of the dot that begins name's type: the first dot whose following text is a
// defined type, else the first dot; 0 for a name without a dot. The first defined one is the
// longest, so that TAR.GZ wins over GZ.
int TypeDot(const ShortString& name) {
  int first = 0;
  for (int at = 1; at <= name.Length(); ++at) {
    if (name.At(at) != '.')
      continue;
    if (first == 0)
      first = at;
    if (EntryOfType(CopyStr(name, at + 1, name.Length())) != 0)
      return at;
  }
  return first;
}

}  // namespace

ShortString ArchiveType(const ShortString& name) {
  const int dot = TypeDot(name);
  return CopyStr(name, dot + 1, name.Length());
}

ShortString ArchiveStem(const ShortString& name) {
  const int dot = TypeDot(name);
  if (dot == 0 || EntryOfType(CopyStr(name, dot + 1, name.Length())) == 0)
    return name;
  return CopyStr(name, 1, dot - 1);
}

bool ContentIsOfType(const ShortString& path, const ShortString& type) {
  std::string host;
  if (HostPathOf(path, host) != 0)
    return false;
  const std::string wanted = UpperStr(type).Str();
  for (const std::string& found : ArchiveContentTypes(host)) {
    if (found == wanted)
      return true;
  }
  return false;
}

ShortString ContentType(const ShortString& path) {
  std::string host;
  if (HostPathOf(path, host) != 0)
    return ShortString();
  for (const std::string& type : ArchiveContentTypes(host)) {
    if (EntryOfType(ShortString(type)) != 0)
      return ShortString(type);
  }
  return ShortString();
}

ShortString ContentTypeOverName(const ShortString& path, const ShortString& nameType) {
  std::string host;
  if (HostPathOf(path, host) != 0)
    return ShortString();
  const std::string named = UpperStr(nameType).Str();
  const std::vector<std::string> types = ArchiveContentTypesFor(host, named);
  for (const std::string& type : types) {
    if (type == named || type == "TAR." + named)
      return ShortString();
  }
  for (const std::string& type : types) {
    if (EntryOfType(ShortString(type)) != 0)
      return ShortString(type);
  }
  return ShortString();
}

std::string TakenByContentLine(const ShortString& name, const ShortString& contentType,
                               const ShortString& nameType) {
  return "duv2: " + name.Str() + ": taken as " + contentType.Str() +
         " by its content (its name says " + UpperStr(nameType).Str() + ")";
}

namespace {

// An entry's template of one kind, with what it does and its key in the control file.
struct NamedTemplate {
  ShortString ArchiverEntry::*Field;
  const char* What;
  const char* Key;
};

const NamedTemplate& NamedTemplateOf(TemplateKind kind) {
  static constexpr NamedTemplate kNames[] = {{&ArchiverEntry::AddCmd, "add", "ARC_A"},
                                             {&ArchiverEntry::ExtractCmd, "extract", "ARC_X"},
                                             {&ArchiverEntry::TestCmd, "test", "ARC_T"},
                                             {&ArchiverEntry::ListCmd, "list", "ARC_L"}};
  return kNames[static_cast<int>(kind)];
}

}  // namespace

std::string MissingTemplate(const ArchiverEntry& entry, TemplateKind kind) {
  const NamedTemplate& named = NamedTemplateOf(kind);
  ShortString text = entry.*named.Field;
  Trim(text);
  if (!text.Empty())
    return std::string();
  ShortString type = UpperStr(entry.Type);
  Trim(type);
  return type.Str() + " has no " + named.What + " command (" + named.Key + ") in " +
         ControlFileName.Str();
}

const ArchiverEntry* FindArchiverByType(const ShortString& type) {
  const int index = EntryOfType(type);
  return index == 0 ? nullptr : &ArchiverTable[static_cast<std::size_t>(index - 1)];
}

const ArchiverEntry* FindArchiver(const ShortString& name) {
  return FindArchiverByType(ArchiveType(name));
}

bool DefinesType(const ShortString& type) {
  return EntryOfType(type) != 0;
}

namespace {

// The placeholder at text[at] ('D', 'N' or 'E', upper-cased), or '\0' when none begins there.
char PlaceholderAt(const std::string& text, std::size_t at) {
  if (text[at] != '$' || at + 1 >= text.size())
    return '\0';
  const char letter = UpCaseChar(text[at + 1]);
  return letter == 'D' || letter == 'N' || letter == 'E' ? letter : '\0';
}

}  // namespace

bool NamesAFileAfterTheArchive(const ArchiverEntry& entry, TemplateKind kind) {
  const std::string text = (entry.*NamedTemplateOf(kind).Field).Str();
  std::size_t afterDir = std::string::npos;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char letter = PlaceholderAt(text, at);
    if (letter == '\0')
      continue;
    if (letter == 'N' && at != afterDir)
      return true;
    // The one pass of FillTemplate takes the two characters of a placeholder at once.
    afterDir = letter == 'D' ? at + 2 : std::string::npos;
    ++at;
  }
  return false;
}

std::string FillTemplate(const ShortString& templateText, const ShortString& dir,
                         const ShortString& name, const ShortString& ext) {
  // One pass over the template alone: a directory, name or extension comes from the file system
  // and may hold "$N" or "$E" itself (a directory "d$n", a file "x$E.zip"), and filling those
  // again would name another file. The text is cut only at the end, so that the caller can tell
  // a command that fits from one that does not.
  const std::string text = templateText.Str();
  std::string whole;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char placeholder = PlaceholderAt(text, at);
    if (placeholder == '\0') {
      whole += text[at];
      continue;
    }
    whole += (placeholder == 'D' ? dir : placeholder == 'N' ? name : ext).Str();
    ++at;
  }
  return whole;
}

RunEnd ReportUndefinedArchiver(const ShortString& name) {
  ReplaceAll(Msg03, "$A", ArchiveType(name));
  FailureLinesToStandardError();
  WriteText(Output, Msg03);
  WriteLineEnd(Output);
  CheckIo();
  // Nothing the user asked for was done: a script must not read this as success.
  return RunEnd::WithStatus(kUndefinedTypeExitStatus);
}

#include "archive/archiver_lookup.h"

#include <string>

#include "archive/archive_state.h"
#include "control/control_tables.h"
#include "support/platform/io_error.h"
#include "support/platform/text_file.h"

namespace {

constexpr int kUndefinedTypeExitStatus = 1;

}  // namespace

ShortString ArchiveType(const ShortString& name) {
  const int dot = PosStr(".", name);
  return CopyStr(name, dot + 1, name.Length());
}

bool FindArchiver(const ShortString& name) {
  ShortString type = UpperStr(ArchiveType(name));
  Trim(type);
  ArcIndex = 0;
  for (int i = 1; i <= ArchiverCount(); ++i) {
    // The entry's own Type is deliberately not trimmed: a stray blank in the control file makes
    // the entry unreachable rather than matching something the user did not write.
    if (UpperStr(ArchiverTable[static_cast<std::size_t>(i - 1)].Type) == type) {
      ArcIndex = i;
      return true;
    }
  }
  return false;
}

namespace {

// ReplaceAll's rules (the placeholder matched ignoring a-z case, the search going on after each
// inserted text) on a text that is never cut, so that the caller can tell a command that fits
// from one that was cut.
void ReplaceWhole(std::string& text, const char* placeholder, const std::string& replacement) {
  const std::string wanted = placeholder;
  std::size_t scan = 0;
  while (scan + wanted.size() <= text.size()) {
    std::size_t at = scan;
    while (at + wanted.size() <= text.size()) {
      bool same = true;
      for (std::size_t i = 0; i < wanted.size() && same; ++i)
        same = UpCaseChar(text[at + i]) == wanted[i];
      if (same)
        break;
      ++at;
    }
    if (at + wanted.size() > text.size())
      return;
    text.replace(at, wanted.size(), replacement);
    scan = at + replacement.size();
  }
}

}  // namespace

int FillTemplate(const ShortString& templateText, const ShortString& dir, const ShortString& name,
                 const ShortString& ext) {
  // Each step sees what the earlier ones inserted, so a "$N" inside dir is filled too; the order
  // is part of what a control file may rely on.
  std::string whole = templateText.Str();
  ReplaceWhole(whole, "$D", dir.Str());
  ReplaceWhole(whole, "$N", name.Str());
  ReplaceWhole(whole, "$E", ext.Str());
  CmdLine = ShortString(whole);
  return static_cast<int>(whole.size());
}

void ReportUndefinedArchiver(const ShortString& name) {
  ReplaceAll(Msg03, "$A", ArchiveType(name));
  WriteText(Output, Msg03);
  WriteLineEnd(Output);
  CheckIo();
  // Nothing the user asked for was done: a script must not read this as success.
  Terminate(kUndefinedTypeExitStatus);
}

#include "control/control_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/control_file_testing.h"
#include "control/control_tables.h"
#include "control/default_control_file.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/directory.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/text_file.h"

namespace {

// The configuration error of sysexits.h, as for an unusable DUV2_DRIVES entry.
constexpr int kConfigErrorExitStatus = 78;

enum class Key {
  kNone,
  kMsg01,
  kMsg02,
  kMsg03,
  kMsg04,
  kHlpMsg,
  kTmpDir,
  kVerify,
  kArcE,
  kArcA,
  kArcX,
  kArcT,
  kArcL
};

// The key matched without regard to the case of a to z, as UpperStr compares.
Key KeyOf(std::string_view word) {
  struct Spelling {
    std::string_view Text;
    Key Meaning;
  };
  static constexpr Spelling kKeys[] = {
      {"MSG01", Key::kMsg01},   {"MSG02", Key::kMsg02},   {"MSG03", Key::kMsg03},
      {"MSG04", Key::kMsg04},   {"HLPMSG", Key::kHlpMsg}, {"TMPDIR", Key::kTmpDir},
      {"VERIFY", Key::kVerify}, {"ARC_E", Key::kArcE},    {"ARC_A", Key::kArcA},
      {"ARC_X", Key::kArcX},    {"ARC_T", Key::kArcT},    {"ARC_L", Key::kArcL},
  };
  for (const Spelling& key : kKeys) {
    if (std::equal(word.begin(), word.end(), key.Text.begin(), key.Text.end(),
                   [](char typed, char upper) { return UpCaseChar(typed) == upper; }))
      return key.Meaning;
  }
  return Key::kNone;
}

// Blanks (only 0x20) off both ends, as Trim takes them.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value without its first two double quotes, wherever they stand (DelChar twice).
ShortString WithoutTwoQuotes(std::string_view value) {
  char kept[ShortString::kCapacity];
  std::size_t length = 0;
  int dropped = 0;
  for (const char c : value.substr(0, ShortString::kCapacity)) {
    if (c == '"' && dropped < 2)
      ++dropped;
    else
      kept[length++] = c;
  }
  return ShortString(std::string_view(kept, length));
}

struct Reading {
  // The entry the template keys fill: the one appended last, or none before the first ARC_E and
  // after an ARC_E beyond the table's limit, so that such template lines change nothing.
  ArchiverEntry* Current = nullptr;
};

// The steps of Trim, the comment test, CutWord at the first blank, the key's case and DelChar
// twice, taken on views of the line rather than on a ShortString made anew at each step: every
// start of the program takes them for each line of the file.
void ApplyLine(const ShortString& text, Reading& reading) {
  const bool full = text.Length() == ShortString::kCapacity;
  const std::string_view line = Trimmed(text.View());
  if (line.empty() || line.front() == '%')
    return;
  // A line without a blank has no key.
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos)
    return;
  const Key key = KeyOf(line.substr(0, blank));
  if (key == Key::kNone)
    return;
  // Trimming comes first, so quotes are what keep blanks at the ends of a value.
  const ShortString value = WithoutTwoQuotes(Trimmed(line.substr(blank + 1)));
  switch (key) {
    case Key::kMsg01:
      Msg01 = value;
      break;
    case Key::kMsg02:
      Msg02 = value;
      break;
    case Key::kMsg03:
      Msg03 = value;
      break;
    case Key::kMsg04:
      Msg04 = value;
      break;
    case Key::kTmpDir:
      TempDir = value;
      TempDirMayBeCut = full;
      break;
    case Key::kVerify:
      Verify = value;
      break;
    case Key::kHlpMsg:
      if (HelpCount() < kMaxHelpLines)
        HelpLines.push_back(value);
      break;
    case Key::kArcE:
      if (ArchiverCount() < kMaxArchivers) {
        reading.Current = &ArchiverTable.emplace_back(ArchiverEntry{value, {}, {}, {}, {}});
      } else {
        reading.Current = nullptr;
      }
      break;
    case Key::kArcA:
      if (reading.Current != nullptr)
        reading.Current->AddCmd = value;
      break;
    case Key::kArcX:
      if (reading.Current != nullptr)
        reading.Current->ExtractCmd = value;
      break;
    case Key::kArcT:
      if (reading.Current != nullptr)
        reading.Current->TestCmd = value;
      break;
    case Key::kArcL:
      if (reading.Current != nullptr)
        reading.Current->ListCmd = value;
      break;
    case Key::kNone:
      break;
  }
}

// Room from the start for the tables of the control files that come with the program (18 or 37
// archivers, 22 help lines): a table that grows copies what it holds into memory that the system
// must first map in, which a start of the program would pay for several times over.
constexpr std::size_t kUsualArchivers = 64;
constexpr std::size_t kUsualHelpLines = 64;

// Every line of the open file, up to its end or up to a failure, which stays pending.
void ApplyLines(TextFile& file) {
  Reading reading;
  ArchiverTable.reserve(kUsualArchivers);
  HelpLines.reserve(kUsualHelpLines);
  for (;;) {
    const bool atEnd = TextEof(file);
    if (atEnd || PendingIoError != 0)
      break;
    ShortString line;
    ReadLine(file, line);
    if (PendingIoError != 0)
      break;
    ApplyLine(line, reading);
  }
}

// The control file as its user knows it, by its host path.
std::string HostNameOf(const ShortString& path) {
  std::string host;
  return HostPathOf(path, host) == kNoError ? host : path.Str();
}

// A pending failure on the control file: a line that names the file, then the run-time error of
// the code, which alone would not say which file failed.
void CheckControlIo(const ShortString& path) {
  if (PendingIoError == 0)
    return;
  const std::string reason = PendingIoError == kAccessDenied
                                 ? ": permission denied"
                                 : " (error " + std::to_string(PendingIoError & 0xFF) + ")";
  WriteStandardError("duv2: the control file " + HostNameOf(path) + " cannot be read" + reason);
  CheckIo();
}

RunEnd RefuseControlFile(const ShortString& path, TextFile& file) {
  WriteStandardError("duv2: the control file " + HostNameOf(path) + " is " +
                     DescribeOpenFile(file) + ", not a regular file; make it one or remove it");
  CloseText(file);
  return RunEnd::WithStatus(kConfigErrorExitStatus);
}

}  // namespace

RunEnd ReadControlFile(const ShortString& path) {
  // Named in messages as the host names it.
  ControlFileName = ShortString(HostNameOf(path));
  // Once written, the default file is read like any other: the defaults live in one place only.
  if (!FileExists(path))
    WriteDefaultControlFile(path);
  TextFile file;
  AssignText(file, path);
  OpenTextRead(file);
  CheckControlIo(path);
  // A FIFO would hold the program until some writer came, and a device such as /dev/zero would
  // never end.
  if (file.Device != TextDevice::kDiskFile)
    return RefuseControlFile(path, file);
  ApplyLines(file);
  CheckControlIo(path);
  CloseText(file);
  CheckControlIo(path);
  return RunEnd::GoesOn();
}

void ReadControlText(std::string_view text) {
  TextFile file;
  OpenTextReadMemory(file, text);
  ApplyLines(file);
  CloseText(file);
  CheckIo();
}

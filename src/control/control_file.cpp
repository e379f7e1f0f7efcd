#include "control/control_file.h"

#include <cstdint>
#include <string>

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

Key KeyOf(const ShortString& word) {
  struct Spelling {
    const char* Text;
    Key Meaning;
  };
  static constexpr Spelling kKeys[] = {
      {"MSG01", Key::kMsg01},   {"MSG02", Key::kMsg02},   {"MSG03", Key::kMsg03},
      {"MSG04", Key::kMsg04},   {"HLPMSG", Key::kHlpMsg}, {"TMPDIR", Key::kTmpDir},
      {"VERIFY", Key::kVerify}, {"ARC_E", Key::kArcE},    {"ARC_A", Key::kArcA},
      {"ARC_X", Key::kArcX},    {"ARC_T", Key::kArcT},    {"ARC_L", Key::kArcL},
  };
  const ShortString upper = UpperStr(word);
  for (const Spelling& key : kKeys) {
    if (upper.View() == key.Text)
      return key.Meaning;
  }
  return Key::kNone;
}

struct Reading {
  // The entry the template keys fill: the one appended last, or none before the first ARC_E and
  // after an ARC_E beyond the table's limit, so that such template lines change nothing.
  ArchiverEntry* Current = nullptr;
};

void ApplyLine(ShortString line, Reading& reading) {
  const bool full = line.Length() == ShortString::kCapacity;
  Trim(line);
  if (line.Empty() || line.At(1) == '%')
    return;
  ShortString value = line;
  const Key key = KeyOf(CutWord(" ", value));
  if (key == Key::kNone)
    return;
  // Trimming comes first, so quotes are what keep blanks at the ends of a value.
  DelChar('"', value);
  DelChar('"', value);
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

// Every line of the open file, up to its end or up to a failure, which stays pending.
void ApplyLines(TextFile& file) {
  Reading reading;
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

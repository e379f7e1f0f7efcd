#include "driver/driver.h"

#include <cstdint>
#include <string>

#include "archive/archive_state.h"
#include "archive/rearchive.h"
#include "archive/single_archive.h"
#include "control/banner.h"
#include "control/control_file.h"
#include "driver/help_screen.h"
#include "support/platform/console.h"
#include "support/platform/directory.h"
#include "support/platform/directory_search.h"
#include "support/platform/dos_error.h"
#include "support/platform/drive_table.h"
#include "support/platform/interrupt.h"
#include "support/platform/io_error.h"
#include "support/platform/path_mapping.h"
#include "support/platform/process.h"
#include "support/platform/text_file.h"

namespace {

// The first three command-line words, upper-cased and trimmed; in the first two every underscore
// stands for a blank. Empty when missing.
ShortString Arg1;  // the archive, or the name or mask to rearchive
ShortString Arg2;  // the target directory, the target type, or a switch
ShortString Arg3;  // a switch

// The run mode; at most one is set, and none means the help screen.
bool ExtractMode = false;
bool RearchiveMode = false;
bool TestMode = false;
bool ListMode = false;

constexpr int kUsageExitStatus = 2;

ShortString NormalisedArg(int n) {
  ShortString arg = UpperStr(ProgramArg(n));
  Trim(arg);
  return arg;
}

// Switches count by their second character only, so "-T", "/T" and "XT" are all the same.
bool SecondCharIs(const ShortString& arg, char letter) {
  return arg.Length() >= 2 && arg.At(2) == letter;
}

void ChooseMode() {
  ExtractMode = RearchiveMode = TestMode = ListMode = false;
  if (Arg1.Empty() || Arg2.Empty())
    return;
  // The second argument is tested before the third: "A.ZIP -L -R" lists.
  if (SecondCharIs(Arg2, 'L')) {
    ListMode = true;
  } else if (SecondCharIs(Arg2, 'T')) {
    TestMode = true;
  } else if (SecondCharIs(Arg3, 'R')) {
    RearchiveMode = true;
  } else {
    ExtractMode = true;
  }
}

enum class InfoWord { kNone, kHelp, kVersion };

// The first word anywhere on the command line that asks for the help screen or the version, as
// Linux programs take them.
InfoWord FindInfoWord() {
  for (int n = 1;; ++n) {
    const ShortString word = UpperStr(ProgramArg(n));
    if (word.Empty())
      return InfoWord::kNone;
    if (word == ShortString("-H") || word == ShortString("--HELP") || word == ShortString("-?"))
      return InfoWord::kHelp;
    if (word == ShortString("--VERSION"))
      return InfoWord::kVersion;
  }
}

bool NamesSomething(const ShortString& path) {
  SearchRecord entry;
  FindFirst(path, kAttrAnyEntry, entry);
  const bool found = DosError == kNoError;
  FindClose(entry);
  return found;
}

bool IsExistingDirectory(const ShortString& path) {
  SearchRecord entry;
  FindFirst(path, kAttrAnyEntry, entry);
  const bool directory = DosError == kNoError && (entry.Attr & kAttrDirectory) != 0;
  FindClose(entry);
  return directory;
}

// Argument n as a path, upper-cased: a leading "/" names a host path, which becomes the OS/2 path
// of the drive that holds it (kept as typed when none does); elsewhere "/" separates components
// like "\". An underscore stands for a blank, unless only the name as typed exists: Linux names
// are full of underscores.
ShortString PathArg(int n) {
  const ShortString raw = ProgramArg(n);
  ShortString typed = NormalisedArg(n);
  ShortString onDrive;
  if (raw.Empty() || raw.At(1) != '/')
    ReplaceAll(typed, "/", "\\");
  else if (Os2PathOf(raw.View(), onDrive))
    typed = UpperStr(onDrive);
  ShortString blanks = typed;
  ReplaceAll(blanks, "_", " ");
  if (!(blanks == typed) && !NamesSomething(blanks) && NamesSomething(typed))
    return typed;
  return blanks;
}

// The per-user control file, ${XDG_CONFIG_HOME:-$HOME/.config}/duv2/DUV2.CTL, when it exists on
// a drive; else the installed one beside the program.
ShortString ControlFilePath() {
  const ShortString configHome = GetEnvVar("XDG_CONFIG_HOME");
  const ShortString home = GetEnvVar("HOME");
  std::string host;
  // Relative values are no place at all, as the convention for these variables says.
  if (!configHome.Empty() && configHome.At(1) == '/')
    host = configHome.Str();
  else if (!home.Empty() && home.At(1) == '/')
    host = home.Str() + "/.config";
  ShortString user;
  if (!host.empty() && Os2PathOf(host + "/duv2/DUV2.CTL", user) && FileExists(user))
    return user;
  return ExeDir() + "DUV2.CTL";
}

}  // namespace

void StartServices(int argc, char** argv) {
  InstallExceptionHandler();
  InstallInterruptHandlers(InterruptReport::kLine);
  OpenStandardFiles();
  StartDrives();
  StartProcess(argc, argv);
  StartConsole();
}

void RunDriver() {
  StartDir = CurrentDir(0);
  // Read before the arguments are looked at: even the help screen comes from the control file.
  ReadControlFile(ControlFilePath());

  switch (FindInfoWord()) {
    case InfoWord::kHelp:
      ShowHelp(0);
    case InfoWord::kVersion:
      WriteText(Output, ShortString(kBanner));
      WriteLineEnd(Output);
      CheckIo();
      Terminate(0);
    case InfoWord::kNone:
      break;
  }

  Arg1 = NormalisedArg(1);
  Arg2 = NormalisedArg(2);
  Arg3 = NormalisedArg(3);
  // After the trim, so a blank that an underscore gives at either end stays.
  ReplaceAll(Arg1, "_", " ");
  ReplaceAll(Arg2, "_", " ");

  ChooseMode();
  if (!(ExtractMode || RearchiveMode || TestMode || ListMode))
    ShowHelp(0);
  // The mode is chosen on the words as given, so that a host path cannot turn into a switch or
  // out of one; only the names are then shaped as paths.
  Arg1 = PathArg(1);
  if (ExtractMode)
    Arg2 = PathArg(2);
  // A mistyped switch would otherwise be a directory to create and extract into.
  if (Arg2.At(1) == '-' && !(TestMode || ListMode) && !IsExistingDirectory(PathArg(2)))
    ShowHelp(kUsageExitStatus);

  WriteText(Output, ShortString(kBanner));
  WriteLineEnd(Output);
  CheckIo();
  WriteLineEnd(Output);
  CheckIo();

  if (ExtractMode) {
    ExtractArchive(Arg1, Arg2);
  } else if (RearchiveMode) {
    Rearchive(Arg1, Arg2);
  } else if (TestMode) {
    TestArchive(Arg1);
  } else {
    ListArchive(Arg1);
  }

  ChangeDir(StartDir);
  CheckIo();
  Terminate(0);
}

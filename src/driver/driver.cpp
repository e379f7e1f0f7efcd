#include "driver/driver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archiver_lookup.h"
#include "archive/single_archive.h"
#include "archive/start_state.h"
#include "batch/rearchive.h"
#include "batch/shard.h"
#include "control/banner.h"
#include "control/control_file.h"
#include "control/control_tables.h"
#include "driver/help_screen.h"
#include "host/interrupt.h"
#include "host/standard_error.h"
#include "os2/console.h"
#include "os2/directory.h"
#include "os2/directory_search.h"
#include "os2/dos_error.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/process_environment.h"
#include "os2/text_file.h"

namespace {

// The command-line words in order, without the leading "-q" and "-n" words.
std::vector<ShortString> Words;
bool QuietWord = false;
bool DryRunWord = false;

// The first three words, upper-cased and trimmed; in the first two every underscore stands for a
// blank. Empty when missing.
ShortString Arg1;  // the archive, or the name or mask to rearchive
ShortString Arg2;  // the target directory, the target type, or a switch
ShortString Arg3;  // a switch

// The run mode; at most one is set, and none means the help screen.
bool ExtractMode = false;
bool RearchiveMode = false;
bool TestMode = false;
bool ListMode = false;

constexpr int kUsageExitStatus = 2;
constexpr int kUndefinedTargetExitStatus = 1;

// Word n (from 1), empty when there is none.
ShortString Word(std::size_t n) {
  return n <= Words.size() ? Words[n - 1] : ShortString();
}

// Each host argument is one word, blanks and all, as the shell gave it; an empty one names
// nothing and is left out.
void ReadWords() {
  for (int n = 1; n <= ProgramArgCount(); ++n) {
    const ShortString word = ProgramArg(n);
    if (word.Empty())
      continue;
    // Cut, it would name another file.
    if (!ProgramArgFits(n)) {
      WriteStandardError("duv2: the argument " + word.Str() +
                         "... is longer than 255 characters; name it from a nearer directory");
      Terminate(kUsageExitStatus);
    }
    Words.push_back(word);
  }
  while (!Words.empty() && (UpperStr(Words.front()) == "-Q" || UpperStr(Words.front()) == "-N")) {
    (UpperStr(Words.front()) == "-Q" ? QuietWord : DryRunWord) = true;
    Words.erase(Words.begin());
  }
}

ShortString NormalisedArg(std::size_t n) {
  ShortString arg = UpperStr(Word(n));
  Trim(arg);
  return arg;
}

bool NamesSomething(const ShortString& path) {
  ScopedSearch search;
  search.FindFirst(path, kAttrAnyEntry);
  return DosError == kNoError;
}

// A word as a path, in the case in which it was typed, so that a directory made from it gets that
// name: a leading "/" names a host path, which becomes the OS/2 path of the drive that holds it
// (kept as typed when none does); elsewhere "/" separates components like "\". An underscore
// stands for a blank, unless only the name as typed exists: Linux names are full of underscores.
ShortString PathWord(const ShortString& word) {
  ShortString typed = word;
  Trim(typed);
  ShortString onDrive;
  if (typed.Empty() || typed.At(1) != '/')
    ReplaceAll(typed, "/", "\\");
  else if (Os2PathOf(typed.View(), onDrive))
    typed = onDrive;
  ShortString blanks = typed;
  ReplaceAll(blanks, "_", " ");
  if (!(blanks == typed) && !NamesSomething(blanks) && NamesSomething(typed))
    return typed;
  return blanks;
}

// Switches count by their second character only, so "-T", "/T" and "XT" are all the same.
bool SecondCharIs(const ShortString& arg, char letter) {
  return arg.Length() >= 2 && arg.At(2) == letter;
}

// "/tmp/out" and an existing "/srv" name directories on Linux, whatever their second character;
// "/T", "/L" and a "/LIST" that names no directory stay the switches they always were.
bool IsHostPathWord(const ShortString& word) {
  if (word.Length() <= 2 || word.At(1) != '/')
    return false;
  return word.View().find('/', 1) != std::string_view::npos || DirectoryExists(PathWord(word));
}

void ChooseMode() {
  ExtractMode = RearchiveMode = TestMode = ListMode = false;
  if (Arg1.Empty() || Arg2.Empty())
    return;
  ExtractMode = IsHostPathWord(Arg2);
  if (ExtractMode)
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

// What the shell makes of an unquoted "*.zip 7z -r": several names before a type and an R
// switch. The switch is a real one here ("-R" or "/R"), so that a last name such as ARJ is never
// taken for it.
bool IsSeveralNames() {
  if (Words.size() <= 3)
    return false;
  const ShortString type = Word(Words.size() - 1);
  const ShortString last = UpperStr(Word(Words.size()));
  return last.Length() == 2 && (last.At(1) == '-' || last.At(1) == '/') && last.At(2) == 'R' &&
         type.At(1) != '-' && type.At(1) != '/';
}

enum class InfoWord { kNone, kHelp, kVersion };

// The first word anywhere on the command line that asks for the help screen or the version, as
// Linux programs take them ("-v", "-V" or "--version" for the version).
InfoWord FindInfoWord() {
  for (int n = 1; n <= ProgramArgCount(); ++n) {
    const ShortString word = UpperStr(ProgramArg(n));
    if (word == ShortString("-H") || word == ShortString("--HELP") || word == ShortString("-?"))
      return InfoWord::kHelp;
    if (word == ShortString("-V") || word == ShortString("--VERSION"))
      return InfoWord::kVersion;
  }
  return InfoWord::kNone;
}

// A target type as typed, for the new names it gives: "a.zip" to "7z" is "a.7z".
ShortString TypeWord(const ShortString& word) {
  ShortString type = word;
  Trim(type);
  ReplaceAll(type, "_", " ");
  return type;
}

// One line that says what is wrong, then the help screen and the usage status.
[[noreturn]] void UsageError(const std::string& why) {
  WriteStandardError("duv2: " + why);
  ShowHelp(kUsageExitStatus);
}

// A switch before the archive name (duv2 -r a.tgz zip) would be taken for the archive's name.
void EndIfSwitchFirst() {
  const ShortString first = Word(1);
  if (first.Length() < 2 || first.At(1) != '-' || NamesSomething(PathWord(first)))
    return;
  UsageError(first.Str() +
             " is a switch, and switches come after the archive name: duv2 a.zip -T, duv2 "
             "a.zip 7z -R");
}

// More than three words that are not names before a type and -R.
[[noreturn]] void EndWithTooManyWords() {
  for (std::size_t n = 2; n <= Words.size(); ++n) {
    if (UpperStr(Word(n)) == "-Q")
      UsageError("-q goes before the archive name: duv2 -q a.zip 7z -R");
  }
  UsageError(
      "more than three words, and not names before a type and -R; quote a name with "
      "blanks");
}

// A second word that begins with "-", is neither -T nor -L and names no directory.
[[noreturn]] void EndWithWrongSwitch(const ShortString& word) {
  if (UpperStr(word) == "-R")
    UsageError("-R comes after the type to convert to: duv2 a.zip 7z -R");
  UsageError(word.Str() +
             " is not a switch here: -T tests, -L lists, a type and -R converts, a directory "
             "extracts");
}

// The types of the entries that pass, upper-cased and trimmed, each once, blank-separated.
std::string TypeNames(const std::function<bool(const ArchiverEntry&)>& passes) {
  std::string names;
  for (const ArchiverEntry& entry : ArchiverTable) {
    ShortString name = UpperStr(entry.Type);
    Trim(name);
    if (name.Empty() || !passes(entry) ||
        (" " + names + " ").find(" " + name.Str() + " ") != std::string::npos)
      continue;
    names += (names.empty() ? "" : " ") + name.Str();
  }
  return names;
}

// A target type the control file does not define would convert nothing.
void EndIfTypeUndefined(const ShortString& type) {
  if (DefinesType(type))
    return;
  const std::string defined = TypeNames([](const ArchiverEntry&) { return true; });
  WriteStandardError("duv2: " + type.Str() + " is not a type " + ControlFileName.Str() +
                     " defines; it defines " + (defined.empty() ? "none" : defined));
  Terminate(kUndefinedTargetExitStatus);
}

// The defined types other than type whose add template is type's own, which therefore pack the
// same archive; empty when there are none.
std::string TypesPackingAs(const ShortString& type) {
  const ArchiverEntry* own = FindArchiverByType(type);
  if (own == nullptr || own->AddCmd.Empty())
    return std::string();
  return TypeNames([&](const ArchiverEntry& entry) {
    return UpperStr(entry.AddCmd) == UpperStr(own->AddCmd) &&
           !(UpperStr(entry.Type) == UpperStr(own->Type));
  });
}

// Where the word rules surprise, one line says what is done and how to ask for the other.
void HintAtWordRules() {
  const ShortString second = Word(2);
  if ((TestMode || ListMode) && SecondCharIs(Arg3, 'R') && DefinesType(Arg2)) {
    // The second letter decides before the -R: a type such as TLZ cannot be a target.
    const std::string same = TypesPackingAs(Arg2);
    WriteStandardError("duv2: " + second.Str() + " is taken as the " + (TestMode ? "-T" : "-L") +
                       " switch by its second letter, so the archive is " +
                       (TestMode ? "tested" : "listed") + ", not converted; " +
                       (same.empty() ? "a type whose second letter is T or L cannot be a target"
                                     : "convert to " + same + ", which packs the same"));
  } else if ((TestMode || ListMode) && second.At(1) != '-' && second.At(1) != '/') {
    WriteStandardError("duv2: " + second.Str() + " is taken as the " + (TestMode ? "-T" : "-L") +
                       " switch by its second letter, so the archive is " +
                       (TestMode ? "tested" : "listed") + "; to extract into the directory " +
                       second.Str() + ", type ./" + second.Str());
  } else if (ExtractMode && DefinesType(TypeWord(second)) && !DirectoryExists(PathWord(second))) {
    WriteStandardError("duv2: extracting into the new directory " + second.Str() +
                       "; to convert to " + UpperStr(TypeWord(second)).Str() +
                       " instead, add -R: duv2 " + Word(1).Str() + " " + second.Str() + " -R");
  }
}

// DUV2_QUIET=1, or "-q" before the archive name: a batch converted one archive at a time logs
// the archivers' output as a batch of several jobs does.
ArchiverOutput OutputWanted() {
  if (QuietWord)
    return ArchiverOutput::kLogged;
  const ShortString value = GetEnvVar("DUV2_QUIET");
  if (value == "1")
    return ArchiverOutput::kLogged;
  if (!value.Empty() && !(value == "0")) {
    WriteStandardError("duv2: DUV2_QUIET \"" + value.Str() +
                       "\" is neither 0 nor 1; the archivers' output is shown");
  }
  return ArchiverOutput::kConsole;
}

// "-n" before the archive name, or DUV2_DRY_RUN=1: a conversion only says what it would do.
bool DryRunWanted() {
  if (DryRunWord)
    return true;
  const ShortString value = GetEnvVar("DUV2_DRY_RUN");
  if (value == "1")
    return true;
  if (!value.Empty() && !(value == "0")) {
    WriteStandardError("duv2: DUV2_DRY_RUN \"" + value.Str() +
                       "\" is neither 0 nor 1; nothing is done");
    Terminate(kUsageExitStatus);
  }
  return false;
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

// A start directory deeper than this, as an OS/2 path, gets a drive of its own for the run: the
// archive names, the target directories and the filled commands, all at most 255 characters,
// would otherwise be cut or refused (a 193-character directory leaves no room for "UNZIP.EXE -t"
// and a name). 64 leaves a name and any template of the control files room enough.
constexpr std::size_t kDeepStartDir = 64;

// In a deep start directory, "a.zip" is named from a drive whose root is that directory
// ("W:\a.zip"), so that every path and command of the run stays short; the programs the run starts
// find the drive in DUV2_DRIVES. A word that climbs out of the directory ("..") or starts at a
// drive's root ("\x") could not be named from there, and would name another file: then the drives
// stay as they are.
void UseShortDriveForDeepStart() {
  std::size_t longest = 0;
  for (int n = 1; n <= ProgramArgCount(); ++n) {
    const std::string word = ProgramArg(n).Str();
    if (word.find("..") != std::string::npos || word.starts_with("\\"))
      return;
    const bool relative = !word.starts_with("/") && !(word.size() >= 2 && word[1] == ':');
    if (relative)
      longest = std::max(longest, word.size());
  }
  // Also a shallower directory when a name in it would not fit beside it.
  const std::size_t depth = CurrentDirLength();
  if (depth > kDeepStartDir || depth + 1 + longest > ShortString::kCapacity)
    MapDriveAtCurrentDir();
}

}  // namespace

RunEnd StartServices(int argc, char** argv) {
  InstallExceptionHandler();
  InstallInterruptHandlers(InterruptReport::kLine);
  OpenStandardFiles();
  if (RunEnd end = StartDrives())
    return end;
  if (RunEnd end = StartProcess(argc, argv))
    return end;
  StartConsole();
  return RunEnd::GoesOn();
}

void RunDriver() {
  UseShortDriveForDeepStart();
  StartDir = CurrentDir(0);
  // Read before the arguments are looked at: even the help screen comes from the control file.
  if (const RunEnd end = ReadControlFile(ControlFilePath()))
    EndProgram(end);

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

  ReadWords();
  std::vector<ShortString> masks;
  ShortString targetType;
  ShortString targetDir;
  if (IsSeveralNames()) {
    RearchiveMode = true;
    for (std::size_t n = 1; n + 2 <= Words.size(); ++n) {
      masks.push_back(UpperStr(PathWord(Word(n))));
      MaskWords.push_back(Word(n));
    }
    targetType = TypeWord(Word(Words.size() - 1));
  } else {
    // A fourth word would otherwise be dropped without a word, and with it what it named.
    if (Words.size() > 3)
      EndWithTooManyWords();
    EndIfSwitchFirst();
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
    Arg1 = UpperStr(PathWord(Word(1)));
    ArchiveWord = Word(1);
    masks.push_back(Arg1);
    MaskWords.push_back(ArchiveWord);
    targetType = TypeWord(Word(2));
    if (ExtractMode)
      targetDir = PathWord(Word(2));
    // A mistyped switch would otherwise be a directory to create and extract into.
    if (Arg2.At(1) == '-' && !(TestMode || ListMode) && !DirectoryExists(PathWord(Word(2))))
      EndWithWrongSwitch(Word(2));
  }
  if (RearchiveMode)
    EndIfTypeUndefined(targetType);
  // Only a conversion can say what it would do; an extract, test or list run would do it.
  const bool dryRun = DryRunWanted();
  if (dryRun && !RearchiveMode) {
    UsageError(
        "a dry run (-n or DUV2_DRY_RUN=1) is for conversions: duv2 -n a.zip 7z -R; nothing was "
        "done");
  }
  // Before the banner: a run with a wrong share of a batch must not start at all.
  Shard shard;
  if (RearchiveMode) {
    if (const RunEnd end = ShardWanted(shard))
      EndProgram(end);
  }
  const ArchiverOutput output = OutputWanted();

  // Quiet is quiet: without the banner the output is what the run itself has to say.
  if (output == ArchiverOutput::kConsole) {
    WriteText(Output, ShortString(kBanner));
    WriteLineEnd(Output);
    CheckIo();
    WriteLineEnd(Output);
    CheckIo();
  }

  if (Words.size() <= 3)
    HintAtWordRules();
  RunEnd end;
  if (ExtractMode) {
    end = ExtractArchive(Arg1, targetDir);
  } else if (RearchiveMode && dryRun) {
    end = DryRearchive(masks, targetType, shard);
  } else if (RearchiveMode) {
    end = Rearchive(masks, targetType, output, shard);
  } else if (TestMode) {
    end = TestArchive(Arg1);
  } else {
    end = ListArchive(Arg1);
  }
  // An operation that ends the run has said all there is to say, where the run left off.
  if (end)
    EndProgram(end);

  ChangeDir(StartDir);
  CheckIo();
  Terminate(0);
}

#include "duv2cmd/command_line.h"

#include <algorithm>
#include <array>

#include "host/host_lookup.h"
#include "host/host_path.h"
#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/directory_search.h"
#include "os2/dos_path.h"
#include "os2/os2_name.h"
#include "os2/path_mapping.h"
#include "support/short_string.h"

namespace {

constexpr std::array<std::string_view, 4> kProgramExtensions = {".EXE", ".COM", ".CMD", ".BAT"};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool HasDrive(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// "-x" and "/x" are switches; "/dir/..." is a host path.
bool IsSwitch(std::string_view word) {
  if (word.empty())
    return false;
  if (word[0] == '-')
    return true;
  return word[0] == '/' && word.find('/', 1) == word.npos;
}

// name, and name without a program extension when it has one.
std::vector<std::string> ProgramNames(const std::string& name) {
  std::vector<std::string> names = {name};
  for (std::string_view extension : kProgramExtensions) {
    if (name.size() > extension.size() &&
        SameIgnoringCase(std::string_view(name).substr(name.size() - extension.size()),
                         extension)) {
      names.push_back(name.substr(0, name.size() - extension.size()));
    }
  }
  return names;
}

bool MapPath(const std::string& word, std::string& host) {
  if (word.size() > static_cast<std::size_t>(ShortString::kCapacity))
    return false;
  return HostPathOf(ShortString(std::string_view(word)), host) == kNoError;
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The first program in dir, in byte order, whose name equals name ignoring a-z case.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& host,
                      HostProgramStamp& stamp) {
  std::vector<std::string> names = HostDirectoryNames(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& entry : names) {
    if (SameIgnoringCase(entry, name) && IsHostProgram(HostChild(dir, entry), stamp)) {
      host = HostChild(dir, entry);
      return true;
    }
  }
  return false;
}

// The first program that names spell in dirs, searched as FindProgram says, with what its stat
// showed.
bool SearchPathFor(const std::vector<std::string>& names, const std::vector<std::string>& dirs,
                   std::string& host, HostProgramStamp& stamp) {
  // Host programs are named in lower case, so a first pass by name alone finds them without
  // reading a directory; reading them all for every command (a system bin directory holds
  // thousands of names) would cost more than many an archiver run.
  for (const std::string& dir : dirs) {
    for (const std::string& name : names) {
      const std::string lower = LowerCase(name);
      // A name in lower case already is asked for once.
      for (const std::string& spelling :
           lower == name ? std::vector{name} : std::vector{name, lower}) {
        if (IsHostProgram(HostChild(dir, spelling), stamp)) {
          host = HostChild(dir, spelling);
          return true;
        }
      }
    }
  }
  for (const std::string& dir : dirs) {
    for (const std::string& name : names) {
      if (FindIgnoringCase(dir, name, host, stamp))
        return true;
    }
  }
  return false;
}

// A program FindProgram found on the search path, with the word and the directories it was found
// for.
struct FoundProgram {
  std::string Word;
  std::vector<std::string> Dirs;
  std::string Host;
  HostProgramStamp Stamp;
};

// One entry for each word looked up on the search path.
std::vector<FoundProgram> gFound;

std::string StartErrorText(int code) {
  switch (code) {
    case kAccessDenied:
      return "permission denied";
    case kBadExeFormat:
      return "not a program";
    default:
      return "error " + std::to_string(code);
  }
}

}  // namespace

CommandWords SplitCommandLine(std::string_view line) {
  CommandWords result;
  std::string word;
  bool inWord = false;  // an empty pair of quotes is a word too
  bool inQuotes = false;
  bool expectFile = false;
  const auto endWord = [&] {
    if (!inWord)
      return;
    if (expectFile) {
      result.OutputFile = word;
      expectFile = false;
    } else {
      result.Words.push_back(word);
    }
    word.clear();
    inWord = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      inQuotes = !inQuotes;
      inWord = true;
    } else if (inQuotes) {
      word += c;
    } else if (IsBlank(c)) {
      endWord();
    } else if (c == '>') {
      endWord();
      result.Output = OutputTarget::kReplaceFile;
      if (i + 1 < line.size() && line[i + 1] == '>') {
        result.Output = OutputTarget::kAppendToFile;
        ++i;
      }
      expectFile = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  endWord();
  result.MissingOutputFile = expectFile;
  return result;
}

bool FindProgram(const std::string& word, std::string& host) {
  const std::vector<std::string> names = ProgramNames(word);
  if (HasDrive(word) || word.find_first_of("/\\") != word.npos) {
    for (const std::string& name : names) {
      if (MapPath(name, host) && HostPathExists(host))
        return true;
    }
    return false;
  }
  // Only absolute directories: an archive unpacked into the current directory must not be able
  // to put a program of its own in the archiver's place.
  std::vector<std::string> dirs;
  for (const std::string& dir : HostSearchPath()) {
    if (!dir.empty() && dir[0] == '/')
      dirs.push_back(dir);
  }
  // A conversion runs the same few archivers for every archive: the program found before for this
  // word and search path is taken again while a stat shows the same file as when it was found.
  const auto known = std::find_if(gFound.begin(), gFound.end(), [&](const FoundProgram& found) {
    return found.Word == word && found.Dirs == dirs;
  });
  if (known != gFound.end() && IsSameHostProgram(known->Host, known->Stamp)) {
    host = known->Host;
    return true;
  }
  if (known != gFound.end())
    gFound.erase(known);
  HostProgramStamp stamp;
  if (!SearchPathFor(names, dirs, host, stamp))
    return false;
  gFound.push_back(FoundProgram{word, std::move(dirs), host, stamp});
  return true;
}

std::vector<std::string> ExpandWord(const std::string& word) {
  if (HoldsWildcard(word) && !IsSwitch(word)) {
    const std::size_t cut = word.find_last_of(HasDrive(word) ? "\\/:" : "\\/");
    const std::string dirPart = cut == word.npos ? std::string() : word.substr(0, cut + 1);
    const std::string mask = word.substr(dirPart.size());
    std::string hostDir = ".";
    const bool known = !HoldsWildcard(dirPart) && mask.size() <= ShortString::kCapacity &&
                       (dirPart.empty() || MapPath(dirPart, hostDir));
    std::vector<std::string> found;
    if (known) {
      for (const std::string& name : HostDirectoryNames(hostDir)) {
        if (IsOs2Name(name) &&
            MaskMatches(ShortString(std::string_view(mask)), ShortString(std::string_view(name)))) {
          found.push_back(name);
        }
      }
    }
    if (found.empty())
      return {word};
    std::sort(found.begin(), found.end(), Os2NameBefore);
    // An expanded name is a file, never an option: a file unpacked from an archive and named like
    // one (zip's -TT takes a command to run) must reach the program as a path.
    for (std::string& name : found) {
      if (!dirPart.empty())
        name = HostChild(hostDir, name);
      else if (name[0] == '-')
        name = "./" + name;
    }
    return found;
  }
  std::string host;
  if (HasDrive(word) && MapPath(word, host))
    return {host};
  return {word};
}

int PrepareCommand(std::string_view text, PreparedCommand& prepared) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start]))
    ++start;
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end]))
    ++end;
  if (!SameIgnoringCase(text.substr(start, end - start), "/C")) {
    WriteStandardError("duv2cmd: usage: duv2cmd /C command line");
    return kStatusUsage;
  }
  CommandWords command = SplitCommandLine(text.substr(end));
  if (command.MissingOutputFile) {
    WriteStandardError("duv2cmd: a file name must follow >");
    return kStatusRedirectFailed;
  }
  if (command.Words.empty())
    return 0;

  prepared.Name = command.Words[0];
  std::string program;
  if (!FindProgram(prepared.Name, program)) {
    WriteStandardError("duv2cmd: " + prepared.Name + ": program not found");
    return kStatusNotFound;
  }
  prepared.Argv = {program};
  for (std::size_t i = 1; i < command.Words.size(); ++i) {
    for (std::string& word : ExpandWord(command.Words[i]))
      prepared.Argv.push_back(std::move(word));
  }
  prepared.Output = command.Output;
  prepared.OutputFile = std::move(command.OutputFile);
  if (prepared.Output != OutputTarget::kInherited) {
    if (SameIgnoringCase(prepared.OutputFile, "NUL")) {
      prepared.OutputHost = "/dev/null";
    } else if (!MapPath(prepared.OutputFile, prepared.OutputHost)) {
      WriteStandardError("duv2cmd: " + prepared.OutputFile + ": invalid output file");
      return kStatusRedirectFailed;
    }
  }
  return -1;
}

namespace {

// The status and the line for a program that could not be started.
int StartFailure(const PreparedCommand& command, const HostRun& run) {
  if (run.OutputFailed) {
    WriteStandardError("duv2cmd: " + command.OutputFile +
                       ": cannot open for output: " + StartErrorText(run.Error));
    return kStatusRedirectFailed;
  }
  WriteStandardError("duv2cmd: " + command.Name + ": cannot start: " + StartErrorText(run.Error));
  return kStatusCannotStart;
}

}  // namespace

int RunCommandText(std::string_view text) {
  PreparedCommand command;
  const int status = PrepareCommand(text, command);
  if (status >= 0)
    return status;
  const HostRun run =
      RunHostProgram(command.Argv[0], command.Argv, command.Output, command.OutputHost);
  return run.Started ? run.Status : StartFailure(command, run);
}

// The command processor: runs a DOS-style command line ("/C " and a command) with a host program,
// started directly and never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host_process.h"

// Exit statuses of the command processor itself.
constexpr int kStatusRedirectFailed = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusCannotStart = 126;
constexpr int kStatusNotFound = 127;

// A command line split into words: blanks and tabs separate, a double quote starts or ends a
// group and is removed, and an unquoted ">" or ">>" takes the next word as the output file.
struct CommandWords {
  std::vector<std::string> Words;
  OutputTarget Output = OutputTarget::kInherited;
  std::string OutputFile;          // as written
  bool MissingOutputFile = false;  // a ">" with no word after it
};

CommandWords SplitCommandLine(std::string_view line);

// The host path of the program that the first word names: a word with a drive or a slash is a
// path; any other is looked up in the absolute directories of PATH ignoring a-z case, a trailing
// .EXE, .COM, .CMD or .BAT being optional. False when there is none.
bool FindProgram(const std::string& word, std::string& host);

// An argument word as the program gets it: a word with "*" or "?" that is no switch becomes the
// matching names of its directory (sorted, hidden names included) or stays as written when none
// match; a word that begins with a drive becomes its host path.
std::vector<std::string> ExpandWord(const std::string& word);

// A command line ready to run: the program, its arguments and where its output goes.
struct PreparedCommand {
  std::string Name;  // the first word, as written
  std::vector<std::string> Argv;
  OutputTarget Output = OutputTarget::kInherited;
  std::string OutputFile;  // as written
  std::string OutputHost;  // its host path
};

// Finds the program and expands the words of the command text (the command processor's arguments
// joined with blanks): -1 when the command is ready to run, else the exit status to end with (0
// for an empty command line), a failure explained in one line on the standard error.
int PrepareCommand(std::string_view text, PreparedCommand& prepared);

// Runs the command text (the command processor's arguments joined with blanks) and returns the
// exit status: the program's, 0 for an empty command line, or one of the statuses above, each
// failure explained in one line on the standard error.
int RunCommandText(std::string_view text);

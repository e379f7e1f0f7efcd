#include "archive/run_command.h"

#include <string>
#include <vector>

#include "archive/archiver_lookup.h"
#include "control/control_tables.h"
#include "duv2cmd/command_line.h"
#include "host/program_identity.h"
#include "host/standard_error.h"
#include "os2/directory.h"
#include "os2/dos_error.h"
#include "os2/dos_path.h"
#include "os2/path_mapping.h"
#include "os2/process.h"
#include "os2/process_environment.h"

namespace {

constexpr std::int32_t kMemoryThreshold = 4096;
const ShortString kRunPrefix = "/C ";

// Linux sets no COMSPEC, where OS/2 always did: without one, the command processor installed
// with the program runs the commands. It lies beside the program in the build tree, and in bin/
// beside lib/duv2/ once installed. An empty COMSPEC is set, so it is reported, not replaced.
ShortString CommandProcessor() {
  if (HasEnvVar("COMSPEC"))
    return GetEnvVar("COMSPEC");
  const ShortString beside = ExeDir() + "duv2cmd";
  if (FileExists(beside))
    return beside;
  return ExpandPath(ExeDir() + "..\\..\\bin\\duv2cmd");
}

// The build ID of the duv2cmd built with the program; empty: none is known.
std::string gBuiltInBuildId;

// True when the command processor to start is the duv2cmd built with the program, byte for byte:
// its command processor, built in, then does exactly what starting it would. Anything else at that
// path (another build, a wrapper, a recording script) is started as it is.
bool IsBuiltIn(const ShortString& program) {
  std::string host;
  return !gBuiltInBuildId.empty() && HostPathOf(program, host) == 0 &&
         HostProgramHasBuildId(host, gBuiltInBuildId);
}

// The console shows only the Msg01 report; this line is for whoever reads the host's error
// stream, because the fix is not obvious from a number.
void ExplainUnstartableProcessor(const ShortString& program, std::int32_t code) {
  if (!HasEnvVar("COMSPEC")) {
    WriteStandardError(
        "duv2: COMSPEC is not set and the command processor installed with the "
        "program, " +
        program.Str() + ", cannot be started (error " + std::to_string(code) +
        "); set COMSPEC to the path of duv2cmd");
    return;
  }
  if (program.Empty()) {
    WriteStandardError("duv2: COMSPEC is empty; set it to the path of duv2cmd");
    return;
  }
  WriteStandardError("duv2: the command processor COMSPEC names, " + program.Str() +
                     ", cannot be started (error " + std::to_string(code) +
                     "); set COMSPEC to the path of duv2cmd");
}

// A word as a shell would need it typed: as it stands when it holds only harmless characters,
// else in single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789+-_./=:,@%^") == std::string::npos;
  if (plain)
    return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace

std::string HostCommandText(const ShortString& commandText) {
  const CommandWords split = SplitCommandLine(commandText.View());
  std::string text;
  for (std::size_t i = 0; i < split.Words.size(); ++i) {
    std::vector<std::string> shown;
    std::string program;
    if (i == 0 && FindProgram(split.Words[0], program))
      shown.push_back(program.substr(program.rfind('/') + 1));
    else if (i == 0)
      shown.push_back(split.Words[0]);
    else
      shown = ExpandWord(split.Words[i]);
    for (const std::string& word : shown) {
      if (!text.empty())
        text += ' ';
      text += ShellWord(word);
    }
  }
  if (split.Output != OutputTarget::kInherited) {
    text += split.Output == OutputTarget::kAppendToFile ? " >> " : " > ";
    text += ShellWord(split.OutputFile);
  }
  return text;
}

ArchiverRun RunCommand(const ShortString& commandText) {
  ArchiverRun run;
  if (AvailableMemoryBelow(kMemoryThreshold)) {
    run.Result = kNotEnoughMemory;
  } else {
    const ShortString program = CommandProcessor();
    if (IsBuiltIn(program))
      ExecBuiltIn(RunCommandText, commandText);
    else
      ExecProgram(program, commandText);
    if (DosError != 0) {
      // Nothing ran, so the caller must not take the old exit status for this run's: a non-zero
      // result makes CheckRunResult report it before anyone looks at the status.
      run.Result = DosError;
      ExplainUnstartableProcessor(program, DosError);
    }
  }
  run.Status = LastExitCode();
  return run;
}

void UseBuiltInCommandProcessor(const char* buildId) {
  gBuiltInBuildId = buildId;
}

ArchiverRun RunTemplate(const ShortString& templateText, const ShortString& dir,
                        const ShortString& name, const ShortString& ext) {
  const std::string filled = FillTemplate(templateText, dir, name, ext);
  const ShortString command(filled);
  const std::size_t length = kRunPrefix.Length() + filled.size();
  if (length > ShortString::kCapacity) {
    WriteStandardError("duv2: the filled command would be " + std::to_string(length) +
                       " characters long, more than 255, and was not run: " + command.Str() +
                       "...");
    ArchiverRun refused;
    refused.Command = command;
    refused.Result = kFilenameTooLong;
    refused.Status = LastExitCode();
    return refused;
  }
  ArchiverRun run = RunCommand(kRunPrefix + command);
  run.Command = command;
  return run;
}

RunEnd CheckRunResult(std::int32_t code) {
  return RunEnd::WithReport(Msg01, code);
}

RunEnd CheckExitStatus(std::int32_t code) {
  return RunEnd::WithReport(Msg02, code);
}

RunEnd CheckRun(const ArchiverRun& run) {
  if (RunEnd end = CheckRunResult(run.Result))
    return end;
  return CheckExitStatus(run.Status);
}

// Running a command through the command processor named by COMSPEC, and the two failure reports.
#pragma once

#include <cstdint>
#include <string>

#include "os2/run_end.h"
#include "support/short_string.h"

// How one run of the command processor went.
struct ArchiverRun {
  // The command filled from a template, without "/C "; empty for RunCommand.
  ShortString Command;
  // 0 after a start, 8 when fewer than 4096 bytes were available (nothing started), 206 when the
  // filled command was longer than 255 characters (never run), or the start's non-zero code when
  // the command processor could not be started.
  std::int32_t Result = 0;
  // The command processor's exit status; after a run that did not start, the last one before it.
  std::int32_t Status = 0;
  bool Failed() const { return Result != 0 || Status != 0; }
};

// Starts the command processor with commandText and waits: COMSPEC, or when COMSPEC is absent from
// the environment the duv2cmd beside the program or in ..\..\bin\ from it (the installed layout).
// When that file is the duv2cmd built with the program (UseBuiltInCommandProcessor), the same
// command processor, built into the program, runs the command here instead, which saves starting
// duv2cmd.
ArchiverRun RunCommand(const ShortString& commandText);
// The build ID of the duv2cmd whose command processor is built into the program; until it is set,
// or when it is empty, the command processor is always started.
void UseBuiltInCommandProcessor(const char* buildId);
// Fills templateText (FillTemplate) and runs "/C " and the command as RunCommand does. A command
// text longer than 255 characters is never run, since the cut one would name other files: the
// result is then 206, with the command's first 255 characters, and one line on the standard error
// says why.
ArchiverRun RunTemplate(const ShortString& templateText, const ShortString& dir,
                        const ShortString& name, const ShortString& ext);
// The command text as the host runs it, for a line that explains a failure: the program's own
// name and each argument as the command processor gives it (drive paths as host paths), quoted
// as a shell would need it where it holds blanks or other special characters.
std::string HostCommandText(const ShortString& commandText);
// code 0: the run goes on. Otherwise the report with which it ends (EndProgram writes a line end,
// Msg01 for CheckRunResult or Msg02 for CheckExitStatus, code in decimal and a line end, and ends
// with status 1).
RunEnd CheckRunResult(std::int32_t code);
RunEnd CheckExitStatus(std::int32_t code);
// CheckRunResult of run's result, then CheckExitStatus of its status, always in this order.
RunEnd CheckRun(const ArchiverRun& run);

// Runs command texts through RunCommand with a chosen figure for the available memory, so that
// the tests can reach the memory threshold, which no real machine lets them choose.
//   run_command_probe BYTES TEXT [BYTES TEXT ...]
// Each run takes the memory figure BYTES. Only the last run is checked with CheckRun
// (CheckRunResult, then CheckExitStatus); the earlier ones just leave their status behind. Ends
// with 0 when the last run passes its checks.
#include <cstdlib>

#include "archive/run_command.h"
#include "os2/console.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"
#include "os2/io_error.h"
#include "os2/process_environment_testing.h"
#include "os2/text_file.h"

int main(int argc, char** argv) {
  InstallExceptionHandler();
  OpenStandardFiles();
  if (const RunEnd end = StartDrives())
    EndProgram(end);
  StartConsole();
  if (argc % 2 == 0)
    return 100;
  ArchiverRun run;
  for (int i = 1; i + 1 < argc; i += 2) {
    SetAvailableMemoryForTest(static_cast<std::int32_t>(std::atol(argv[i])));
    run = RunCommand(argv[i + 1]);
  }
  EndProgram(CheckRun(run));
}

// Runs command texts through RunCommand with a chosen figure for the available memory, so that
// the tests can reach the memory threshold, which no real machine lets them choose.
//   run_command_probe [-q] BYTES TEXT [[-q] BYTES TEXT ...]
// Each run takes the memory figure BYTES; -q passes ShowOutput::kNo. Only the last run is
// checked with CheckRunResult and CheckExitStatus; the earlier ones just leave their status
// behind. Ends with 0 when the last run passes its checks.
#include <cstdlib>
#include <cstring>

#include "archive/archive_state.h"
#include "archive/run_command.h"
#include "support/platform/drive_table.h"
#include "support/platform/io_error.h"
#include "support/platform/process.h"
#include "support/platform/process_testing.h"
#include "support/platform/text_file.h"

int main(int argc, char** argv) {
  InstallExceptionHandler();
  OpenStandardFiles();
  StartDrives();
  int i = 1;
  while (i < argc) {
    ShowOutput show = ShowOutput::kYes;
    if (std::strcmp(argv[i], "-q") == 0) {
      show = ShowOutput::kNo;
      ++i;
    }
    if (i + 1 >= argc)
      return 100;
    SetAvailableMemoryForTest(static_cast<std::int32_t>(std::atol(argv[i])));
    RunResult = RunCommand(argv[i + 1], show, ExitStatus);
    i += 2;
  }
  CheckRunResult(RunResult);
  CheckExitStatus(ExitStatus);
  Terminate(0);
}

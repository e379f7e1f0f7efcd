#include "os2/process.h"

#include <string>

#include "host/host_process.h"
#include "os2/console.h"
#include "os2/dos_error.h"
#include "os2/drive_table.h"
#include "os2/path_mapping.h"

namespace {

// The exit code of the last program started.
std::int32_t gExitCode = 0;

}  // namespace

void ExecProgram(const ShortString& path, const ShortString& text) {
  if (path.Empty()) {
    DosError = kFileNotFound;
    return;
  }
  std::string host;
  const std::int32_t mapped = HostPathOf(path, host);
  if (mapped != kNoError) {
    DosError = mapped;
    return;
  }
  const HostRun run = RunHostProgram(host, {host, text.Str()});
  if (!run.Started) {
    DosError = run.Error;
    return;
  }
  gExitCode = run.Status;
  DosError = kNoError;
  ResetConsoleColumn();
}

void ExecBuiltIn(BuiltInCommandProcessor processor, const ShortString& text) {
  WithFreshDrives([&] { gExitCode = processor(text.Str()); });
  DosError = kNoError;
  ResetConsoleColumn();
}

std::int32_t LastExitCode() {
  return gExitCode;
}

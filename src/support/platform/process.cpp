#include "support/platform/process.h"
#include "support/platform/process_testing.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <optional>
#include <string>

#include "support/platform/console.h"
#include "support/platform/dos_error.h"
#include "support/platform/host_command.h"
#include "support/platform/io_error.h"
#include "support/platform/os2_error.h"
#include "support/platform/path_mapping.h"

extern char** environ;

namespace {

std::string gArgumentText;  // the host arguments after the program's name, joined with blanks
ShortString gProgramPath;   // the program's own file as an OS/2 path
std::int32_t gExitCode = 0;
std::optional<std::int32_t> gMemoryForTest;
// umask can only be read by setting it: the value it had before the first change.
std::optional<mode_t> gStartMask;

bool IsArgumentSeparator(char c) {
  return c >= 1 && c <= 32;
}

bool NameMatches(const char* entry, const ShortString& name) {
  for (int i = 1; i <= name.Length(); ++i, ++entry) {
    if (*entry == '\0' || UpCaseChar(*entry) != UpCaseChar(name.At(i)))
      return false;
  }
  return *entry == '=';
}

// The kernel's estimate of what could be allocated without swapping; 0 when it cannot be read.
long long MemAvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:")
      return kilobytes * 1024;
  }
  return 0;
}

}  // namespace

void StartProcess(int argc, char** argv) {
  gArgumentText.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      gArgumentText += ' ';
    gArgumentText += argv[i];
  }
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  // A program that no drive holds has no OS/2 name, just like a current directory on no drive.
  if (length <= 0 || length == static_cast<ssize_t>(sizeof self) ||
      !Os2PathOf(std::string_view(self, static_cast<std::size_t>(length)), gProgramPath)) {
    RuntimeError(kInvalidDrive);
  }
}

ShortString ProgramArg(int n) {
  if (n == 0)
    return gProgramPath;
  if (n < 0)
    return ShortString();
  std::size_t pos = 0;
  for (int word = 1;; ++word) {
    while (pos < gArgumentText.size() && IsArgumentSeparator(gArgumentText[pos]))
      ++pos;
    if (pos == gArgumentText.size())
      return ShortString();
    std::size_t end = pos;
    while (end < gArgumentText.size() && !IsArgumentSeparator(gArgumentText[end]))
      ++end;
    if (word == n)
      return ShortString(std::string_view(gArgumentText).substr(pos, end - pos));
    pos = end;
  }
}

bool HasEnvVar(const ShortString& name) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (NameMatches(*entry, name))
      return true;
  }
  return false;
}

ShortString GetEnvVar(const ShortString& name) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (NameMatches(*entry, name))
      return ShortString(*entry + name.Length() + 1);
  }
  return ShortString();
}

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

void SetPrivateFileCreation(bool on) {
  if (on) {
    const mode_t previous = umask(077);
    if (!gStartMask)
      gStartMask = previous;
  } else if (gStartMask) {
    umask(*gStartMask);
  }
}

std::int32_t LastExitCode() {
  return gExitCode;
}

std::int32_t AvailableMemory() {
  if (gMemoryForTest)
    return *gMemoryForTest;
  const long long bytes = MemAvailableBytes() + static_cast<long long>(mallinfo2().fordblks);
  return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

void SetAvailableMemoryForTest(std::int32_t bytes) {
  gMemoryForTest = bytes;
}

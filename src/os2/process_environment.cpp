#include "os2/process_environment.h"
#include "os2/process_environment_testing.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/local_zone.h"
#include "host/os2_codes.h"
#include "host/unique_fd.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"

extern char** environ;

namespace {

// The host arguments after the program's name, each one word as the shell gave it.
std::vector<std::string> gArguments;
ShortString gProgramPath;  // the program's own file as an OS/2 path
std::optional<std::int32_t> gMemoryForTest;

bool NameMatches(const char* entry, const ShortString& name) {
  for (int i = 1; i <= name.Length(); ++i, ++entry) {
    if (*entry == '\0' || UpCaseChar(*entry) != UpCaseChar(name.At(i)))
      return false;
  }
  return *entry == '=';
}

// The kernel's estimate of what could be allocated without swapping; 0 when it cannot be read.
// Its line is among the first few of the file, which one read takes in whole.
long long MemAvailableBytes() {
  const UniqueFd meminfo(open("/proc/meminfo", O_RDONLY | O_CLOEXEC));
  if (!meminfo.Valid())
    return 0;
  std::array<char, 4096> text{};
  const ssize_t got = read(meminfo.Get(), text.data(), text.size() - 1);
  if (got <= 0)
    return 0;
  const std::string_view lines(text.data(), static_cast<std::size_t>(got));
  constexpr std::string_view kKey = "MemAvailable:";
  const std::size_t at = lines.rfind(kKey, 0) == 0 ? 0 : lines.find("\n" + std::string(kKey));
  if (at == std::string_view::npos)
    return 0;
  const char* number = text.data() + lines.find(':', at) + 1;
  return std::strtoll(number, nullptr, 10) * 1024;
}

}  // namespace

RunEnd StartProcess(int argc, char** argv) {
  PinLocalZone();
  gArguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  // A program that no drive holds has no OS/2 name, just like a current directory on no drive.
  if (length <= 0 || length == static_cast<ssize_t>(sizeof self) ||
      !Os2PathOf(std::string_view(self, static_cast<std::size_t>(length)), gProgramPath)) {
    return RunEnd::WithRuntimeError(kInvalidDrive);
  }
  return RunEnd::GoesOn();
}

ShortString ProgramArg(int n) {
  if (n == 0)
    return gProgramPath;
  if (n < 0 || n > ProgramArgCount())
    return ShortString();
  return ShortString(gArguments[static_cast<std::size_t>(n - 1)]);
}

int ProgramArgCount() {
  return static_cast<int>(gArguments.size());
}

bool ProgramArgFits(int n) {
  return n < 1 || n > ProgramArgCount() ||
         gArguments[static_cast<std::size_t>(n - 1)].size() <=
             static_cast<std::size_t>(ShortString::kCapacity);
}

bool HasEnvVar(const ShortString& name) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (NameMatches(*entry, name) && !IsPinnedZoneEntry(*entry))
      return true;
  }
  return false;
}

ShortString GetEnvVar(const ShortString& name) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (NameMatches(*entry, name) && !IsPinnedZoneEntry(*entry))
      return ShortString(*entry + name.Length() + 1);
  }
  return ShortString();
}

std::int32_t AvailableMemory() {
  if (gMemoryForTest)
    return *gMemoryForTest;
  const long long bytes = MemAvailableBytes() + static_cast<long long>(mallinfo2().fordblks);
  return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

bool AvailableMemoryBelow(std::int32_t bytes) {
  if (gMemoryForTest)
    return *gMemoryForTest < bytes;
  // The kernel takes as long to write /proc/meminfo as a run's other checks take together.
  if (static_cast<long long>(mallinfo2().fordblks) >= bytes)
    return false;
  return AvailableMemory() < bytes;
}

void SetAvailableMemoryForTest(std::int32_t bytes) {
  gMemoryForTest = bytes;
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

// Fuzz target for paths, the outside input that every file service maps: any text must expand
// to an absolute path without "." or ".." components, split back into itself, and map to a host
// path inside the drive it names (or be refused), never above it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "os2/dos_path.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"
#include "os2/path_mapping.h"

namespace {

// Drives C: (current directory C:\WORK) and D: in one private directory for the whole run.
struct FuzzDrives {
  FuzzDrives()
      : Root(std::filesystem::temp_directory_path() /
             ("duv2-fuzz-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(Root / "c" / "WORK");
    std::filesystem::create_directories(Root / "d");
    C = std::filesystem::canonical(Root / "c").string();
    D = std::filesystem::canonical(Root / "d").string();
    setenv("DUV2_DRIVES", ("C=" + C + ";D=" + D).c_str(), 1);
    // The drives take their current directory from the process's once, at the start; the
    // fuzzer's own directory comes back at once, because it names the corpus and the crash files
    // relative to it.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(Root / "c" / "WORK");
    if (const RunEnd end = StartDrives())
      EndProgram(end);
    std::filesystem::current_path(started);
  }
  ~FuzzDrives() { std::filesystem::remove_all(Root); }
  std::filesystem::path Root;
  std::string C;
  std::string D;
};

bool Within(const std::string& host, const std::string& root) {
  return host.compare(0, root.size(), root) == 0 &&
         (host.size() == root.size() || host[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzDrives drives;
  const ShortString path(std::string_view(reinterpret_cast<const char*>(data), size));

  const ShortString expanded = ExpandPath(path);
  if (expanded.Length() < 3 || expanded.At(2) != ':' || expanded.At(3) != '\\')
    std::abort();
  std::string_view rest = expanded.View().substr(3);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\\'), rest.size());
    if (rest.substr(0, end) == "." || rest.substr(0, end) == "..")
      std::abort();
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }

  ShortString dir;
  ShortString name;
  ShortString ext;
  SplitPath(path, dir, name, ext);
  if (!(dir + name + ext == path))
    std::abort();

  std::string host;
  const std::int32_t code = HostPathOf(path, host);
  if (code != 0 && code != 15 && code != 206)
    std::abort();
  const bool hostPath = !path.Empty() && path.At(1) == '/';
  if (code == 0 && !hostPath && !Within(host, drives.C) && !Within(host, drives.D))
    std::abort();
  return 0;
}

// Fuzz target for the control-file reader: any bytes as DUV2.CTL must load within the tables'
// limits, without a run-time error and without reading past a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "control/control_file.h"
#include "control/control_tables.h"
#include "control/control_tables_testing.h"
#include "support/platform/io_error.h"

namespace {

// One private directory for the whole run, removed when the process ends.
struct FuzzDir {
  FuzzDir()
      : Dir(std::filesystem::temp_directory_path() /
            ("duv2-fuzz-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directory(Dir);
  }
  ~FuzzDir() { std::filesystem::remove_all(Dir); }
  std::filesystem::path Dir;
};

std::filesystem::path ControlFilePath() {
  static const FuzzDir dir;
  return dir.Dir / "DUV2.CTL";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = ControlFilePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ResetControlTablesForTest();
  ReadControlFile(ShortString(path.string()));
  if (PendingIoError != 0 || HelpCount() > kMaxHelpLines || ArchiverCount() > kMaxArchivers)
    std::abort();
  for (const ShortString& line : HelpLines) {
    if (line.Length() > ShortString::kCapacity - 7)
      std::abort();  // "HlpMsg " comes first
  }
  // The program keeps its tables to the end; here each input's go, so that no run leaks.
  ResetControlTablesForTest();
  return 0;
}

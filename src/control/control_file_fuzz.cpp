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
#include "support/platform/io_error.h"

namespace {

const std::filesystem::path& ControlFilePath() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("duv2-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directory(dir);
    std::atexit([] { std::filesystem::remove_all(ControlFilePath().parent_path()); });
    return dir / "DUV2.CTL";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& path = ControlFilePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ResetControlTablesForTest();
  ReadControlFile(ShortString(path.string()));
  if (PendingIoError != 0 || HelpCount > kMaxHelpLines || ArchiverCount > kMaxArchivers ||
      HelpCount != static_cast<int>(HelpLines.size()) ||
      ArchiverCount != static_cast<int>(ArchiverTable.size())) {
    std::abort();
  }
  for (const ShortString* line : HelpLines) {
    if (line->Length() > ShortString::kCapacity - 7)
      std::abort();  // "HlpMsg " comes first
  }
  return 0;
}

// Fuzz target for the control-file reader: any bytes as DUV2.CTL must load within the tables'
// limits, without a run-time error and without reading past a line. The bytes are read from
// memory, through the same buffering and line rules as a file's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "control/control_file_testing.h"
#include "control/control_tables.h"
#include "control/control_tables_testing.h"
#include "os2/io_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetControlTablesForTest();
  ReadControlText(std::string_view(reinterpret_cast<const char*>(data), size));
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

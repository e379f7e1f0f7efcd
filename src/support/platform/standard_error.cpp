#include "support/platform/standard_error.h"

#include <unistd.h>

#include <string>

#include "support/platform/host_io.h"

void WriteStandardError(std::string_view line) {
  std::string text(line);
  text += '\n';
  // A failed write is dropped: there is nowhere left to report it.
  static_cast<void>(WriteAllToHost(STDERR_FILENO, text.data(), text.size()));
}

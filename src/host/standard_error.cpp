#include "host/standard_error.h"

#include <unistd.h>

#include <string>

#include "host/host_io.h"
#include "host/interrupt.h"

void WriteStandardError(std::string_view line) {
  std::string text(line);
  text += '\n';
  // There is nowhere left to report a failed write; a conversion that can no longer tell what it
  // does ends as after SIGPIPE.
  if (WriteAllToHost(STDERR_FILENO, text.data(), text.size()) != 0)
    static_cast<void>(InterruptForLostOutput());
}

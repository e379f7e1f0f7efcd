#include "support/platform/standard_error.h"

#include <unistd.h>

#include <cerrno>
#include <string>

void WriteStandardError(std::string_view line) {
  std::string text(line);
  text += '\n';
  const char* bytes = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, bytes, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

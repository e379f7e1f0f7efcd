#include "host/host_io.h"

#include <unistd.h>

#include <cerrno>

int WriteAllToHost(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0)
      return errno;
    // A disk that takes nothing is full, or the file has reached its size limit.
    if (written == 0)
      return ENOSPC;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

#include "host/unique_fd.h"

#include <unistd.h>

#include <cerrno>

int UniqueFd::Close() {
  return close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0)
    close(fd_);
  fd_ = fd;
}

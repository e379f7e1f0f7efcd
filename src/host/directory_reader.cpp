#include "host/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "host/unique_fd.h"

void DirectoryReader::Closer::operator()(void* stream) const {
  closedir(static_cast<DIR*>(stream));
}

DirectoryReader::DirectoryReader(const std::string& host) : stream_(opendir(host.c_str())) {
  if (stream_ == nullptr)
    error_ = errno;
}

DirectoryReader::DirectoryReader(int fd) {
  // fdopendir takes the descriptor it is given; the caller's stays open for the entries.
  UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) {
    error_ = errno;
    return;
  }
  stream_.reset(fdopendir(copy.Get()));
  if (stream_ == nullptr) {
    error_ = errno;
    return;
  }
  static_cast<void>(copy.Release());
}

const char* DirectoryReader::Next() {
  if (stream_ == nullptr || error_ != 0)
    return nullptr;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(static_cast<DIR*>(stream_.get()));
    if (entry == nullptr) {
      error_ = errno;
      return nullptr;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      return entry->d_name;
  }
}

// Reading a host directory's names, the descriptor closed when the reader goes. Only platform
// sources include this.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/unique_fd.h"

class DirectoryReader {
 public:
  // Opens the directory at host.
  explicit DirectoryReader(const std::string& host);
  // Reads the directory open as fd, which stays open and owned by the caller; the names come from
  // where its offset stands.
  explicit DirectoryReader(int fd);
  // 0 while the reader is open and has failed no read; else the errno of the failed open or read.
  int Error() const { return error_; }
  // The next name, "." and ".." left out; nullptr at the end and after a failure (see Error).
  // The text lasts until the next call.
  const char* Next();
  // As Next, but only among the names of the first read of the host: nullptr once they are done,
  // and Ended tells whether the directory ended there (false when names may follow).
  const char* NextOfFirstRead();
  bool Ended() const { return end_; }

 private:
  UniqueFd owned_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t offset_ = 0;
  bool read_ = false;
  bool end_ = false;
  int error_ = 0;
};

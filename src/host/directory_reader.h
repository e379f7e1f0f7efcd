// Reading a host directory's names, the stream closed when the reader goes. Only platform sources
// include this.
#pragma once

#include <memory>
#include <string>

class DirectoryReader {
 public:
  // Opens the directory at host.
  explicit DirectoryReader(const std::string& host);
  // Opens the directory open as fd, which stays open and owned by the caller.
  explicit DirectoryReader(int fd);
  // 0 while the reader is open and has failed no read; else the errno of the failed open or read.
  int Error() const { return error_; }
  // The next name, "." and ".." left out; nullptr at the end and after a failure (see Error).
  // The text lasts until the next call.
  const char* Next();

 private:
  // The host's directory stream, kept opaque so that this header needs no system header.
  struct Closer {
    void operator()(void* stream) const;
  };
  std::unique_ptr<void, Closer> stream_;
  int error_ = 0;
};

#include "host/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace {

// As much as the C library's own directory streams read at once.
constexpr std::size_t kBufferSize = 32 * 1024;

}  // namespace

// The entries are read with getdents64 itself: a directory stream would first fstat the
// descriptor only to size its buffer, one call more for every directory a tree walk lists.
DirectoryReader::DirectoryReader(const std::string& host)
    : owned_(open(host.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC)) {
  fd_ = owned_.Get();
  if (!owned_.Valid())
    error_ = errno;
}

DirectoryReader::DirectoryReader(int fd) : fd_(fd) {
  if (fd_ < 0)
    error_ = EBADF;
}

const char* DirectoryReader::Next() {
  if (fd_ < 0 || error_ != 0 || end_)
    return nullptr;
  // Not zeroed: only what getdents64 fills is read, and zeroing would touch every page of the
  // buffer for the few entries of a small directory.
  if (buffer_ == nullptr)
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  for (;;) {
    if (offset_ >= filled_) {
      const ssize_t length = getdents64(fd_, buffer_.get(), kBufferSize);
      if (length <= 0) {
        if (length < 0)
          error_ = errno;
        end_ = true;
        return nullptr;
      }
      filled_ = static_cast<std::size_t>(length);
      offset_ = 0;
      read_ = true;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + offset_);
    offset_ += entry->d_reclen;
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      return entry->d_name;
  }
}

const char* DirectoryReader::NextOfFirstRead() {
  // A read that gave fewer names than fit says nothing of the end: only a read that gives none
  // does.
  if (read_ && offset_ >= filled_)
    return nullptr;
  return Next();
}

#include "host/tree_cursor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/directory_reader.h"

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

bool TreeCursor::PlaceOf(int fd, Place& place) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    return false;
  place = Place{info.st_dev, info.st_ino, info.st_mode};
  return true;
}

int TreeCursor::Open(const std::string& top, Top link) {
  const int flags = link == Top::kRefuseLink ? kDirectoryFlags : kDirectoryFlags & ~O_NOFOLLOW;
  UniqueFd fd(open(top.c_str(), flags));
  if (!fd.Valid()) {
    // With O_DIRECTORY a link may give ENOTDIR rather than ELOOP.
    const int error = errno;
    struct stat info {};
    if (link == Top::kRefuseLink && lstat(top.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
      return ELOOP;
    return error;
  }
  Place place;
  if (!PlaceOf(fd.Get(), place))
    return errno;
  fd_ = std::move(fd);
  current_ = place;
  above_.clear();
  return 0;
}

int TreeCursor::OpenAt(int dir) {
  UniqueFd fd(openat(dir, ".", kDirectoryFlags));
  Place place;
  if (!fd.Valid() || !PlaceOf(fd.Get(), place))
    return errno;
  fd_ = std::move(fd);
  current_ = place;
  above_.clear();
  return 0;
}

int TreeCursor::Enter(const std::string& name) {
  UniqueFd child(openat(fd_.Get(), name.c_str(), kDirectoryFlags));
  if (!child.Valid())
    return errno;
  Place place;
  if (!PlaceOf(child.Get(), place))
    return errno;
  // A directory that may be listed but not searched opens, but gives no way back through "..":
  // it is refused while the way back is still open, so one such directory never ends the walk.
  if (!UniqueFd(openat(child.Get(), "..", kDirectoryFlags)).Valid())
    return errno;
  above_.push_back(Above{current_, above_.size() < kHeldLevels ? std::move(fd_) : UniqueFd()});
  current_ = place;
  fd_ = std::move(child);
  return 0;
}

int TreeCursor::Leave() {
  Above& above = above_.back();
  if (above.Fd.Valid()) {
    fd_ = std::move(above.Fd);
    current_ = above.At;
    above_.pop_back();
    return 0;
  }
  UniqueFd parent(openat(fd_.Get(), "..", kDirectoryFlags));
  if (!parent.Valid())
    return errno;
  Place place;
  if (!PlaceOf(parent.Get(), place))
    return errno;
  const Place& expected = above.At;
  if (place.Device != expected.Device || place.Inode != expected.Inode)
    return ESTALE;
  current_ = place;
  above_.pop_back();
  fd_ = std::move(parent);
  return 0;
}

int ReadSortedNames(int fd, std::vector<std::string>& names) {
  names.clear();
  DirectoryReader reader(fd);
  while (const char* name = reader.Next())
    names.emplace_back(name);
  std::sort(names.begin(), names.end());
  return reader.Error();
}

int ReadSomeSortedNames(int fd, std::vector<std::string>& names, bool& complete) {
  names.clear();
  DirectoryReader reader(fd);
  while (const char* name = reader.NextOfFirstRead())
    names.emplace_back(name);
  std::sort(names.begin(), names.end());
  complete = reader.Ended();
  return reader.Error();
}

bool ReadLinkAt(int dir, const std::string& name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
    if (length < 0)
      return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

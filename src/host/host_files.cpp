#include "host/host_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/os2_error.h"

namespace {

// rename() would replace the target; renameat2 refuses, and link() is the fallback on file
// systems without RENAME_NOREPLACE. A file system with neither gets a test just before the
// rename, which leaves only a narrow window.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return -1;
  if (link(from.c_str(), to.c_str()) == 0)
    return unlink(from.c_str());
  if (errno != EPERM && errno != EOPNOTSUPP)
    return -1;
  struct stat info {};
  if (lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

}  // namespace

std::string MakeRunDirectory(const std::string& prefix, int& code) {
  std::vector<char> name(prefix.begin(), prefix.end());
  name.insert(name.end(), kRunDirectoryRandomLength, 'X');
  name.push_back('\0');
  code = 0;
  if (mkdtemp(name.data()) == nullptr) {
    code = Os2CodeFromErrnoAt(errno, prefix);
    return std::string();
  }
  return std::string(name.data());
}

int RemoveHostFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : Os2CodeFromErrnoAt(errno, path);
}

int RemoveEmptyHostDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? 0 : Os2CodeFromErrnoAt(errno, path);
}

std::int32_t MoveHostFileWithoutReplacing(const std::string& from, const std::string& to) {
  if (MoveWithoutReplacing(from, to) == 0)
    return 0;
  return errno == EEXIST ? kAccessDenied : Os2CodeFromErrnoAt(errno, to);
}

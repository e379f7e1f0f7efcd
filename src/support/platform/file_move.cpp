#include "support/platform/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/platform/io_error.h"
#include "support/platform/os2_error.h"
#include "support/platform/path_mapping.h"
#include "support/platform/unique_fd.h"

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

// A crash right after the move must not leave the name on an empty file.
int SyncFile(const std::string& host) {
  UniqueFd handle(open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (!handle.Valid())
    return -1;
  const int synced = fsync(handle.Get());
  // The caller reports fsync's errno, not close's.
  const int saved = errno;
  static_cast<void>(handle.Close());
  errno = saved;
  return synced;
}

}  // namespace

ShortString PrivateNameBeside(const ShortString& path) {
  const ShortString suffix("$" + std::to_string(getpid()));
  return CopyStr(path, 1, ShortString::kCapacity - suffix.Length()) + suffix;
}

void MoveFile(const ShortString& oldName, const ShortString& newName) {
  std::string from;
  std::string to;
  std::int32_t code = HostPathOf(oldName, from);
  if (code == 0)
    code = HostPathOf(newName, to);
  if (code != 0) {
    SetIoErrorFromOs2(code);
    return;
  }
  if (SyncFile(from) != 0 || MoveWithoutReplacing(from, to) != 0)
    SetIoErrorFromErrno(errno);
}

std::int32_t MoveHostFileWithoutReplacing(const std::string& from, const std::string& to) {
  if (MoveWithoutReplacing(from, to) == 0)
    return 0;
  return errno == EEXIST ? kAccessDenied : Os2CodeFromErrnoAt(errno, to);
}

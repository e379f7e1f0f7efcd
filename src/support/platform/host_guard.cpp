#include "support/platform/host_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "support/platform/drives.h"
#include "support/platform/interrupt.h"
#include "support/platform/os2_error.h"

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i)
    path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

// The longest prefix that the host can resolve, with the missing rest appended: a directory that
// is about to be created must compare equal to the one it will be.
std::string Resolve(const std::string& host) {
  const std::vector<std::string> parts = Components(host);
  for (std::size_t count = parts.size() + 1; count-- > 0;) {
    char resolved[PATH_MAX];
    if (realpath(Joined(parts, count).c_str(), resolved) == nullptr)
      continue;
    std::vector<std::string> result = Components(resolved);
    for (std::size_t i = count; i < parts.size(); ++i) {
      if (parts[i] == "..") {
        if (!result.empty())
          result.pop_back();
      } else if (parts[i] != ".") {
        result.push_back(parts[i]);
      }
    }
    return Joined(result, result.size());
  }
  return "/";
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The lock file this process holds; its descriptor stays open, and so locked, until the process
// ends.
std::string HeldLockPath;

}  // namespace

std::int32_t CanonicalHostPath(const ShortString& path, std::string& canonical) {
  std::string host;
  const std::int32_t code = HostPathOf(path, host);
  if (code != 0)
    return code;
  canonical = Resolve(host);
  return 0;
}

bool HostPathWithin(const std::string& inner, const std::string& outer) {
  if (inner.compare(0, outer.size(), outer) != 0)
    return false;
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

std::int32_t CheckOwner(const ShortString& path) {
  std::string host;
  const std::int32_t code = HostPathOf(path, host);
  if (code != 0)
    return code;
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0)
    return errno == ENOENT ? kNoError : Os2CodeFromErrno(errno);
  return info.st_uid == geteuid() ? kNoError : kAccessDenied;
}

std::int32_t LockTempDir(const ShortString& dir, LockWait wait) {
  std::string canonical;
  const std::int32_t code = CanonicalHostPath(dir, canonical);
  if (code != 0)
    return code;
  const std::size_t slash = canonical.rfind('/');
  if (canonical == "/" || slash == std::string::npos)
    return kInvalidParameter;
  const std::string lockPath =
      canonical.substr(0, slash + 1) + UpperAscii(canonical.substr(slash + 1)) + ".LCK";
  // flock belongs to the open file description: a second descriptor in this process would wait
  // for the first one forever.
  if (lockPath == HeldLockPath)
    return kNoError;
  // Read-only is enough for flock and lets runs of other users share a lock file; the lock file
  // must not be a link that makes the open create a file elsewhere; archivers must not inherit it.
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // With O_CREAT only a directory on the way can be missing.
  if (fd < 0)
    return errno == ENOENT ? kPathNotFound : Os2CodeFromErrno(errno);
  const int operation = wait == LockWait::kYes ? LOCK_EX : LOCK_EX | LOCK_NB;
  int result = -1;
  int error = EINTR;
  // Checked before every try: an interrupt that came before the wait began would not stop it.
  while (error == EINTR && PendingInterrupt() == 0) {
    result = flock(fd, operation);
    error = result == 0 ? 0 : errno;
  }
  if (result != 0) {
    close(fd);
    if (error == EINTR)
      return kInterrupted;
    return error == EWOULDBLOCK ? kSharingViolation : Os2CodeFromErrno(error);
  }
  HeldLockPath = lockPath;
  return kNoError;
}

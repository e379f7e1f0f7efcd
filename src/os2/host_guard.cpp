#include "os2/host_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/host_path.h"
#include "host/interrupt.h"
#include "host/os2_error.h"
#include "host/unique_fd.h"
#include "os2/drive_table.h"
#include "os2/os2_name.h"
#include "os2/path_mapping.h"

namespace {

// Every symbolic link on the way is followed, also one whose target does not exist (yet), and the
// missing rest is appended as spelt: a directory that is about to be created, or a link whose
// target is away for a moment, must compare equal to what it will be.
std::string ResolveLinks(const std::string& host) {
  // Past this many links the path is a loop; what has been resolved so far stands for it.
  constexpr int kMaxLinks = 40;
  std::vector<std::string> pending = SplitHostPath(host);
  std::vector<std::string> resolved;
  // A drive's root was made canonical when the drive was mapped, and every path on the drive is
  // built on it: only what lies below it is looked at. A "." or ".." must meet the links first.
  const bool plain = std::none_of(pending.begin(), pending.end(), [](const std::string& part) {
    return part == "." || part == "..";
  });
  HostComponents below;
  const int drive = plain ? DriveOfHost(host, below) : 0;
  if (drive != 0) {
    resolved = SplitHostPath(DriveRoot(drive));
    pending = std::move(below);
  }
  std::reverse(pending.begin(), pending.end());
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part == ".")
      continue;
    if (part == "..") {
      if (!resolved.empty())
        resolved.pop_back();
      continue;
    }
    resolved.push_back(part);
    const std::string path = JoinHostPath("/", resolved);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || ++links > kMaxLinks)
      continue;
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
      continue;
    target.resize(static_cast<std::size_t>(length));
    resolved.pop_back();
    if (!target.empty() && target[0] == '/')
      resolved.clear();
    const std::vector<std::string> parts = SplitHostPath(target);
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  }
  return JoinHostPath("/", resolved);
}

// The lock files this process holds; their descriptors stay open, and so locked, until the
// process ends.
std::vector<std::string> gHeldLockPaths;

// NAME.LCK beside the directory whose canonical host path is canonical, NAME being its last
// component upper-cased.
std::int32_t LockPathOf(const std::string& canonical, std::string& lockPath) {
  const std::size_t slash = canonical.rfind('/');
  if (canonical == "/" || slash == std::string::npos)
    return kInvalidParameter;
  lockPath = canonical.substr(0, slash + 1) + UpCasedName(canonical.substr(slash + 1)) + ".LCK";
  return kNoError;
}

}  // namespace

std::int32_t CanonicalHostPath(const ShortString& path, std::string& canonical) {
  std::string host;
  const std::int32_t code = HostPathOf(path, host);
  if (code != 0)
    return code;
  canonical = ResolveLinks(host);
  return 0;
}

std::string CanonicalOfHost(const std::string& host) {
  return ResolveLinks(host);
}

std::int32_t CheckOwner(const ShortString& path) {
  std::string host;
  const std::int32_t code = HostPathOf(path, host);
  return code != 0 ? code : CheckHostOwner(host);
}

std::int32_t CheckHostOwner(const std::string& host) {
  struct stat info {};
  if (lstat(WithoutTrailingSlashes(host).c_str(), &info) != 0)
    return errno == ENOENT ? kNoError : Os2CodeFromErrno(errno);
  return info.st_uid == geteuid() ? kNoError : kAccessDenied;
}

std::int32_t LockTempDir(const ShortString& dir, LockWait wait) {
  std::string canonical;
  const std::int32_t code = CanonicalHostPath(dir, canonical);
  return code != 0 ? code : LockCanonicalDir(canonical, wait);
}

std::int32_t LockCanonicalDir(const std::string& canonical, LockWait wait) {
  std::string lockPath;
  const std::int32_t code = LockPathOf(canonical, lockPath);
  if (code != 0)
    return code;
  // flock belongs to the open file description: a second descriptor in this process would wait
  // for the first one forever.
  if (std::find(gHeldLockPaths.begin(), gHeldLockPaths.end(), lockPath) != gHeldLockPaths.end())
    return kNoError;
  // Read-only is enough for flock and lets runs of other users share a lock file; the lock file
  // must not be a link that makes the open create a file elsewhere; archivers must not inherit it.
  UniqueFd fd(open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  // With O_CREAT only a directory on the way can be missing.
  if (!fd.Valid())
    return errno == ENOENT ? kPathNotFound : Os2CodeFromErrno(errno);
  const int operation = wait == LockWait::kYes ? LOCK_EX : LOCK_EX | LOCK_NB;
  int result = -1;
  int error = EINTR;
  // Checked before every try: an interrupt that came before the wait began would not stop it.
  while (error == EINTR && PendingInterrupt() == 0) {
    result = flock(fd.Get(), operation);
    error = result == 0 ? 0 : errno;
  }
  if (result != 0) {
    if (error == EINTR)
      return kInterrupted;
    return error == EWOULDBLOCK ? kSharingViolation : Os2CodeFromErrno(error);
  }
  // The descriptor stays open, and so the lock held, until the process ends.
  static_cast<void>(fd.Release());
  gHeldLockPaths.push_back(lockPath);
  return kNoError;
}

bool HasLockFile(const std::string& canonical) {
  std::string lockPath;
  struct stat info {};
  return LockPathOf(canonical, lockPath) == 0 && lstat(lockPath.c_str(), &info) == 0;
}

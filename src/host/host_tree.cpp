#include "host/host_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "host/host_path.h"
#include "host/os2_error.h"
#include "host/tree_cursor.h"
#include "host/unique_fd.h"

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOwnerAccess = S_IRWXU;
constexpr mode_t kCopiedPermissions = S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX;

class FirstFailure {
 public:
  void Note(int error) {
    if (code_ == 0 && error != 0)
      code_ = Os2CodeFromErrno(error);
  }
  std::int32_t Code() const { return code_; }

 private:
  std::int32_t code_ = 0;
};

// Enters the subdirectory name for clearing. An archive may extract a directory that its owner
// may not list, enter or change; on OS/2 that never protected what lies inside, so the owner gets
// that access back, once, before the directory is worked on.
int EnterForClearing(TreeCursor& cursor, const std::string& name) {
  int error = cursor.Enter(name);
  if (error == EACCES) {
    // fchmodat refuses a link here, so a name swapped for a link since it was looked at cannot
    // change the link's target.
    struct stat info {};
    if (fstatat(cursor.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        fchmodat(cursor.Fd(), name.c_str(), (info.st_mode & 07777) | kOwnerAccess,
                 AT_SYMLINK_NOFOLLOW) != 0)
      return error;
    return cursor.Enter(name);
  }
  if (error == 0 && (cursor.CurrentMode() & kOwnerAccess) != kOwnerAccess)
    static_cast<void>(fchmod(cursor.Fd(), (cursor.CurrentMode() & 07777) | kOwnerAccess));
  return error;
}

struct ClearFrame {
  std::string Name;  // in the directory above; empty at the top
  std::vector<std::string> Pending;
  // Whether Pending held every name the directory had; a subdirectory is listed with one read of
  // the host, and its removal shows whether that was all.
  bool Complete = true;
};

// Clears below the directory open in cursor. With a top that is removed next, the top too is
// listed with one read, and topComplete tells whether that was all of it.
std::int32_t ClearOpenTree(TreeCursor& cursor, bool* topComplete = nullptr) {
  FirstFailure failure;
  std::vector<ClearFrame> frames(1);
  if (topComplete == nullptr) {
    failure.Note(ReadSortedNames(cursor.Fd(), frames.back().Pending));
  } else {
    failure.Note(ReadSomeSortedNames(cursor.Fd(), frames.back().Pending, *topComplete));
  }
  // Enters the subdirectory name and lists it: with one read, or, once a removal found more in
  // it, to its end.
  const auto enter = [&](const std::string& name, bool whole) {
    const int error = EnterForClearing(cursor, name);
    if (error != 0) {
      // An empty directory that cannot be entered can still go.
      if (unlinkat(cursor.Fd(), name.c_str(), AT_REMOVEDIR) != 0)
        failure.Note(error);
      return;
    }
    ClearFrame frame{name, {}, true};
    failure.Note(whole ? ReadSortedNames(cursor.Fd(), frame.Pending)
                       : ReadSomeSortedNames(cursor.Fd(), frame.Pending, frame.Complete));
    frames.push_back(std::move(frame));
  };
  while (!frames.empty()) {
    if (frames.back().Pending.empty()) {
      if (frames.size() == 1)
        break;
      const std::string name = std::move(frames.back().Name);
      const bool complete = frames.back().Complete;
      frames.pop_back();
      const int error = cursor.Leave();
      if (error != 0) {
        failure.Note(error);
        return failure.Code();
      }
      if (unlinkat(cursor.Fd(), name.c_str(), AT_REMOVEDIR) == 0)
        continue;
      if (!complete && (errno == ENOTEMPTY || errno == EEXIST))
        enter(name, true);
      else
        failure.Note(errno);
      continue;
    }
    const std::string name = std::move(frames.back().Pending.back());
    frames.back().Pending.pop_back();
    // Unlinked before anything else: a file, a link or a special file goes with that one call,
    // which never follows a link, and Linux refuses it for a directory alone, with EISDIR.
    if (unlinkat(cursor.Fd(), name.c_str(), 0) == 0 || errno == ENOENT)
      continue;
    if (errno != EISDIR) {
      failure.Note(errno);
      continue;
    }
    enter(name, false);
  }
  return failure.Code();
}

// Gives the entry at path the permission bits mode, never through a link at path (5). Opened
// without following a link and changed through the descriptor: the host's own change of a mode
// that must not follow a link asks first what the entry is, one call more.
std::int32_t ChangeModeOf(const std::string& path, mode_t mode, int flags) {
  UniqueFd fd(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Valid())
    return fchmod(fd.Get(), mode) == 0 ? kNoError : Os2CodeFromErrno(errno);
  if (errno == ELOOP)
    return kAccessDenied;
  // One that may not be opened so (no read permission, or no directory) may still be changed.
  if (fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == EOPNOTSUPP ? kAccessDenied : Os2CodeFromErrno(errno);
  return kNoError;
}

std::int32_t SyncOpened(const std::string& path, int flags) {
  UniqueFd fd(open(WithoutTrailingSlashes(path).c_str(), flags));
  if (!fd.Valid())
    return Os2CodeFromErrno(errno);
  // EINVAL: a file system that cannot flush this kind of file (some cannot flush directories),
  // where there is nothing to wait for.
  if (fsync(fd.Get()) != 0 && errno != EINVAL)
    return Os2CodeFromErrno(errno);
  return Os2CodeFromErrno(fd.Close());
}

}  // namespace

std::int32_t ClearHostTree(const std::string& dir) {
  bool complete = true;
  return ClearHostTree(dir, ClearTop::kWhole, complete);
}

std::int32_t ClearHostTree(const std::string& dir, ClearTop top, bool& complete) {
  complete = true;
  TreeCursor cursor;
  const int error = cursor.Open(WithoutTrailingSlashes(dir), TreeCursor::Top::kRefuseLink);
  if (error == ENOENT)
    return kNoError;
  if (error == ELOOP)
    return kAccessDenied;
  if (error != 0)
    return Os2CodeFromErrno(error);
  return ClearOpenTree(cursor, top == ClearTop::kWhole ? nullptr : &complete);
}

std::int32_t ClearHostTreeAt(int dir) {
  TreeCursor cursor;
  const int error = cursor.OpenAt(dir);
  return error != 0 ? Os2CodeFromErrno(error) : ClearOpenTree(cursor);
}

bool HostTreeHoldsEntries(const std::string& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid())
    return errno != ENOENT;
  std::vector<std::string> names;
  return ReadSortedNames(fd.Get(), names) != 0 || !names.empty();
}

std::int32_t SyncHostFile(const std::string& path) {
  return SyncOpened(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

std::int32_t SyncHostDirectory(const std::string& dir) {
  return SyncOpened(dir, kDirectoryFlags);
}

std::int32_t CopyHostPermissions(std::uint32_t mode, const std::string& to) {
  return ChangeModeOf(to, mode & kCopiedPermissions, O_RDONLY | O_NOCTTY);
}

std::int32_t SetHostModifiedTime(const std::string& path, std::int64_t seconds,
                                 std::int64_t nanoseconds) {
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<std::time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return Os2CodeFromErrno(errno);
  return kNoError;
}

std::int32_t GiveDirectoryAccessOf(std::uint32_t fileMode, const std::string& dir) {
  const mode_t readable = fileMode & 0444;
  // Search permission wherever the file may be read: whoever may read the file may reach what it
  // holds, and no one else. The owner always keeps full access to the directory.
  const mode_t mode = (fileMode & 0666) | (readable >> 2) | 0700;
  return ChangeModeOf(dir, mode, O_RDONLY | O_DIRECTORY);
}

std::int32_t MakePrivateHostDirectories(const std::string& dir) {
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = dir.find('/', end + 1);
    const std::string part = dir.substr(0, end);
    if (part.empty() || part.back() == '/')
      continue;
    if (mkdir(part.c_str(), kOwnerAccess) == 0) {
      // The umask may have taken the owner's bits too.
      if (fchmodat(AT_FDCWD, part.c_str(), kOwnerAccess, AT_SYMLINK_NOFOLLOW) != 0)
        return Os2CodeFromErrno(errno);
      continue;
    }
    // An existing entry is checked once the path is done, or by the mkdir below it.
    if (errno == EEXIST)
      continue;
    return errno == ENOENT ? kPathNotFound : Os2CodeFromErrno(errno);
  }
  struct stat info {};
  if (stat(dir.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? kNoError : kAccessDenied;
  const int error = errno;
  // A dangling link has the name.
  if (lstat(dir.c_str(), &info) == 0)
    return kAccessDenied;
  return Os2CodeFromErrnoAt(error, dir);
}

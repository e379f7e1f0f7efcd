#include "host/unproven_dir.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "host/host_files.h"
#include "host/host_io.h"
#include "host/host_tree.h"
#include "host/os2_error.h"
#include "host/tree_cursor.h"
#include "host/unique_fd.h"

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kPrivate = S_IRWXU;
// The file the program writes first into a directory it made, saying whose it is and for which
// archive: a directory of that name without it, or with another text in it, is not the program's.
constexpr char kMarkerName[] = ".duv2-unproven";
// A marker is one short line; anything longer is not one.
constexpr std::size_t kMarkerLimit = 256;

bool SameEntry(const struct stat& info, std::uint64_t device, std::uint64_t inode) {
  return info.st_dev == device && info.st_ino == inode;
}

// A name of kRunDirectoryRandomLength letters and digits that nobody can know beforehand; false
// with errno set when the kernel gives no random bytes.
bool MakeRandomName(std::string& name) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, kRunDirectoryRandomLength> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0)
    return false;
  name.clear();
  for (const unsigned char byte : bytes)
    name += kAlphabet[byte % (sizeof kAlphabet - 1)];
  return true;
}

// A directory open as fd that this user may call a directory of its own: not a link, this user's,
// reachable by nobody else.
bool Private(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool RegularAt(int dir, const std::string& name) {
  struct stat info {};
  return fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == geteuid();
}

// The text of the marker in the directory open as dir; empty when there is none that this user
// wrote.
std::string ReadMarker(int dir) {
  UniqueFd fd(openat(dir, kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid())
    return std::string();
  std::array<char, kMarkerLimit + 1> buffer{};
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = read(fd.Get(), buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return got > kMarkerLimit ? std::string() : std::string(buffer.data(), got);
}

// Removes the directory at path when it is still the one of the device and inode given; errno, or
// 0.
int RemoveIfSame(const std::string& path, std::uint64_t device, std::uint64_t inode) {
  struct stat at {};
  if (lstat(path.c_str(), &at) != 0)
    return errno;
  if (!SameEntry(at, device, inode))
    return EEXIST;
  return rmdir(path.c_str()) == 0 ? 0 : errno;
}

// RemoveIfSame for the directory open as fd.
int RemoveIfSame(const std::string& path, int fd) {
  struct stat open {};
  if (fstat(fd, &open) != 0)
    return errno;
  return RemoveIfSame(path, open.st_dev, open.st_ino);
}

// Flushes the file open as fd to the disk and closes it: 0 or the code. EINVAL: a file system that
// cannot flush this kind of file, where there is nothing to wait for.
std::int32_t FlushAndClose(UniqueFd& fd) {
  if (fsync(fd.Get()) != 0 && errno != EINVAL)
    return Os2CodeFromErrno(errno);
  return Os2CodeFromErrno(fd.Close());
}

}  // namespace

void UnprovenDir::Close() {
  flush_.Wait();
  flushBegun_ = false;
  if (inner_ >= 0)
    close(inner_);
  if (top_ >= 0)
    close(top_);
  inner_ = -1;
  top_ = -1;
}

UnprovenMade UnprovenDir::Fail(int error) {
  error_ = Os2CodeFromErrnoAt(error, path_);
  return UnprovenMade::kFailed;
}

std::string UnprovenDir::MarkerText() const {
  return "duv2 unproven directory of user " + std::to_string(geteuid()) + " for archive " +
         std::to_string(archiveDevice_) + ":" + std::to_string(archiveInode_) + " inner " +
         (innerName_.empty() ? "-" : innerName_) + "\n";
}

UnprovenMade UnprovenDir::TakeBackLeftover(bool remove) {
  UniqueFd top(open(path_.c_str(), kDirectoryFlags | O_NONBLOCK));
  if (!top.Valid())
    return errno == ENOENT ? UnprovenMade::kMade : UnprovenMade::kForeign;
  if (!Private(top.Get()))
    return UnprovenMade::kForeign;
  // The marker names the private directory inside, if any: the one other entry besides the new
  // archive's name that the program writes there.
  const std::string marker = ReadMarker(top.Get());
  const std::string prefix = "duv2 unproven directory of user " + std::to_string(geteuid()) +
                             " for archive " + std::to_string(archiveDevice_) + ":" +
                             std::to_string(archiveInode_) + " inner ";
  if (marker.size() <= prefix.size() + 1 || marker.compare(0, prefix.size(), prefix) != 0 ||
      marker.back() != '\n')
    return UnprovenMade::kForeign;
  std::string inner = marker.substr(prefix.size(), marker.size() - prefix.size() - 1);
  if (inner == "-")
    inner.clear();
  if (inner.find('/') != std::string::npos || inner == "." || inner == "..")
    return UnprovenMade::kForeign;

  std::vector<std::string> names;
  if (const int error = ReadSortedNames(top.Get(), names); error != 0)
    return Fail(error);
  UniqueFd innerFd;
  for (const std::string& name : names) {
    if (name == kMarkerName || (name == file_ && RegularAt(top.Get(), name)))
      continue;
    found_ = name;
    if (inner.empty() || name != inner)
      return UnprovenMade::kHoldsOthers;
    innerFd = UniqueFd(openat(top.Get(), name.c_str(), kDirectoryFlags | O_NONBLOCK));
    std::vector<std::string> held;
    if (!innerFd.Valid() || !Private(innerFd.Get()) || ReadSortedNames(innerFd.Get(), held) != 0)
      return UnprovenMade::kHoldsOthers;
    for (const std::string& entry : held) {
      if (entry != file_ || !RegularAt(innerFd.Get(), entry)) {
        found_ = name + "/" + entry;
        return UnprovenMade::kHoldsOthers;
      }
    }
    found_.clear();
  }
  if (!remove)
    return UnprovenMade::kMade;
  if (innerFd.Valid()) {
    if ((unlinkat(innerFd.Get(), file_.c_str(), 0) != 0 && errno != ENOENT) ||
        unlinkat(top.Get(), inner.c_str(), AT_REMOVEDIR) != 0)
      return Fail(errno);
  }
  if ((unlinkat(top.Get(), file_.c_str(), 0) != 0 && errno != ENOENT) ||
      unlinkat(top.Get(), kMarkerName, 0) != 0)
    return Fail(errno);
  const int error = RemoveIfSame(path_, top.Get());
  if (error == EEXIST || error == ENOENT)
    return error == ENOENT ? UnprovenMade::kMade : UnprovenMade::kForeign;
  return error == 0 ? UnprovenMade::kMade : Fail(error);
}

void UnprovenDir::Reset(const std::string& path, const std::string& file, std::uint64_t device,
                        std::uint64_t inode) {
  Close();
  path_ = path;
  file_ = file;
  archiveDevice_ = device;
  archiveInode_ = inode;
  innerName_.clear();
  noted_ = false;
  error_ = 0;
  found_.clear();
}

UnprovenMade UnprovenDir::Make(const std::string& path, const std::string& file,
                               std::uint64_t device, std::uint64_t inode, bool inner) {
  Reset(path, file, device, inode);
  if (inner && !MakeRandomName(innerName_))
    return Fail(errno);
  if (mkdir(path_.c_str(), kPrivate) != 0) {
    if (errno != EEXIST)
      return Fail(errno);
    const UnprovenMade back = TakeBackLeftover(true);
    if (back != UnprovenMade::kMade)
      return back;
    if (mkdir(path_.c_str(), kPrivate) != 0)
      return errno == EEXIST ? UnprovenMade::kForeign : Fail(errno);
  }
  // Whatever has the name now must be the directory just made: a link or another user's
  // directory put there since is not this run's, and it is left as it is.
  UniqueFd top(open(path_.c_str(), kDirectoryFlags));
  struct stat info {};
  if (!top.Valid() || fstat(top.Get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != geteuid())
    return UnprovenMade::kForeign;
  topDevice_ = info.st_dev;
  topInode_ = info.st_ino;
  // The umask may have taken the owner's bits too.
  if (fchmod(top.Get(), kPrivate) != 0)
    return UnprovenMade::kForeign;
  // Where another user may rename what this user made, a directory of this user's that holds
  // something may have been moved to the name since the mkdir; elsewhere only the mkdir's own
  // directory can be there, and it is empty.
  std::vector<std::string> names;
  if (inner && (ReadSortedNames(top.Get(), names) != 0 || !names.empty()))
    return UnprovenMade::kForeign;
  top_ = top.Release();
  const std::string text = MarkerText();
  UniqueFd marker(
      openat(top_, kMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  int marked = marker.Valid() ? WriteAllToHost(marker.Get(), text.data(), text.size()) : errno;
  if (marked == 0)
    marked = marker.Close();
  if (marked != 0) {
    Remove();
    return Fail(marked);
  }
  if (!innerName_.empty()) {
    if (mkdirat(top_, innerName_.c_str(), kPrivate) != 0 ||
        (inner_ = openat(top_, innerName_.c_str(), kDirectoryFlags)) < 0 ||
        fchmod(inner_, kPrivate) != 0) {
      const int error = errno;
      Remove();
      return Fail(error);
    }
  }
  return UnprovenMade::kMade;
}

std::vector<std::string> UnprovenDir::MadeNames() const {
  if (!innerName_.empty())
    return {};
  return {kMarkerName};
}

UnprovenMade UnprovenDir::Inspect(const std::string& path, const std::string& file,
                                  std::uint64_t device, std::uint64_t inode) {
  Reset(path, file, device, inode);
  return TakeBackLeftover(false);
}

WrittenNote UnprovenDir::NoteWritten() {
  struct stat info {};
  noted_ = false;
  if (WorkFd() < 0)
    return WrittenNote::kNotIt;
  if (fstatat(WorkFd(), file_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? WrittenNote::kMissing : WrittenNote::kNotIt;
  if (!S_ISREG(info.st_mode))
    return WrittenNote::kNotIt;
  writtenDevice_ = info.st_dev;
  writtenInode_ = info.st_ino;
  noted_ = true;
  return PathGivesWritten() ? WrittenNote::kNoted : WrittenNote::kNotIt;
}

bool UnprovenDir::StillWritten() const {
  if (!noted_)
    return false;
  struct stat inside {};
  return fstatat(WorkFd(), file_.c_str(), &inside, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameEntry(inside, writtenDevice_, writtenInode_) && PathGivesWritten();
}

bool UnprovenDir::PathGivesWritten() const {
  const std::string path = path_ + (innerName_.empty() ? "" : "/" + innerName_) + "/" + file_;
  struct stat at {};
  return lstat(path.c_str(), &at) == 0 && SameEntry(at, writtenDevice_, writtenInode_);
}

void UnprovenDir::BeginSyncWritten() {
  flush_.Wait();
  flushBegun_ = true;
  flushError_ = 0;
  UniqueFd fd(openat(WorkFd(), file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0) {
    flushError_ = Os2CodeFromErrno(errno);
    return;
  }
  if (!SameEntry(info, writtenDevice_, writtenInode_)) {
    flushError_ = kAccessDenied;
    return;
  }
  flush_ = BackgroundCall([file = fd.Release()] {
    UniqueFd owned(file);
    return FlushAndClose(owned);
  });
}

std::int32_t UnprovenDir::SyncWritten() {
  if (!flushBegun_)
    BeginSyncWritten();
  flushBegun_ = false;
  const std::int32_t code = flush_.Wait();
  return flushError_ != 0 ? flushError_ : code;
}

UnprovenMove UnprovenDir::MoveWritten(const std::string& to, bool replace) {
  error_ = 0;
  struct stat info {};
  if (!noted_ || fstatat(WorkFd(), file_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameEntry(info, writtenDevice_, writtenInode_))
    return UnprovenMove::kNotNoted;
  const int from = WorkFd();
  const char* name = file_.c_str();
  if (replace) {
    if (renameat(from, name, AT_FDCWD, to.c_str()) == 0)
      return UnprovenMove::kMoved;
    error_ = Os2CodeFromErrnoAt(errno, to);
    return UnprovenMove::kRefused;
  }
  if (renameat2(from, name, AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return UnprovenMove::kMoved;
  // link() is the fallback on file systems without RENAME_NOREPLACE; a file system with neither
  // gets a test just before the rename, which leaves only a narrow window.
  if (errno == EINVAL || errno == ENOSYS) {
    if (linkat(from, name, AT_FDCWD, to.c_str(), 0) == 0) {
      if (unlinkat(from, name, 0) == 0)
        return UnprovenMove::kMoved;
      error_ = Os2CodeFromErrno(errno);
      // One file must stand for the archive: the new name goes again, when it is still this one.
      struct stat at {};
      if (lstat(to.c_str(), &at) == 0 && SameEntry(at, writtenDevice_, writtenInode_) &&
          unlink(to.c_str()) == 0)
        return UnprovenMove::kTakenBack;
      return UnprovenMove::kAtBothNames;
    }
    if (errno == EPERM || errno == EOPNOTSUPP) {
      struct stat at {};
      if (lstat(to.c_str(), &at) == 0) {
        error_ = kAccessDenied;
        return UnprovenMove::kRefused;
      }
      if (renameat(from, name, AT_FDCWD, to.c_str()) == 0)
        return UnprovenMove::kMoved;
    }
  }
  error_ = errno == EEXIST ? kAccessDenied : Os2CodeFromErrnoAt(errno, to);
  return UnprovenMove::kRefused;
}

void UnprovenDir::Remove() {
  flush_.Wait();
  if (top_ < 0)
    return;
  // What the program wrote goes by its name; the directories are listed only when something else
  // is left in them.
  if (inner_ >= 0) {
    unlinkat(inner_, file_.c_str(), 0);
    if (unlinkat(top_, innerName_.c_str(), AT_REMOVEDIR) != 0) {
      ClearHostTreeAt(inner_);
      unlinkat(top_, innerName_.c_str(), AT_REMOVEDIR);
    }
    close(inner_);
    inner_ = -1;
  } else {
    unlinkat(top_, file_.c_str(), 0);
  }
  unlinkat(top_, kMarkerName, 0);
  const int error = RemoveIfSame(path_, topDevice_, topInode_);
  if (error == ENOTEMPTY || error == EEXIST) {
    ClearHostTreeAt(top_);
    RemoveIfSame(path_, topDevice_, topInode_);
  }
  Close();
}

void UnprovenDir::Keep() {
  Close();
}

#include "host/file_hold.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/os2_error.h"
#include "host/unique_fd.h"

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  return "a device";
}

std::string DirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// The inode flags of the entry at host (FS_IOC_GETFLAGS), 0 where the file system keeps none.
unsigned FlagsOf(const std::string& host, int openFlags) {
  UniqueFd fd(open(host.c_str(), openFlags | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int flags = 0;
  if (!fd.Valid() || ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) != 0)
    return 0;
  return static_cast<unsigned>(flags);
}

}  // namespace

void FileHold::Release() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

HoldState FileHold::Take(const std::string& host) {
  Release();
  error_ = 0;
  kind_.clear();
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) {
    error_ = Os2CodeFromErrnoAt(errno, host);
    return HoldState::kMissing;
  }
  if (S_ISLNK(info.st_mode))
    return HoldState::kLink;
  if (!S_ISREG(info.st_mode)) {
    kind_ = KindOf(info.st_mode);
    return HoldState::kNotRegular;
  }
  // O_NONBLOCK: a FIFO put in its place since the lstat must not make the open wait.
  UniqueFd fd(open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ELOOP)
      return HoldState::kLink;
    error_ = Os2CodeFromErrnoAt(errno, host);
    return errno == ENOENT ? HoldState::kMissing : HoldState::kUnreadable;
  }
  if (fstat(fd.Get(), &info) != 0) {
    error_ = Os2CodeFromErrno(errno);
    return HoldState::kUnreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    kind_ = KindOf(info.st_mode);
    return HoldState::kNotRegular;
  }
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      return HoldState::kLocked;
    error_ = Os2CodeFromErrno(errno);
    return HoldState::kUnreadable;
  }
  mode_ = info.st_mode;
  owner_ = info.st_uid;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  size_ = info.st_size;
  modifiedSeconds_ = info.st_mtim.tv_sec;
  modifiedNanoseconds_ = info.st_mtim.tv_nsec;
  changedSeconds_ = info.st_ctim.tv_sec;
  changedNanoseconds_ = info.st_ctim.tv_nsec;
  fd_ = fd.Release();
  return HoldState::kHeld;
}

bool FileHold::StillAt(const std::string& host) const {
  struct stat info {};
  return fd_ >= 0 && lstat(host.c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

bool FileHold::Unchanged(const std::string& host) const {
  struct stat info {};
  if (!StillAt(host) || fstat(fd_, &info) != 0)
    return false;
  return info.st_size == size_ && info.st_mtim.tv_sec == modifiedSeconds_ &&
         info.st_mtim.tv_nsec == modifiedNanoseconds_ && info.st_ctim.tv_sec == changedSeconds_ &&
         info.st_ctim.tv_nsec == changedNanoseconds_;
}

std::string FileHold::WhyNotRemovable(const std::string& host) {
  const std::string dir = DirectoryOf(host);
  struct stat dirInfo {};
  // The directory itself, also when dir is a link to it: its sticky bit and owner are the ones
  // that a deletion or a rename in it meets.
  othersMayRename_ = true;
  if (fd_ < 0 || stat(dir.c_str(), &dirInfo) != 0)
    return std::string();
  const uid_t user = geteuid();
  othersMayRename_ =
      (dirInfo.st_uid != user && dirInfo.st_uid != 0) ||
      ((dirInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (dirInfo.st_mode & S_ISVTX) == 0);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "its directory may not be written";
  if ((dirInfo.st_mode & S_ISVTX) != 0 && user != 0 && owner_ != user && dirInfo.st_uid != user)
    return "its directory is sticky and the file is another user's";
  if ((FlagsOf(dir, O_DIRECTORY) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0)
    return "its directory is append-only or immutable";
  int flags = 0;
  if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0)
    flags = 0;
  if ((static_cast<unsigned>(flags) & FS_IMMUTABLE_FL) != 0)
    return "it is immutable";
  if ((static_cast<unsigned>(flags) & FS_APPEND_FL) != 0)
    return "it is append-only";
  return std::string();
}

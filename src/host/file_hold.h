// Holding an archive for the time of its conversion: the file itself, open and locked against
// every other run that would convert it, with its identity as it was when it was taken, so that a
// file that changes or is replaced meanwhile is noticed before the old archive is deleted.
// Paths are absolute host paths.
#pragma once

#include <cstdint>
#include <string>

enum class HoldState {
  kHeld,
  kMissing,     // nothing at the path
  kLink,        // a symbolic link, dangling or not: never an archive of its own
  kNotRegular,  // a directory, FIFO, socket or device: opened, no archiver would ever end
  kUnreadable,  // it may not be opened for reading (Error says why)
  kLocked,      // another process holds it
};

class FileHold {
 public:
  FileHold() = default;
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  ~FileHold() { Release(); }

  // Opens the file at host without following a link there and without waiting (a FIFO is never
  // waited on), checks that it is a regular file, and takes an exclusive lock on it that every
  // other FileHold of the same file is refused, in any process. Anything held before is let go.
  [[nodiscard]] HoldState Take(const std::string& host);
  // The OS/2 code of the failed open after kUnreadable or kMissing; 0 otherwise.
  std::int32_t Error() const { return error_; }
  // After kNotRegular: what the entry is ("a directory", "a FIFO", "a socket", "a device").
  const std::string& Kind() const { return kind_; }

  // True when host still names the file held, and that file's size, modification time and change
  // time are what they were when it was taken: nobody has written to it, replaced it or renamed
  // another file to its name.
  bool Unchanged(const std::string& host) const;
  // True when the file held is still at host (also when it changed).
  bool StillAt(const std::string& host) const;
  // The file's modification time as taken: seconds and nanoseconds since the epoch.
  std::int64_t ModifiedSeconds() const { return modifiedSeconds_; }
  std::int64_t ModifiedNanoseconds() const { return modifiedNanoseconds_; }
  // The file's size in bytes as taken.
  std::uint64_t Size() const { return static_cast<std::uint64_t>(size_); }
  // The file's mode (type and permission bits) as taken.
  std::uint32_t Mode() const { return mode_; }
  // The file's device and inode as taken.
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }
  // The open descriptor, for reading the file held; -1 when nothing is held.
  int Fd() const { return fd_; }
  // Why the file held, at host, could not be deleted or replaced by its owner's run, as far as
  // the permissions and file flags of it (as it was taken) and of its directory tell: empty when
  // nothing stands in the way, else the reason ("its directory may not be written", "its
  // directory is sticky and the file is another user's", "its directory is append-only", "it is
  // immutable", "it is append-only").
  std::string WhyNotRemovable(const std::string& host);
  // As WhyNotRemovable found the file's directory: true when a user other than the running one,
  // and other than root, may rename or remove what the running user makes there (the directory is
  // another user's, or others may write to it and it is not sticky, or it could not be looked at).
  bool OthersMayRenameInItsDirectory() const { return othersMayRename_; }
  // Lets the file go: the lock ends.
  void Release();

 private:
  int fd_ = -1;
  std::int32_t error_ = 0;
  std::string kind_;
  std::uint32_t mode_ = 0;
  std::uint32_t owner_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::int64_t size_ = 0;
  std::int64_t modifiedSeconds_ = 0;
  std::int64_t modifiedNanoseconds_ = 0;
  std::int64_t changedSeconds_ = 0;
  std::int64_t changedNanoseconds_ = 0;
  bool othersMayRename_ = true;
};

#include "os2/file_ref.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "host/os2_error.h"
#include "host/owner_access.h"
#include "os2/dos_error.h"
#include "os2/file_info.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"

namespace {

// OS/2 refuses to write to or erase a read-only entry; root on Linux would not be stopped by the
// mode, so the owner's write bit is checked here.
bool IsReadOnly(const struct stat& info) {
  return !S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

}  // namespace

void AssignFile(FileRef& file, const ShortString& name) {
  file.Name = name;
}

void SetFileAttr(FileRef& file, std::uint8_t attrs) {
  std::string host;
  struct stat info {};
  bool found = false;
  DosError = HostPathAndStatus(file.Name, host, info, found);
  if (DosError == kNoError)
    DosError = found ? WriteHostAttributes(host, info, attrs) : Os2CodeFromErrnoAt(ENOENT, host);
}

void OpenFile(FileRef& file) {
  if (file.Open)
    CloseFile(file);
  std::string host;
  struct stat info {};
  bool found = false;
  std::int32_t code = HostPathAndStatus(file.Name, host, info, found);
  int handle = -1;
  if (code == kNoError) {
    // The lookup's lstat is the file's own stat unless it found a link, which the open follows.
    if (!found || S_ISLNK(info.st_mode))
      found = stat(host.c_str(), &info) == 0;
    if (found && !S_ISDIR(info.st_mode) && IsReadOnly(info)) {
      code = kAccessDenied;
    } else {
      handle = open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (handle < 0)
        code = Os2CodeFromErrnoAt(errno, host);
    }
  }
  if (code != kNoError) {
    SetIoErrorFromOs2(code);
    return;
  }
  file.Handle = handle;
  file.Open = true;
}

void CloseFile(FileRef& file) {
  if (!file.Open) {
    PendingIoError = kFileNotOpen;
    return;
  }
  const int result = close(file.Handle);
  const int error = errno;
  file.Handle = -1;
  file.Open = false;
  // The descriptor is gone even when close reports a failure, so it is never closed twice.
  if (result != 0 && error != EINTR)
    SetIoErrorFromOs2(Os2CodeFromErrno(error));
}

PackedFileTime GetOpenFileTime(FileRef& file) {
  struct stat info {};
  if (fstat(file.Handle, &info) != 0) {
    DosError = Os2CodeFromErrno(errno);
    return 0;
  }
  DosError = kNoError;
  return PackFileTime(info.st_mtim.tv_sec);
}

void SetOpenFileTime(FileRef& file, PackedFileTime time) {
  std::int64_t seconds = 0;
  if (!UnpackFileTime(time, seconds)) {
    DosError = kInvalidParameter;
    return;
  }
  // Only the modification time changes; the access time stays as it is.
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<std::time_t>(seconds);
  DosError = futimens(file.Handle, times) == 0 ? kNoError : Os2CodeFromErrno(errno);
}

namespace {

// Erases the entry at host, whose lstat is info, as EraseFile does once it found it. 0 or the code.
std::int32_t EraseHostFile(const std::string& host, const struct stat& info, bool readOnly) {
  if (S_ISDIR(info.st_mode) || readOnly)
    return kAccessDenied;
  const int error = RemoveGrantingParentAccess(host, unlink);
  return error == 0 ? kNoError : Os2CodeFromErrnoAt(error, host);
}

}  // namespace

void EraseFile(FileRef& file) {
  std::string host;
  struct stat info {};
  bool found = false;
  std::int32_t code = HostPathAndStatus(file.Name, host, info, found);
  if (code == kNoError && !found)
    code = Os2CodeFromErrnoAt(ENOENT, host);
  if (code == kNoError)
    code = EraseHostFile(host, info, IsReadOnly(info));
  if (code != kNoError)
    SetIoErrorFromOs2(code);
}

std::int32_t EraseFileAt(const std::string& host, std::uint64_t device, std::uint64_t inode) {
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0)
    return errno == ENOENT ? kNoError : Os2CodeFromErrnoAt(errno, host);
  if (info.st_dev != device || info.st_ino != inode)
    return kNoError;
  // A file whose attributes were given archive alone has its owner's write bit; when they could
  // not be given, it is as it was.
  const bool archiveOnly = WriteHostAttributes(host, info, kAttrArchive) == kNoError;
  return EraseHostFile(host, info, !archiveOnly && IsReadOnly(info));
}

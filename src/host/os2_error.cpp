#include "host/os2_error.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/host_path.h"

std::int32_t Os2CodeFromErrno(int error) {
  switch (error) {
    case 0:
      return kNoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case EROFS:
      return kWriteProtect;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case EINVAL:
      return kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENOEXEC:
      return kBadExeFormat;
    case ENAMETOOLONG:
      return kFilenameTooLong;
    default:
      return kGeneralFailure;
  }
}

std::int32_t Os2CodeFromErrnoAt(int error, const std::string& host) {
  if (error != ENOENT)
    return Os2CodeFromErrno(error);
  if (host.find('/') == std::string::npos)
    return kFileNotFound;
  const std::string parent = HostParent(host);
  struct stat info {};
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kFileNotFound : kPathNotFound;
}

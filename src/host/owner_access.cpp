#include "host/owner_access.h"

#include <sys/stat.h>

#include <cerrno>

#include "host/host_path.h"

bool GrantOwnerAccess(const std::string& host, OwnerAccess access) {
  mode_t needed = S_IXUSR;
  if (access == OwnerAccess::kListAndSearch)
    needed |= S_IRUSR;
  if (access == OwnerAccess::kWriteAndSearch)
    needed |= S_IWUSR;
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  if ((info.st_mode & needed) == needed)
    return false;
  return chmod(host.c_str(), (info.st_mode & 07777) | needed) == 0;
}

int RemoveGrantingParentAccess(const std::string& host, int (*remove)(const char*)) {
  if (remove(host.c_str()) == 0)
    return 0;
  const int error = errno;
  if ((error == EACCES || error == EPERM) &&
      GrantOwnerAccess(HostParent(host), OwnerAccess::kWriteAndSearch)) {
    return remove(host.c_str()) == 0 ? 0 : errno;
  }
  return error;
}

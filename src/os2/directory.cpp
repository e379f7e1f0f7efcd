#include "os2/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/host_tree.h"
#include "host/os2_error.h"
#include "host/owner_access.h"
#include "os2/dos_path.h"
#include "os2/drive_table.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/process_environment.h"

namespace {

bool IsHostPath(const ShortString& path) {
  return !path.Empty() && path.At(1) == '/';
}

// A regular file (or anything but a directory) at the OS/2 or host path name.
bool IsFile(const ShortString& name) {
  std::string host;
  if (HostPathOf(name, host) != kNoError)
    return false;
  struct stat info {};
  return stat(host.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

ShortString FullName(const ShortString& name) {
  return IsHostPath(name) ? name : ExpandPath(name);
}

// mkdir of host; 0 or the OS/2 code.
std::int32_t MakeHostDir(const std::string& host) {
  if (mkdir(host.c_str(), 0777) == 0)
    return kNoError;
  // The target is a directory path: anything missing on the way is "path not found".
  return errno == ENOENT ? kPathNotFound : Os2CodeFromErrno(errno);
}

// Removes the directory host, whose device and inode known holds when they are known.
std::int32_t RemoveHostDir(const std::string& host, const HostDirIdentity* known = nullptr) {
  if (known != nullptr ? IsDriveCurrentDirectory(known->Device, known->Inode)
                       : IsDriveCurrentDirectory(host))
    return kCurrentDirectory;
  const int error = RemoveGrantingParentAccess(host, rmdir);
  if (error == 0)
    return kNoError;
  return error == ENOENT ? kPathNotFound : Os2CodeFromErrno(error);
}

void SetIoErrorIf(std::int32_t code) {
  if (code != kNoError)
    SetIoErrorFromOs2(code);
}

}  // namespace

ShortString CurrentDir(int drive) {
  return DriveCurrentDir(drive == 0 ? CurrentDrive() : drive);
}

void ChangeDir(const ShortString& path) {
  if (path.Empty())
    return;
  if (path.Length() >= 2 && path.At(2) == ':') {
    const std::int32_t code = SelectDrive(DriveOfLetter(path.At(1)));
    if (code != kNoError) {
      SetIoErrorFromOs2(code);
      return;
    }
    if (path.Length() == 2)
      return;
  }
  // The drive stays in the path: with it now current, the path names the same directory as its
  // rest would, and a rest that begins with "/" ("C:/OUT") still lies on that drive rather than
  // reading as a host path.
  const std::int32_t code = EnterDirectory(path);
  if (code != kNoError)
    SetIoErrorFromOs2(code);
}

void MakeDir(const ShortString& path) {
  std::string host;
  std::int32_t code = HostPathOf(path, host);
  if (code == kNoError)
    code = MakeHostDir(host);
  SetIoErrorIf(code);
}

void RemoveDir(const ShortString& path) {
  std::string host;
  std::int32_t code = HostPathOf(path, host);
  if (code == kNoError)
    code = RemoveHostDir(host);
  SetIoErrorIf(code);
}

void MakeDir(const DrivePath& dir) {
  SetIoErrorIf(MakeHostDir(dir.Host));
}

void RemoveDir(const DrivePath& dir) {
  SetIoErrorIf(RemoveHostDir(dir.Host));
}

void RemoveDir(const DrivePath& dir, const HostDirIdentity& known) {
  SetIoErrorIf(RemoveHostDir(dir.Host, &known));
}

ShortString SearchFile(const ShortString& name) {
  // A directory of that name is not taken as found: every caller wants a file to open.
  return IsFile(name) ? FullName(name) : ShortString();
}

bool FileExists(const ShortString& name) {
  return !SearchFile(name).Empty();
}

ShortString ExeDir() {
  ShortString dir;
  ShortString name;
  ShortString ext;
  SplitPath(ProgramArg(0), dir, name, ext);
  return dir;
}

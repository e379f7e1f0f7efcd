#include "host/host_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "host/directory_reader.h"

std::vector<std::string> HostDirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DirectoryReader reader(dir);
  while (const char* name = reader.Next())
    names.emplace_back(name);
  return names;
}

namespace {

HostProgramStamp StampOf(const struct stat& info) {
  return HostProgramStamp{info.st_dev, info.st_ino,         info.st_mode,        info.st_uid,
                          info.st_gid, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

}  // namespace

bool IsHostProgram(const std::string& path, HostProgramStamp& stamp) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0)
    return false;
  stamp = StampOf(info);
  return true;
}

bool IsSameHostProgram(const std::string& path, const HostProgramStamp& stamp) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && StampOf(info) == stamp;
}

bool HostPathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool HostFileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsHostDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsHostRegularFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> HostSearchPath() {
  std::string list;
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    list = path;
  } else {
    const std::size_t size = confstr(_CS_PATH, nullptr, 0);
    list.resize(size);
    if (size > 0)
      confstr(_CS_PATH, list.data(), size);
    list.resize(list.empty() ? 0 : list.size() - 1);
  }
  std::vector<std::string> dirs;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    dirs.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

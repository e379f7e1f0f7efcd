#include "support/platform/host_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/platform/os2_error.h"

std::string MakeRunDirectory(const std::string& prefix, int& code) {
  std::vector<char> name(prefix.begin(), prefix.end());
  for (char x : std::string("XXXXXX"))
    name.push_back(x);
  name.push_back('\0');
  code = 0;
  if (mkdtemp(name.data()) == nullptr) {
    code = Os2CodeFromErrnoAt(errno, prefix);
    return std::string();
  }
  return std::string(name.data());
}

int RemoveHostFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : Os2CodeFromErrnoAt(errno, path);
}

int RemoveEmptyHostDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? 0 : Os2CodeFromErrnoAt(errno, path);
}

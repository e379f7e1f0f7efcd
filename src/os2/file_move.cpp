#include "os2/file_move.h"

#include <unistd.h>

#include <string>

#include "host/host_files.h"
#include "host/host_tree.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"

ShortString PrivateNameBeside(const ShortString& path) {
  const ShortString suffix("$" + std::to_string(getpid()));
  return CopyStr(path, 1, ShortString::kCapacity - suffix.Length()) + suffix;
}

void MoveFile(const ShortString& oldName, const ShortString& newName) {
  std::string from;
  std::string to;
  std::int32_t code = HostPathOf(oldName, from);
  if (code == 0)
    code = HostPathOf(newName, to);
  if (code != 0) {
    SetIoErrorFromOs2(code);
    return;
  }
  // A crash right after the move must not leave the name on an empty file.
  code = SyncHostFile(from);
  if (code == 0)
    code = MoveHostFileWithoutReplacing(from, to);
  SetIoErrorFromOs2(code);
}

// Runs one housekeeping service on the drives that DUV2_DRIVES maps, for the tests that need real
// trees, other users and the run-time error exits:
//   housekeeping_probe erase PATH HELD       EraseFileAt(PATH's host path, HELD's device and inode)
//   housekeeping_probe copytime FROM TO      GetFileTime(FROM), then SetFileTime(TO)
// Prints the code and then the current directory and D:'s afterwards (erase) or the packed time in
// hex (copytime) on the standard output and ends with 0, or with the run-time error of a failed
// service.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/housekeeping.h"
#include "os2/directory.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"
#include "os2/file_ref.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/text_file.h"

int main(int argc, char** argv) {
  InstallExceptionHandler();
  OpenStandardFiles();
  if (const RunEnd end = StartDrives())
    EndProgram(end);
  if (argc < 3)
    return 100;
  const char* command = argv[1];
  if (std::strcmp(command, "erase") == 0 && argc > 3) {
    std::string host;
    std::string held;
    struct stat info {};
    if (HostPathOf(argv[2], host) != 0 || HostPathOf(argv[3], held) != 0 ||
        lstat(held.c_str(), &info) != 0) {
      return 101;
    }
    std::printf("%d\n", EraseFileAt(host, info.st_dev, info.st_ino));
  } else if (std::strcmp(command, "copytime") == 0 && argc > 3) {
    PackedFileTime time = 0;
    std::int32_t code = GetFileTime(time, argv[2]);
    if (code == 0)
      code = SetFileTime(time, argv[3]);
    // The run-time error with which a conversion ends for a failed time-stamp service.
    if (code != 0)
      RuntimeError(code & 0xFF);
    std::printf("%08X\n", time);
    return 0;
  } else {
    return 102;
  }
  std::printf("%s\n%s\n", CurrentDir(0).Str().c_str(), CurrentDir(4).Str().c_str());
  return PendingIoError == 0 ? 0 : 103;
}

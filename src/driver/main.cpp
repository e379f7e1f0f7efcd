#include "driver/driver.h"
#include "support/platform/console.h"
#include "support/platform/drives.h"
#include "support/platform/io_error.h"
#include "support/platform/process.h"
#include "support/platform/text_file.h"

int main(int argc, char** argv) {
  InstallExceptionHandler();
  OpenStandardFiles();
  // The program's own name is an OS/2 path, so the drives must be known before it is taken.
  StartDrives();
  StartProcess(argc, argv);
  StartConsole();
  RunDriver();
}

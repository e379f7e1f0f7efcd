#include "support/platform/io_error.h"
#include "support/platform/text_file.h"

int main() {
  InstallExceptionHandler();
  OpenStandardFiles();
  Terminate(0);
}

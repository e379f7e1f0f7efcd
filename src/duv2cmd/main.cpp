#include <string>

#include "duv2cmd/command_line.h"
#include "support/platform/drive_table.h"
#include "support/platform/interrupt.h"
#include "support/platform/io_error.h"
#include "support/platform/text_file.h"

int main(int argc, char** argv) {
  InstallExceptionHandler();
  // duv2 reports the interrupt; the status alone tells it which one.
  InstallInterruptHandlers(InterruptReport::kSilent);
  OpenStandardFiles();
  StartDrives();
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      text += ' ';
    text += argv[i];
  }
  Terminate(RunCommandText(text));
}

#include <string>

#include "duv2cmd/command_line.h"
#include "host/interrupt.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"
#include "os2/io_error.h"
#include "os2/text_file.h"

int main(int argc, char** argv) {
  InstallExceptionHandler();
  // duv2 reports the interrupt; the status alone tells it which one.
  InstallInterruptHandlers(InterruptReport::kSilent);
  OpenStandardFiles();
  if (const RunEnd end = StartDrives())
    EndProgram(end);
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      text += ' ';
    text += argv[i];
  }
  Terminate(RunCommandText(text));
}

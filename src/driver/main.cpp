#include "archive/run_command.h"
#include "driver/built_in_processor.h"
#include "driver/driver.h"
#include "os2/end_program.h"

int main(int argc, char** argv) {
  UseBuiltInCommandProcessor(kDuv2cmdBuildId);
  if (const RunEnd end = StartServices(argc, argv))
    EndProgram(end);
  RunDriver();
}

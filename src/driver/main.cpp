#include "archive/run_command.h"
#include "driver/built_in_processor.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  UseBuiltInCommandProcessor(kDuv2cmdBuildId);
  StartServices(argc, argv);
  RunDriver();
}

#include "driver/driver.h"

#include "archive/archive_state.h"
#include "archive/rearchive.h"
#include "archive/single_archive.h"
#include "control/banner.h"
#include "control/control_file.h"
#include "driver/help_screen.h"
#include "support/platform/console.h"
#include "support/platform/directory.h"
#include "support/platform/drives.h"
#include "support/platform/interrupt.h"
#include "support/platform/io_error.h"
#include "support/platform/process.h"
#include "support/platform/text_file.h"

ShortString Arg1;
ShortString Arg2;
ShortString Arg3;

bool ExtractMode = false;
bool RearchiveMode = false;
bool TestMode = false;
bool ListMode = false;

namespace {

ShortString NormalisedArg(int n) {
  ShortString arg = UpperStr(ProgramArg(n));
  Trim(arg);
  return arg;
}

// Switches count by their second character only, so "-T", "/T" and "XT" are all the same.
bool SecondCharIs(const ShortString& arg, char letter) {
  return arg.Length() >= 2 && arg.At(2) == letter;
}

void ChooseMode() {
  ExtractMode = RearchiveMode = TestMode = ListMode = false;
  if (Arg1.Empty() || Arg2.Empty())
    return;
  // The second argument is tested before the third: "A.ZIP -L -R" lists.
  if (SecondCharIs(Arg2, 'L')) {
    ListMode = true;
  } else if (SecondCharIs(Arg2, 'T')) {
    TestMode = true;
  } else if (SecondCharIs(Arg3, 'R')) {
    RearchiveMode = true;
  } else {
    ExtractMode = true;
  }
}

}  // namespace

void StartServices(int argc, char** argv) {
  InstallExceptionHandler();
  InstallInterruptHandlers(InterruptReport::kLine);
  OpenStandardFiles();
  StartDrives();
  StartProcess(argc, argv);
  StartConsole();
}

void RunDriver() {
  StartDir = CurrentDir(0);
  // Read before the arguments are looked at: even the help screen comes from the control file.
  ReadControlFile(ExeDir() + "DUV2.CTL");

  Arg1 = NormalisedArg(1);
  Arg2 = NormalisedArg(2);
  Arg3 = NormalisedArg(3);
  // After the trim, so a blank that an underscore gives at either end stays.
  ReplaceAll(Arg1, "_", " ");
  ReplaceAll(Arg2, "_", " ");

  ChooseMode();
  if (!(ExtractMode || RearchiveMode || TestMode || ListMode))
    ShowHelp();

  WriteText(Output, ShortString(kBanner));
  WriteLineEnd(Output);
  CheckIo();
  WriteLineEnd(Output);
  CheckIo();

  if (ExtractMode) {
    ExtractArchive(Arg1, Arg2);
  } else if (RearchiveMode) {
    Rearchive(Arg1, Arg2);
  } else if (TestMode) {
    TestArchive(Arg1);
  } else {
    ListArchive(Arg1);
  }

  ChangeDir(StartDir);
  CheckIo();
  Terminate(0);
}

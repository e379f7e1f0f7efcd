#include "os2/io_error.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "os2/text_file.h"
#include "scratch_dir.h"

namespace {

// Real failures of the text-file services, each followed from the code it leaves pending to the
// run-time error that reports it: OS/2 codes up to 88 stay as they are, higher ones are pending
// negated and reported by their low byte, and the file-state codes of the run-time library are
// their own report.
TEST(PendingIoErrorDeathTest, AFailedServiceLeavesTheCodeThatItsReportNames) {
  const ScratchDir scratch("duv2-io");
  const std::string& dir = scratch.Path();
  struct stat full {};
  const bool hasFullDevice = stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode);

  struct Case {
    const char* Name;
    std::function<void()> Fail;
    std::int32_t Pending;
    int Report;
  };
  const Case cases[] = {
      {"a missing file",
       [&] {
         TextFile file;
         AssignText(file, ShortString(dir + "/missing"));
         OpenTextRead(file);
       },
       2, 2},
      {"a missing directory",
       [&] {
         TextFile file;
         AssignText(file, ShortString(dir + "/no/such"));
         OpenTextWrite(file);
       },
       3, 3},
      {"a device that is full (OS/2 112)",
       [] {
         TextFile file;
         AssignText(file, "/dev/full");
         OpenTextWrite(file);
         WriteText(file, "lost");
         CloseText(file);
       },
       -112, 144},
      {"reading a file that is not open",
       [] {
         TextFile file;
         ShortString line;
         ReadLine(file, line);
       },
       104, 104},
  };
  for (const Case& c : cases) {
    if (c.Pending == -112 && !hasFullDevice)
      continue;
    PendingIoError = 0;
    c.Fail();
    EXPECT_EQ(PendingIoError, c.Pending) << c.Name;
    EXPECT_EXIT(CheckIo(), ::testing::ExitedWithCode(c.Report),
                "^Runtime error " + std::to_string(c.Report) + " at [0-9A-F]{8}\\.\r\n$")
        << c.Name;
    EXPECT_EQ(TakeIoError(), c.Pending) << c.Name;
    EXPECT_EQ(PendingIoError, 0) << c.Name;
    CheckIo();  // nothing pending: returns
  }
}

}  // namespace

#include "os2/end_program.h"

#include <gtest/gtest.h>

#include <string>

#include "os2/console.h"
#include "os2/text_file.h"

namespace {

// Each kind of end, from the value to the process's status and what it writes on the standard
// error, where a report goes with the program's other failure lines.
TEST(EndProgramDeathTest, EachKindEndsWithItsStatusAndText) {
  struct Case {
    const char* Name;
    RunEnd End;
    int Status;
    std::string Error;
  };
  const Case cases[] = {
      {"nothing ended the run", RunEnd::GoesOn(), 0, "^$"},
      {"a status", RunEnd::WithStatus(78), 78, "^$"},
      {"a report", RunEnd::WithReport("OS Napaka: ", 3), 1, "^OS Napaka: 3\n$"},
      {"a negative code", RunEnd::WithReport("Napaka : ", -112), 1, "^Napaka : -112\n$"},
      {"a report of code 0 says nothing", RunEnd::WithReport("Napaka : ", 0), 0, "^$"},
      {"a run-time error", RunEnd::WithRuntimeError(15), 15,
       "^Runtime error 15 at [0-9A-F]{8}\\.\r\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EXIT(
        {
          OpenStandardFiles();
          StartConsole();
          EndProgram(c.End);
        },
        ::testing::ExitedWithCode(c.Status), c.Error);
  }
}

}  // namespace

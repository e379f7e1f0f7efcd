#include "os2/end_program.h"

#include "host/interrupt.h"
#include "os2/console.h"
#include "os2/io_error.h"
#include "os2/text_file.h"

namespace {

constexpr int kReportExitStatus = 1;

[[noreturn]] void EndWithReport(const ShortString& message, std::int32_t code) {
  FailureLinesToStandardError();
  // An archiver may have left the cursor anywhere on the window; the report starts on a line of
  // its own.
  if (ConsoleDrawsOnTerminal()) {
    WriteLineEnd(Output);
    CheckIo();
  }
  WriteText(Output, message);
  WriteNumber(Output, code);
  WriteLineEnd(Output);
  CheckIo();
  Terminate(kReportExitStatus);
}

}  // namespace

void EndProgram(const RunEnd& end) {
  switch (end.What) {
    case RunEnd::Kind::kGoesOn:
      break;
    case RunEnd::Kind::kStatus:
      Terminate(end.Code);
    case RunEnd::Kind::kReport:
      EndWithReport(end.Message, end.Code);
    case RunEnd::Kind::kRuntimeError:
      RuntimeError(end.Code);
    case RunEnd::Kind::kInterrupted:
      EndForInterrupt();
  }
  Terminate(0);
}

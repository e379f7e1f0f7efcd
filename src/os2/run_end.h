// How the program ends: decided where the reason is known, returned up through the callers, and
// acted on only by a program's entry (duv2's driver, duv2cmd's main, a batch worker for its own
// process) with EndProgram (end_program.h).
#pragma once

#include <cstdint>

#include "support/short_string.h"

struct [[nodiscard]] RunEnd {
  enum class Kind {
    kGoesOn,        // nothing ends the program here; an operation that returns it has done its work
    kStatus,        // ends with Code as the exit status; everything to say has been said
    kReport,        // Message and Code in decimal on the console, from a line of its own; status 1
    kRuntimeError,  // "Runtime error N at XXXXXXXX." with N = Code, and the exit status N
    kInterrupted,   // for the interrupt that is pending (EndForInterrupt)
  };
  Kind What = Kind::kGoesOn;
  std::int32_t Code = 0;
  ShortString Message;  // for kReport: Msg01 or Msg02

  static RunEnd GoesOn() { return RunEnd{}; }
  static RunEnd WithStatus(std::int32_t status) { return RunEnd{Kind::kStatus, status, {}}; }
  // GoesOn when code is 0, as a report of code 0 would say nothing.
  static RunEnd WithReport(const ShortString& message, std::int32_t code) {
    return code == 0 ? GoesOn() : RunEnd{Kind::kReport, code, message};
  }
  static RunEnd WithRuntimeError(std::int32_t number) {
    return RunEnd{Kind::kRuntimeError, number, {}};
  }
  static RunEnd ForInterrupt() { return RunEnd{Kind::kInterrupted, 0, {}}; }

  // True when the program ends.
  explicit operator bool() const { return What != Kind::kGoesOn; }
};

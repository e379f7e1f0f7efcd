// What a batch worker tells the program about one candidate, and how that travels through the
// reports pipe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/conversion.h"

// Each kind is one byte on the pipe, the first of the report.
enum class WorkerReportKind : char {
  kConverted = 'C',
  kNotDeleted = 'D',        // converted, the old archive kept
  kLeftToAnotherRun = 'L',  // another run holds it
  kPassedOver = 'P',
  kPassedOverLogShown = 'S',  // passed over; the program shows its kept log
  kFailedCheck = 'A',         // the new archive failed its check: convert it once more alone
  kEnded = 'E',               // its conversion ended the run
};

struct WorkerReport {
  WorkerReportKind Kind = WorkerReportKind::kConverted;
  // The lines about the outcome, joined by line feeds (for S, the line that names the kept log);
  // none for A and E.
  std::string Lines;
  EndReport Report = EndReport::kRunResult;  // for kEnded
  std::int32_t Code = 0;                     // for kEnded
};

// The report's bytes: the kind's byte, then the lines, or for E the report's number, a blank and
// the code in decimal ("E0 2").
std::string EncodeWorkerReport(const WorkerReport& report);
// The report that bytes hold; nothing when no worker writes such bytes (an empty or cut report, an
// unknown kind, an E whose numbers do not read back).
std::optional<WorkerReport> DecodeWorkerReport(const std::string& bytes);

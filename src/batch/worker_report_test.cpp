/*
 * Checks the encoding and decoding of worker reports against each other, fixes the byte form of
 * one ended run, and feeds the decoder malformed bytes that it must refuse.
 */
#include "batch/worker_report.h"

#include <gtest/gtest.h>

#include <string>

TEST(WorkerReport, EveryKindReadsBackAsItWasSent) {
  // The ended rows cover three EndReport values, and the last has the lowest 32-bit code, written
  // as a subtraction because 2147483648 does not fit an int.
  const WorkerReport reports[] = {
      {WorkerReportKind::kConverted, ""},
      {WorkerReportKind::kConverted, "duv2: H:\\A.ZIP was kept for its twin"},
      {WorkerReportKind::kNotDeleted, "duv2: a line\nanother"},
      {WorkerReportKind::kLeftToAnotherRun, "duv2: another run holds it"},
      {WorkerReportKind::kPassedOver, "duv2: x was not converted: E0 2\nduv2: its log is kept"},
      {WorkerReportKind::kPassedOverLogShown, "duv2: its log is kept: H:\\LOG"},
      {WorkerReportKind::kFailedCheck, ""},
      {WorkerReportKind::kEnded, "", EndReport::kRunResult, 8},
      {WorkerReportKind::kEnded, "", EndReport::kExitStatus, 255},
      {WorkerReportKind::kEnded, "", EndReport::kRuntimeError, -2147483647 - 1},
  };
  for (const WorkerReport& sent : reports) {
    const std::string bytes = EncodeWorkerReport(sent);
    SCOPED_TRACE(bytes);
    const std::optional<WorkerReport> taken = DecodeWorkerReport(bytes);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->Kind, sent.Kind);
    EXPECT_EQ(taken->Lines, sent.Lines);
    EXPECT_EQ(taken->Report, sent.Report);
    EXPECT_EQ(taken->Code, sent.Code);
  }
  // A round trip alone would still pass if both directions changed alike, so this holds the bytes
  // themselves.
  EXPECT_EQ(EncodeWorkerReport({WorkerReportKind::kEnded, "", EndReport::kExitStatus, 9}), "E1 9");
}

TEST(WorkerReport, BytesNoWorkerWritesAreNoReport) {
  // Kinds are case-sensitive, a failed check carries nothing after its byte, and an ended run
  // needs two whole numbers in range.
  for (const char* bytes : {"", "X", "c", "Aextra", "E", "E1", "E1 ", "E 9", "E3 9", "E-1 9",
                            "E1 9x", "E1 99999999999", "E0 2 3"}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(DecodeWorkerReport(bytes).has_value());
  }
}

/*
 * Turns a worker's report into a string of bytes and back, the first byte giving the kind and the
 * rest depending on it. Decoding accepts a kind only if it is in the table, then reads the rest as
 * that kind requires, and yields nothing on any mismatch.
 */
#include "batch/worker_report.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// A kind left out of this table can be encoded, but decoding refuses it.
constexpr WorkerReportKind kKinds[] = {
    WorkerReportKind::kConverted,
    WorkerReportKind::kNotDeleted,
    WorkerReportKind::kLeftToAnotherRun,
    WorkerReportKind::kPassedOver,
    WorkerReportKind::kPassedOverLogShown,
    WorkerReportKind::kFailedCheck,
    WorkerReportKind::kEnded,
};

// The decimal number that text holds whole (a minus sign may stand first), if it fits.
std::optional<std::int64_t> ReadNumber(const std::string& text) {
  std::size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (at == text.size())
    return std::nullopt;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    // Testing before the multiplication keeps value within 64 bits, yet lets 2147483648 through,
    // which the lowest 32-bit code needs before its sign is applied. 99999999999 stops at its
    // eleventh digit.
    if (text[at] < '0' || text[at] > '9' || value > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return text[0] == '-' ? -value : value;
}

}  // namespace

std::string EncodeWorkerReport(const WorkerReport& report) {
  std::string bytes(1, static_cast<char>(report.Kind));
  if (report.Kind == WorkerReportKind::kEnded)
    return bytes + std::to_string(static_cast<int>(report.Report)) + " " +
           std::to_string(report.Code);
  if (report.Kind != WorkerReportKind::kFailedCheck)
    bytes += report.Lines;
  return bytes;
}

std::optional<WorkerReport> DecodeWorkerReport(const std::string& bytes) {
  if (bytes.empty())
    return std::nullopt;
  WorkerReport report;
  bool known = false;
  for (WorkerReportKind kind : kKinds)
    known = known || static_cast<char>(kind) == bytes[0];
  if (!known)
    return std::nullopt;
  report.Kind = static_cast<WorkerReportKind>(bytes[0]);
  const std::string rest = bytes.substr(1);
  switch (report.Kind) {
    case WorkerReportKind::kFailedCheck:
      if (!rest.empty())
        return std::nullopt;
      return report;
    case WorkerReportKind::kEnded: {
      // Splitting at the first blank leaves any later one in the code, where ReadNumber refuses
      // it: "0 2 3" gives "0" and "2 3".
      const std::size_t space = rest.find(' ');
      if (space == std::string::npos)
        return std::nullopt;
      const std::optional<std::int64_t> kind = ReadNumber(rest.substr(0, space));
      const std::optional<std::int64_t> code = ReadNumber(rest.substr(space + 1));
      // ReadNumber can return values beyond 32 bits, such as 9999999999, so the ranges are checked
      // before the narrowing casts.
      if (!kind || !code || *kind < static_cast<int>(EndReport::kRunResult) ||
          *kind > static_cast<int>(EndReport::kRuntimeError) ||
          *code < std::numeric_limits<std::int32_t>::min() ||
          *code > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
      report.Report = static_cast<EndReport>(*kind);
      report.Code = static_cast<std::int32_t>(*code);
      return report;
    }
    default:
      report.Lines = rest;
      return report;
  }
}

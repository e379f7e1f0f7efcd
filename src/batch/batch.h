// Converting the candidates of a wildcard rearchive run several at once, as DUV2_JOBS asks.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "archive/conversion.h"
#include "os2/run_end.h"
#include "support/short_string.h"

// The number of jobs DUV2_JOBS asks for, never more than candidates: 1 when it is unset or 1; N
// for a number N > 1 (at most 256); the number of processors the program may run on for "auto"
// (in any case). Any other value: one line on the standard error, and 1.
int JobsWanted(std::size_t candidates);

// What becomes of the log of a candidate passed over: kept and named, or shown first as well.
enum class FailedOutput { kKept, kShown };

// Converts every archive of candidates (found in run.Dir) to run.TargetType with up to jobs
// workers at once, one per job slot: each a copy of the program
// converting candidate after candidate as the sequential run does (ConvertCandidate) in its
// slot's work directories (JobDir), which are prepared here first. Candidates whose new names, or
// whose new and old names, are the same ignoring case never run at once, and run in list order.
// Without verification the workers run their add runs one at a time. Each candidate's console and
// archiver output go to a log of its own; the log of a candidate that was passed over is kept in
// a directory made for the run beside TempDir and named on the standard error (and with
// kShown first written to the standard output, as the archivers would have written it), the others
// never reach the disk, and the directory is removed when it holds none. The console shows the
// progress.
// Returns how the run ends (GoesOn when the batch went to its end), and sets counts to how many
// candidates were converted, passed over or left to another run, and how many old archives stayed
// beside their new ones because they could not be deleted. A job whose conversion ends the run (a
// failed extract or add run, a work directory or an add run's turn that cannot be had; the worker
// reports it), whose worker ended without a report, or whose new archive fails the check, starts no
// further candidate: once the running ones have finished, the run converts that candidate once
// more itself, alone and with its archivers' output on the console, as the sequential run does; it
// either ends the program or passes the candidate over as that run would, or the batch goes on. A
// run-time error of the candidate's own time stamps, which no job beside it causes, ends the run
// there without the run alone. At an interrupt every worker stops as a sequential run does, the
// work directories are removed, and the run ends for the interrupt (128 plus the signal and one
// line). Right before a candidate's outcome ends the program, beforeEnding is given the counts so
// far (the candidate that ends it counted as passed over), so that the summary of what was done
// comes first.
struct BatchCounts {
  std::size_t Converted = 0;
  std::size_t PassedOver = 0;
  std::size_t NotDeleted = 0;    // converted, but the old archive could not be deleted
  std::size_t LeftToOthers = 0;  // held or converted by another run meanwhile
};
using BeforeEnding = std::function<void(const BatchCounts&)>;
RunEnd ConvertBatch(const std::vector<ShortString>& candidates, const ConversionRun& run, int jobs,
                    FailedOutput failed, const BeforeEnding& beforeEnding, BatchCounts& counts);

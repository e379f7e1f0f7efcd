#include "batch/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/archiver_lookup.h"
#include "archive/conversion.h"
#include "archive/run_command.h"
#include "archive/work_dirs.h"
#include "batch/worker_report.h"
#include "control/control_tables.h"
#include "host/file_creation.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/standard_error.h"
#include "host/turns.h"
#include "host/worker.h"
#include "os2/console.h"
#include "os2/dos_path.h"
#include "os2/end_program.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/process_environment.h"
#include "os2/text_file.h"

namespace {

// How often the progress line on a terminal is redrawn while no worker ends, for the times.
constexpr int kRefreshMs = 1000;
// A worker that could not hand over its outcome: the run takes it for one that ended the program.
constexpr int kNoOutcome = 1;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// The longest name the host gives one directory entry.
constexpr std::size_t kLongestHostName = 255;

enum class JobState : std::uint8_t { kWaiting, kRunning, kDone };

struct Job {
  // Earlier candidates with which this one shares a name: it starts once they are all done.
  std::vector<std::size_t> Before;
  JobState State = JobState::kWaiting;
};

// A slot's worker, forked when the slot first gets a candidate: it converts candidate after
// candidate, as the program hands them out, in the slot's work directories. Forking a worker for
// every candidate left each slot idle for milliseconds while the last one's memory was given back
// and the next one started.
struct Worker {
  int Pid = 0;  // 0: none runs
  WorkerPipe Orders;
  WorkerPipe Reports;
  std::size_t Candidate = kNone;  // the one it converts; kNone while it waits for an order
};

struct Batch {
  explicit Batch(const std::vector<ShortString>& candidates) : Candidates(candidates) {}
  const std::vector<ShortString>& Candidates;
  // Its AddTurns: the turns the add runs of the workers take without verification; -1: none.
  ConversionRun Run;
  FailedOutput Failed = FailedOutput::kKept;
  const BeforeEnding* BeforeEnd = nullptr;
  std::vector<Job> Jobs;
  std::vector<Worker> Workers;     // by slot number - 1
  std::vector<WorkDirs> SlotDirs;  // by slot number - 1
  // By slot number - 1: the slot's last worker removed its work directories and ended, once it
  // had no more orders; CleanUp has nothing left to do there.
  std::vector<bool> SlotCleared;
  std::string RunHost;  // the run directory's host path
  std::size_t Done = 0;
  std::size_t PassedOver = 0;
  std::size_t NotDeleted = 0;
  std::size_t LeftToOthers = 0;
  std::size_t FirstWaiting = 0;
  bool Stopping = false;
  // The first candidate in list order whose job ended the program, and when that ending is one that
  // no job beside it can have caused, the outcome with which the run ends.
  std::size_t Ended = kNone;
  std::optional<Outcome> Ending;
  std::int32_t StartError = 0;
  std::chrono::steady_clock::time_point Start;
};

bool AllDigits(const std::string& text) {
  if (text.empty())
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// What two candidates must not share: the upper-cased old name and new name.
std::string OldKey(const ShortString& candidate) {
  return UpperStr(candidate).Str();
}

std::string NewKey(const ShortString& candidate, const ShortString& targetType) {
  return UpperStr(ArchiveStem(candidate) + "." + targetType).Str();
}

// A candidate whose new name is another's new or old name (DATA.ARJ and DATA.LZH to ZIP, or
// DATA.ARJ and DATA.ZIP itself) sees that one's result in the sequential run: whether the name is
// taken depends on which ran first. List order among them keeps the sequential run's results.
// Only the last earlier holder of each name is needed: it starts after the holders before it.
void FindSharedNames(Batch& batch) {
  std::unordered_map<std::string, std::size_t> lastHolder;
  for (std::size_t i = 0; i < batch.Candidates.size(); ++i) {
    const std::string oldKey = OldKey(batch.Candidates[i]);
    const std::string newKey = NewKey(batch.Candidates[i], batch.Run.TargetType);
    std::vector<std::size_t>& before = batch.Jobs[i].Before;
    for (const std::string* key : {&oldKey, &newKey}) {
      const auto found = lastHolder.find(*key);
      // A rebuild of the same type (DATA.ZIP to ZIP) holds its new name as its old one: waiting
      // for itself, it would never start, and the run would count it as converted.
      if (found != lastHolder.end() && found->second != i &&
          (before.empty() || before.back() != found->second))
        before.push_back(found->second);
      lastHolder[*key] = i;
    }
  }
}

std::string OldPath(const Batch& batch, std::size_t index) {
  return ShownPath(batch.Run.Dir + batch.Candidates[index]);
}

std::string LogName(const Batch& batch, std::size_t index) {
  std::string name = batch.Candidates[index].Str() + ".LOG";
  if (name.size() <= kLongestHostName)
    return name;
  return std::to_string(index + 1) + ".LOG";
}

std::string LogPath(const Batch& batch, std::size_t index) {
  return batch.RunHost + "/" + LogName(batch, index);
}

std::string Clock(std::chrono::steady_clock::duration span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
  const auto twoDigits = [](long long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
  };
  if (seconds >= 3600) {
    return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
           twoDigits(seconds % 60);
  }
  return std::to_string(seconds / 60) + ":" + twoDigits(seconds % 60);
}

std::string Times(const Batch& batch) {
  const auto elapsed = std::chrono::steady_clock::now() - batch.Start;
  std::string text = Clock(elapsed) + " elapsed";
  if (batch.Done > 0 && batch.Done < batch.Jobs.size()) {
    const auto left = elapsed * static_cast<long long>(batch.Jobs.size() - batch.Done) /
                      static_cast<long long>(batch.Done);
    text += ", about " + Clock(left) + " left";
  }
  return text;
}

std::string Counts(const Batch& batch) {
  return "duv2: " + std::to_string(batch.Done) + "/" + std::to_string(batch.Jobs.size()) +
         " done, " + std::to_string(batch.PassedOver) + " passed over";
}

void DrawProgress(const Batch& batch) {
  std::string text = Counts(batch);
  // The first candidate running in list order, and how many more run.
  std::size_t first = kNone;
  std::size_t running = 0;
  for (const Worker& worker : batch.Workers) {
    if (worker.Candidate != kNone) {
      first = std::min(first, worker.Candidate);
      ++running;
    }
  }
  if (running != 0) {
    text += ", now " + OldPath(batch, first);
    if (running > 1)
      text += " and " + std::to_string(running - 1) + " more";
  }
  DrawStatusLine(text + ", " + Times(batch));
}

// Lines on the standard error share the terminal with the progress line.
void ReportLine(const Batch& batch, const std::string& line) {
  EraseStatusLine();
  WriteStandardError(line);
  DrawProgress(batch);
}

void ReportFinished(const Batch& batch, std::size_t index, const char* what) {
  if (ConsoleIsTerminal()) {
    DrawProgress(batch);
    return;
  }
  WriteConsoleLine(Counts(batch) + ": " + OldPath(batch, index) + " " + what + ", " + Times(batch));
}

// In a worker: one candidate converted exactly as the sequential run converts it, in the slot's
// work directories, its console text and the archivers' output in the worker's log, and the
// report on it; none at an interrupt, for which the worker ends as the run would.
std::optional<WorkerReport> ConvertOrdered(const Batch& batch, std::size_t index,
                                           const WorkDirs& slotDirs) {
  // The slot's work directories are kept for its next candidate: making and removing two
  // directories beside the other slots' for every candidate made a batch of small archives a tenth
  // slower.
  const Outcome outcome =
      ConvertCandidate(batch.Candidates[index], batch.Run, slotDirs, WorkDirsAfter::kKeptEmpty);
  switch (outcome.Kind) {
    case OutcomeKind::kConverted:
      return WorkerReport{WorkerReportKind::kConverted, outcome.Lines};
    case OutcomeKind::kNotDeleted:
      return WorkerReport{WorkerReportKind::kNotDeleted, outcome.Lines};
    // Another run is converting it: nothing went wrong here, and its log tells nothing.
    case OutcomeKind::kLeftToAnotherRun:
      return WorkerReport{WorkerReportKind::kLeftToAnotherRun, outcome.Lines};
    // Whether the check failed for this candidate alone or for another job's packer beside it,
    // only a run alone tells; the old archive is as it was, and nothing of this attempt is left.
    case OutcomeKind::kFailedCheck:
      return WorkerReport{WorkerReportKind::kFailedCheck, ""};
    case OutcomeKind::kEnded:
      return WorkerReport{WorkerReportKind::kEnded, "", outcome.Report, outcome.Code};
    case OutcomeKind::kInterrupted:
      return std::nullopt;
    case OutcomeKind::kPassedOver:
      break;
  }
  // Only the log of a candidate passed over is written out, where the user is told to look, with
  // whatever the standard output still held back.
  FlushText(Output);
  TakeIoError();
  const std::string log = LogPath(batch, index);
  const int kept = KeepWorkerLog(log);
  const std::string keptLine =
      "duv2: " + (kept == 0 ? "its log is kept: " + ShownHostPath(log)
                            : "its log could not be kept in " + ShownHostPath(log) + " (error " +
                                  std::to_string(kept) + ")");
  if (kept != 0)
    RemoveHostFile(log);
  // The log ends with the lines about the outcome, which its showing then gives.
  if (kept == 0 && batch.Failed == FailedOutput::kShown)
    return WorkerReport{WorkerReportKind::kPassedOverLogShown, keptLine};
  return WorkerReport{WorkerReportKind::kPassedOver, outcome.Lines + "\n" + keptLine};
}

// The worker of the slot at place: candidate after candidate, until the program has no more. The
// worker's process ends here: with 0, for an interrupt, or as one that could not report.
[[noreturn]] void RunWorker(Batch& batch, std::size_t place, const WorkerStart& start) {
  // Held open here, the program's ends of the other workers' pipes would keep an orders pipe open
  // that the program has closed.
  for (Worker& other : batch.Workers) {
    other.Orders.Close();
    other.Reports.Close();
  }
  UseStandardOutputAsConsole();
  const WorkDirs& slotDirs = batch.SlotDirs[place];
  std::uint32_t order = 0;
  while (TakeOrder(start.Orders, order)) {
    ClearWorkerLog();
    const std::optional<WorkerReport> report = ConvertOrdered(batch, order, slotDirs);
    if (!report)
      EndProgram(RunEnd::ForInterrupt());
    if (SendWorkerReport(start.Reports, EncodeWorkerReport(*report)) != 0)
      EndProgram(RunEnd::WithStatus(kNoOutcome));
  }
  if (PendingInterrupt() != 0)
    EndProgram(RunEnd::ForInterrupt());
  // No more orders: the slot's directories go now, beside the other workers still converting,
  // rather than one slot after another once the last has ended. The program holds their locks
  // still, and takes an end with status 0 for this.
  RemoveWorkDirs(slotDirs);
  EndProgram(RunEnd::GoesOn());
}

bool MayStart(const Batch& batch, const Job& job) {
  if (job.State != JobState::kWaiting)
    return false;
  for (std::size_t earlier : job.Before) {
    if (batch.Jobs[earlier].State != JobState::kDone)
      return false;
  }
  return true;
}

// The place of a slot whose worker has no candidate, or that has none yet; kNone when every
// slot's worker has one.
std::size_t FreePlace(const Batch& batch) {
  for (std::size_t place = 0; place < batch.Workers.size(); ++place) {
    const Worker& worker = batch.Workers[place];
    // A worker whose orders are closed is ending (RetireIdleWorkers) and takes none.
    if (worker.Candidate == kNone && (worker.Pid == 0 || worker.Orders.IsOpen()))
      return place;
  }
  return kNone;
}

// Once no candidate waits, a worker without one gets no more: its orders are closed, and it
// clears its slot and ends while the others finish theirs.
void RetireIdleWorkers(Batch& batch) {
  for (Worker& worker : batch.Workers) {
    if (worker.Pid != 0 && worker.Candidate == kNone)
      worker.Orders.Close();
  }
}

bool AnyRunning(const Batch& batch) {
  return std::any_of(batch.Workers.begin(), batch.Workers.end(),
                     [](const Worker& worker) { return worker.Candidate != kNone; });
}

// Starts the worker of the slot at place, which has none; the worker goes on in RunWorker. False
// when none can be started: that ends the run, as a command processor that cannot be started ends
// a sequential run.
bool StartSlotWorker(Batch& batch, std::size_t place) {
  WorkerStart start = StartWorker();
  if (start.Pid == 0)
    RunWorker(batch, place, start);
  if (start.Pid < 0) {
    batch.Stopping = true;
    batch.StartError = start.Error;
    return false;
  }
  batch.Workers[place] =
      Worker{start.Pid, std::move(start.Orders), std::move(start.Reports), kNone};
  batch.SlotCleared[place] = false;
  return true;
}

void StartJobs(Batch& batch) {
  while (!batch.Stopping && PendingInterrupt() == 0) {
    const std::size_t place = FreePlace(batch);
    if (place == kNone)
      return;
    while (batch.FirstWaiting < batch.Jobs.size() &&
           batch.Jobs[batch.FirstWaiting].State != JobState::kWaiting)
      ++batch.FirstWaiting;
    if (batch.FirstWaiting >= batch.Jobs.size()) {
      RetireIdleWorkers(batch);
      return;
    }
    std::size_t next = batch.FirstWaiting;
    while (next < batch.Jobs.size() && !MayStart(batch, batch.Jobs[next]))
      ++next;
    if (next >= batch.Jobs.size())
      return;
    if (batch.Workers[place].Pid == 0 && !StartSlotWorker(batch, place))
      return;
    Worker& worker = batch.Workers[place];
    const int given = GiveOrder(worker.Orders, static_cast<std::uint32_t>(next));
    if (given != 0) {
      // Its worker has just ended, at an interrupt or as nothing else may end it: the run ends as
      // when it cannot start one. Its end is taken in as usual.
      batch.Stopping = true;
      batch.StartError = given;
      return;
    }
    batch.Jobs[next].State = JobState::kRunning;
    worker.Candidate = next;
  }
}

// The outcome a worker's E report names, when its ending is one the run one at a time would end
// with too: a run-time error of the candidate's own time stamps. A failed extract or add run, a
// work directory or an add run's turn that could not be had, may all come from sharing the machine
// with the other jobs (memory, the disk, a packer's shared file, a slot's own directories), so only
// a run alone tells.
std::optional<Outcome> FinalEnding(const WorkerReport& report) {
  if (report.Report != EndReport::kRuntimeError)
    return std::nullopt;
  Outcome outcome;
  outcome.Kind = OutcomeKind::kEnded;
  outcome.Report = EndReport::kRuntimeError;
  outcome.Code = report.Code;
  return outcome;
}

// No further job starts, and once the running ones have finished, the candidate index is converted
// once more alone (RunAlone), or, with ending, the run ends with it, unless a candidate before it
// in list order has stopped the run too.
void StopAt(Batch& batch, std::size_t index, std::optional<Outcome> ending) {
  batch.FirstWaiting = std::min(batch.FirstWaiting, index);
  batch.Stopping = true;
  if (index < batch.Ended) {
    batch.Ended = index;
    batch.Ending = std::move(ending);
  }
}

// The worker's report on candidate index.
void Finish(Batch& batch, std::size_t index, const WorkerReport& report) {
  batch.Jobs[index].State = JobState::kDone;
  ++batch.Done;
  switch (report.Kind) {
    case WorkerReportKind::kConverted:
      if (!report.Lines.empty())
        ReportLine(batch, report.Lines);
      ReportFinished(batch, index, "converted");
      return;
    case WorkerReportKind::kNotDeleted:
      ++batch.NotDeleted;
      ReportLine(batch, report.Lines);
      ReportFinished(batch, index, "converted, the old archive kept");
      return;
    case WorkerReportKind::kLeftToAnotherRun:
      ++batch.LeftToOthers;
      ReportLine(batch, report.Lines);
      ReportFinished(batch, index, "left to another run");
      return;
    case WorkerReportKind::kPassedOverLogShown:
      EraseStatusLine();
      ShowWorkerLog(LogPath(batch, index));
      ResetConsoleColumn();
      [[fallthrough]];
    case WorkerReportKind::kPassedOver:
      ++batch.PassedOver;
      ReportLine(batch, report.Lines);
      ReportFinished(batch, index, "passed over");
      return;
    case WorkerReportKind::kFailedCheck:
    case WorkerReportKind::kEnded:
      batch.Jobs[index].State = JobState::kWaiting;
      --batch.Done;
      StopAt(batch, index,
             report.Kind == WorkerReportKind::kEnded ? FinalEnding(report) : std::nullopt);
      return;
  }
}

// The worker converting candidate index has ended without a report. Stopped by the interrupt, the
// candidate is as it was. Otherwise it was killed, or could not report, and the candidate is
// converted once more alone (RunAlone). Either way the log tells nothing that the console will not
// show; only a worker that kept it and then could not report is gone leaving it behind.
void Abandoned(Batch& batch, std::size_t index) {
  RemoveHostFile(LogPath(batch, index));
  batch.Jobs[index].State = JobState::kWaiting;
  if (PendingInterrupt() != 0)
    return;
  StopAt(batch, index, std::nullopt);
}

// Waits for the next report or the end of a worker, at most kRefreshMs on a terminal, where the
// progress line is then redrawn for its times, and takes it in.
void TakeInNext(Batch& batch) {
  std::vector<const WorkerPipe*> reports;
  std::vector<std::size_t> places;
  for (std::size_t place = 0; place < batch.Workers.size(); ++place) {
    if (batch.Workers[place].Pid != 0) {
      reports.push_back(&batch.Workers[place].Reports);
      places.push_back(place);
    }
  }
  if (reports.empty())
    return;
  const int ready = WaitForReport(reports, ConsoleIsTerminal() ? kRefreshMs : -1);
  if (ready < 0) {
    if (PendingInterrupt() == 0)
      DrawProgress(batch);
    return;
  }
  Worker& worker = batch.Workers[places[static_cast<std::size_t>(ready)]];
  const std::size_t index = worker.Candidate;
  std::string bytes;
  if (TakeWorkerReport(worker.Reports, bytes)) {
    worker.Candidate = kNone;
    // Bytes that read as no report are a worker that could not report.
    const std::optional<WorkerReport> report = DecodeWorkerReport(bytes);
    if (index != kNone && report)
      Finish(batch, index, *report);
    else if (index != kNone)
      Abandoned(batch, index);
    return;
  }
  const std::size_t place = places[static_cast<std::size_t>(ready)];
  // Status 0 only once its orders were closed and it removed its slot's directories.
  batch.SlotCleared[place] = ReapWorker(worker.Pid) == 0 && index == kNone;
  // Its pipes' ends go with it.
  worker = Worker{};
  if (index != kNone)
    Abandoned(batch, index);
}

// Closes every orders pipe, so that each worker ends once it has reported on its candidate, and
// takes in what they report and their ends: at the end of the run, before a candidate is
// converted alone, and at an interrupt, where a worker may still be waiting for an order.
void EndWorkers(Batch& batch) {
  bool running = false;
  for (Worker& worker : batch.Workers) {
    if (worker.Pid != 0)
      worker.Orders.Close();
    running = running || worker.Pid != 0;
  }
  while (running) {
    TakeInNext(batch);
    running = std::any_of(batch.Workers.begin(), batch.Workers.end(),
                          [](const Worker& worker) { return worker.Pid != 0; });
  }
}

// The slots' work directories, with what a worker that ended abruptly left in them, and the log
// directory when no log was kept.
void CleanUp(const Batch& batch) {
  // The last state stays on the terminal, above the summary.
  DrawProgress(batch);
  EndStatusLine();
  for (std::size_t place = 0; place < batch.SlotDirs.size(); ++place) {
    if (!batch.SlotCleared[place])
      RemoveWorkDirs(batch.SlotDirs[place]);
  }
  RemoveEmptyHostDirectory(batch.RunHost);
}

// Beside TempDir, so on the disk the user chose for the run's files, and made private. The run
// ends when it cannot be made.
RunEnd MakeRunDir(Batch& batch) {
  const ShortString base = TempDirStem() + ".LOG-";
  std::string host;
  std::int32_t code = HostPathOf(base, host);
  if (code == 0)
    batch.RunHost = MakeRunDirectory(host, code);
  if (code != 0) {
    WriteStandardError("duv2: the log directory " + ShownPath(base) +
                       "... beside the temporary directory cannot be created (error " +
                       std::to_string(code) + "); nothing was converted");
  }
  return CheckRunResult(code);
}

// A job ended the program (a failed extract or add run, a run-time error), or its new archive
// failed the check. The run one at a time would end there with that candidate's report, or pass
// it over, but the job may also have failed only for running beside others: two arj add runs in
// one directory share the temporary file ARJTEMP.$00 beside their archives, and then one fails or
// writes into the other's archive. So once the other jobs have finished, the run itself converts
// the candidate once more, alone, exactly as the run one at a time does, its archivers' output on
// the console: either it ends the program as that run would, or the batch goes on. An ending that
// no job beside it can have caused (FinalEnding) ends the run here without that second try.
BatchCounts CountsOf(const Batch& batch) {
  return BatchCounts{batch.Done - batch.PassedOver - batch.LeftToOthers, batch.PassedOver,
                     batch.NotDeleted, batch.LeftToOthers};
}

// How the run ends for candidate's outcome; the summary of what was done comes before the report
// that ends it.
RunEnd EndRunWith(const Batch& batch, const Outcome& outcome) {
  if (outcome.Kind == OutcomeKind::kEnded) {
    BatchCounts counts = CountsOf(batch);
    ++counts.PassedOver;
    (*batch.BeforeEnd)(counts);
  }
  return RunEndOf(outcome);
}

RunEnd RunAlone(Batch& batch, std::size_t index) {
  // Drawn again once the candidate is done, so that the terminal keeps one progress line.
  EraseStatusLine();
  for (const WorkDirs& slotDirs : batch.SlotDirs)
    RemoveWorkDirs(slotDirs);
  // Nothing may be left behind if the candidate ends the program; kept logs stay where they are.
  const bool runDirGone = RemoveEmptyHostDirectory(batch.RunHost) == 0;
  if (batch.Ending) {
    if (RunEnd end = EndRunWith(batch, *batch.Ending))
      return end;
  }
  // In the first slot's work directories, which are TempDir's: the workers are gone, and the add
  // run takes no turn.
  ConversionRun alone = batch.Run;
  alone.AddTurns = -1;
  const Outcome outcome = ConvertCandidate(batch.Candidates[index], alone, batch.SlotDirs.front(),
                                           WorkDirsAfter::kRemoved);
  if (RunEnd end = EndRunWith(batch, outcome))
    return end;
  batch.Jobs[index].State = JobState::kDone;
  ++batch.Done;
  const bool converted =
      outcome.Kind == OutcomeKind::kConverted || outcome.Kind == OutcomeKind::kNotDeleted;
  const bool left = outcome.Kind == OutcomeKind::kLeftToAnotherRun;
  if (outcome.Kind == OutcomeKind::kNotDeleted)
    ++batch.NotDeleted;
  else if (left)
    ++batch.LeftToOthers;
  else if (!converted)
    ++batch.PassedOver;
  ReportFinished(batch, index,
                 converted ? "converted" : (left ? "left to another run" : "passed over"));
  return runDirGone ? MakeRunDir(batch) : RunEnd::GoesOn();
}

RunEnd PrepareSlots(Batch& batch, int jobs) {
  // No worker runs yet: an interrupt while a slot is locked or cleared ends the run at once, as
  // it does while the first slot is prepared.
  // The lock files are made with the user's own umask, as the first slot's are, so that runs of
  // other users who share the temporary directory can open them and wait.
  // The first slot's are TempDir's, which the run prepared before it collected the candidates.
  {
    const ScopedInterruptMode atOnce(InterruptMode::kEndAtOnce);
    const ScopedFileCreation asStarted(FileCreation::kAsStarted);
    for (int slot = 1; slot <= jobs; ++slot)
      batch.SlotDirs.push_back(WorkDirsOf(JobDir(slot)));
    MapWorkDirs(batch.SlotDirs.front());
    if (RunEnd end =
            PrepareEachWorkDirs(batch.Run.Dir, std::span<WorkDirs>(batch.SlotDirs).subspan(1)))
      return end;
  }
  batch.Workers.resize(static_cast<std::size_t>(jobs));
  batch.SlotCleared.assign(static_cast<std::size_t>(jobs), false);
  return RunEnd::GoesOn();
}

}  // namespace

int JobsWanted(std::size_t candidates) {
  if (!HasEnvVar("DUV2_JOBS"))
    return 1;
  const std::string value = GetEnvVar("DUV2_JOBS").Str();
  std::size_t jobs = 0;
  if (UpperStr(ShortString(value)) == "AUTO") {
    jobs = static_cast<std::size_t>(UsableProcessors());
  } else if (AllDigits(value) && value.find_first_not_of('0') != std::string::npos) {
    const std::string digits = value.substr(value.find_first_not_of('0'));
    jobs = digits.size() > 3 ? kMaxWatchedWorkers : std::stoul(digits);
  } else {
    WriteStandardError("duv2: DUV2_JOBS \"" + value +
                       "\" is neither a number of jobs nor auto; one archive is converted at a "
                       "time");
    return 1;
  }
  jobs = std::min({jobs, static_cast<std::size_t>(kMaxWatchedWorkers), candidates});
  return jobs < 1 ? 1 : static_cast<int>(jobs);
}

RunEnd ConvertBatch(const std::vector<ShortString>& candidates, const ConversionRun& run, int jobs,
                    FailedOutput failed, const BeforeEnding& beforeEnding, BatchCounts& counts) {
  Batch batch(candidates);
  batch.Run = run;
  batch.Failed = failed;
  batch.BeforeEnd = &beforeEnding;
  batch.Jobs.resize(batch.Candidates.size());
  FindSharedNames(batch);
  if (!run.Verify) {
    std::int32_t code = 0;
    batch.Run.AddTurns = MakeTurns(code);
    if (code != 0) {
      WriteStandardError("duv2: the add runs' turns cannot be made (error " + std::to_string(code) +
                         "); nothing was converted");
      return CheckRunResult(code);
    }
  }
  if (RunEnd end = PrepareSlots(batch, jobs))
    return end;
  if (RunEnd end = MakeRunDir(batch))
    return end;
  batch.Start = std::chrono::steady_clock::now();
  DrawProgress(batch);
  for (;;) {
    while (batch.Done < batch.Jobs.size() && PendingInterrupt() == 0 && !batch.Stopping) {
      StartJobs(batch);
      if (!AnyRunning(batch))
        break;
      TakeInNext(batch);
    }
    EndWorkers(batch);
    if (batch.Ended == kNone || PendingInterrupt() != 0 || batch.StartError != 0)
      break;
    if (RunEnd end = RunAlone(batch, batch.Ended))
      return end;
    batch.Ended = kNone;
    batch.Ending.reset();
    batch.Stopping = false;
  }
  CleanUp(batch);
  if (PendingInterrupt() != 0)
    return RunEnd::ForInterrupt();
  counts = CountsOf(batch);
  return CheckRunResult(batch.StartError);
}

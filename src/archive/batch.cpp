#include "archive/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/conversion.h"
#include "archive/run_command.h"
#include "archive/work_dirs.h"
#include "control/control_tables.h"
#include "support/platform/console.h"
#include "support/platform/dos_path.h"
#include "support/platform/interrupt.h"
#include "support/platform/io_error.h"
#include "support/platform/path_mapping.h"
#include "support/platform/process.h"
#include "support/platform/standard_error.h"
#include "support/platform/text_file.h"
#include "support/platform/worker.h"

namespace {

// How often the progress line on a terminal is redrawn while no worker ends, for the times.
constexpr int kRefreshMs = 1000;
// A worker that could not hand over its outcome: the run takes it for one that ended the program.
constexpr int kNoOutcome = 1;
// A worker whose candidate failed its check: the run converts that one once more alone.
constexpr int kConvertAlone = 2;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// The longest name the host gives one directory entry.
constexpr std::size_t kLongestHostName = 255;

enum class JobState : std::uint8_t { kWaiting, kRunning, kDone };

struct Job {
  // Earlier candidates with which this one shares a name: it starts once they are all done.
  std::vector<std::size_t> Before;
  JobState State = JobState::kWaiting;
  int Slot = 0;
  std::string Log;  // the host path of the log, written there only when the job passes it over
  int Report = -1;  // the reading end of the worker's report pipe
};

struct Batch {
  explicit Batch(const std::vector<ShortString>& candidates) : Candidates(candidates) {}
  const std::vector<ShortString>& Candidates;
  ShortString Dir;
  ShortString TargetType;
  bool Verify = true;
  int AddTurns = -1;  // the turns the add runs take without verification (worker.h); -1: none
  std::vector<Job> Jobs;
  std::vector<bool> SlotBusy;     // by slot number - 1
  std::string RunHost;            // the run directory's host path
  std::string RunName;            // ... and as a drive path
  std::set<std::size_t> Running;  // the candidates running, by their place in the list
  std::unordered_map<int, std::size_t> ByPid;
  std::size_t Done = 0;
  std::size_t PassedOver = 0;
  std::size_t FirstWaiting = 0;
  bool Stopping = false;
  // The first candidate in list order whose job ended the program.
  std::size_t Ended = kNone;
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
  ShortString ignored;
  ShortString name;
  ShortString ext;
  SplitPath(candidate, ignored, name, ext);
  return UpperStr(name + "." + targetType).Str();
}

// A candidate whose new name is another's new or old name (DATA.ARJ and DATA.LZH to ZIP, or
// DATA.ARJ and DATA.ZIP itself) sees that one's result in the sequential run: whether the name is
// taken depends on which ran first. List order among them keeps the sequential run's results.
// Only the last earlier holder of each name is needed: it starts after the holders before it.
void FindSharedNames(Batch& batch) {
  std::unordered_map<std::string, std::size_t> lastHolder;
  for (std::size_t i = 0; i < batch.Candidates.size(); ++i) {
    const std::string oldKey = OldKey(batch.Candidates[i]);
    const std::string newKey = NewKey(batch.Candidates[i], batch.TargetType);
    std::vector<std::size_t>& before = batch.Jobs[i].Before;
    for (const std::string* key : {&oldKey, &newKey}) {
      const auto found = lastHolder.find(*key);
      if (found != lastHolder.end() && (before.empty() || before.back() != found->second))
        before.push_back(found->second);
      lastHolder[*key] = i;
    }
  }
}

std::string OldPath(const Batch& batch, std::size_t index) {
  return (batch.Dir + batch.Candidates[index]).Str();
}

std::string LogName(const Batch& batch, std::size_t index) {
  std::string name = batch.Candidates[index].Str() + ".LOG";
  if (name.size() <= kLongestHostName)
    return name;
  return std::to_string(index + 1) + ".LOG";
}

std::string LogDrivePath(const Batch& batch, std::size_t index) {
  return batch.RunName + "\\" + LogName(batch, index);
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
  if (!batch.Running.empty()) {
    text += ", now " + batch.Candidates[*batch.Running.begin()].Str();
    if (batch.Running.size() > 1)
      text += " and " + std::to_string(batch.Running.size() - 1) + " more";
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

// The worker: one candidate converted exactly as the sequential run converts it, in its own slot's
// work directories, its console text and the archivers' output in its log.
[[noreturn]] void RunJob(const Batch& batch, std::size_t index, int slot, int report) {
  UseStandardOutputAsConsole();
  TempDir = JobDir(slot);
  TakeTurnsAtAdding(batch.AddTurns);
  std::string lines;
  // The slot's work directories are kept for its next candidate: making and removing two
  // directories beside the other slots' for every candidate made a batch of small archives a tenth
  // slower.
  const Outcome outcome = ConvertCandidate(batch.Candidates[index], batch.Dir, batch.TargetType,
                                           batch.Verify, WorkDirsAfter::kKeptEmpty, lines);
  if (outcome == Outcome::kConverted)
    Terminate(SendWorkerReport(report, "C" + lines) == 0 ? 0 : kNoOutcome);
  // Whether the check failed for this candidate alone or for another job's packer beside it, only
  // a run alone tells; the old archive is as it was, and nothing of this attempt is left.
  if (outcome == Outcome::kFailedCheck)
    Terminate(kConvertAlone);
  // Only the log of a candidate passed over is written out, where the user is told to look, with
  // whatever the standard output still held back.
  CloseText(Output);
  TakeIoError();
  const std::string& log = batch.Jobs[index].Log;
  const int kept = KeepWorkerLog(log);
  lines += "\nduv2: " + (kept == 0 ? "its log is kept: " + LogDrivePath(batch, index)
                                   : "its log could not be kept in " + LogDrivePath(batch, index) +
                                         " (error " + std::to_string(kept) + ")");
  if (kept != 0)
    RemoveHostFile(log);
  Terminate(SendWorkerReport(report, "P" + lines) == 0 ? 0 : kNoOutcome);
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

int FreeSlot(const Batch& batch) {
  for (std::size_t slot = 0; slot < batch.SlotBusy.size(); ++slot) {
    if (!batch.SlotBusy[slot])
      return static_cast<int>(slot) + 1;
  }
  return 0;
}

void StartJobs(Batch& batch) {
  while (!batch.Stopping && PendingInterrupt() == 0 &&
         batch.Running.size() < batch.SlotBusy.size()) {
    while (batch.FirstWaiting < batch.Jobs.size() &&
           batch.Jobs[batch.FirstWaiting].State != JobState::kWaiting)
      ++batch.FirstWaiting;
    std::size_t next = batch.FirstWaiting;
    while (next < batch.Jobs.size() && !MayStart(batch, batch.Jobs[next]))
      ++next;
    if (next >= batch.Jobs.size())
      return;
    Job& job = batch.Jobs[next];
    job.Slot = FreeSlot(batch);
    job.Log = batch.RunHost + "/" + LogName(batch, next);
    const WorkerStart start = StartWorker();
    if (start.Pid == 0)
      RunJob(batch, next, job.Slot, start.Report);
    if (start.Pid < 0) {
      // As a command processor that cannot be started ends a sequential run.
      batch.Stopping = true;
      batch.StartError = start.Error;
      return;
    }
    job.State = JobState::kRunning;
    batch.SlotBusy[static_cast<std::size_t>(job.Slot - 1)] = true;
    job.Report = start.Report;
    batch.Running.insert(next);
    batch.ByPid[start.Pid] = next;
  }
}

void Finish(Batch& batch, const WorkerEnd& end) {
  const auto found = batch.ByPid.find(end.Pid);
  if (found == batch.ByPid.end())
    return;
  const std::size_t index = found->second;
  batch.ByPid.erase(found);
  Job& job = batch.Jobs[index];
  job.State = JobState::kDone;
  batch.SlotBusy[static_cast<std::size_t>(job.Slot - 1)] = false;
  batch.Running.erase(index);
  ++batch.Done;
  const std::string report = TakeWorkerReport(job.Report);
  job.Report = -1;
  const bool reported =
      end.Status == 0 && !report.empty() && (report[0] == 'C' || report[0] == 'P');
  if (reported && report[0] == 'C') {
    job.Log.clear();
    if (report.size() > 1)
      ReportLine(batch, report.substr(1));
    ReportFinished(batch, index, "converted");
    return;
  }
  if (reported) {
    ++batch.PassedOver;
    ReportLine(batch, report.substr(1));
    ReportFinished(batch, index, "passed over");
    return;
  }
  // Stopped by the interrupt, the candidate is as it was. Otherwise its job ended the program or
  // its new archive failed the check (kConvertAlone), and the candidate is converted once more
  // alone (RunAlone). Either way the log tells nothing that
  // the console will not show; only a worker that kept it and then could not report is gone
  // leaving it behind.
  RemoveHostFile(job.Log);
  job.Log.clear();
  job.State = JobState::kWaiting;
  --batch.Done;
  if (PendingInterrupt() != 0)
    return;
  batch.FirstWaiting = std::min(batch.FirstWaiting, index);
  batch.Stopping = true;
  batch.Ended = std::min(batch.Ended, index);
}

void WaitForAll(Batch& batch) {
  while (!batch.Running.empty()) {
    const WorkerEnd end = WaitForWorker(ConsoleIsTerminal() ? kRefreshMs : -1);
    if (end.Pid != 0)
      Finish(batch, end);
    else if (PendingInterrupt() == 0)
      DrawProgress(batch);
  }
}

// The slots' work directories, with what a worker that ended abruptly left in them, and the log
// directory when no log was kept.
void CleanUp(const Batch& batch) {
  // The last state stays on the terminal, above the summary.
  DrawProgress(batch);
  EndStatusLine();
  for (std::size_t slot = 1; slot <= batch.SlotBusy.size(); ++slot)
    RemoveWorkDirs(JobDir(static_cast<int>(slot)));
  RemoveEmptyHostDirectory(batch.RunHost);
}

// Beside TempDir, so on the disk the user chose for the run's files, and made private.
void MakeRunDir(Batch& batch) {
  const ShortString base = TempDirStem() + ".LOG-";
  std::string host;
  std::int32_t code = HostPathOf(base, host);
  if (code == 0)
    batch.RunHost = MakeRunDirectory(host, code);
  if (code != 0) {
    WriteStandardError("duv2: the log directory " + base.Str() +
                       "... beside the temporary directory cannot be created (error " +
                       std::to_string(code) + "); nothing was converted");
    CheckRunResult(code);
  }
  batch.RunName = base.Str() + batch.RunHost.substr(batch.RunHost.size() - 6);
}

// A job ended the program (a failed extract or add run, a run-time error), or its new archive
// failed the check. The run one at a time would end there with that candidate's report, or pass
// it over, but the job may also have failed only for running beside others: two arj add runs in
// one directory share the temporary file ARJTEMP.$00 beside their archives, and then one fails or
// writes into the other's archive. So once the other jobs have finished, the run itself converts
// the candidate once more, alone, exactly as the run one at a time does, its archivers' output on
// the console: either it ends the program as that run would, or the batch goes on.
void RunAlone(Batch& batch, std::size_t index) {
  // Drawn again once the candidate is done, so that the terminal keeps one progress line.
  EraseStatusLine();
  for (std::size_t slot = 1; slot <= batch.SlotBusy.size(); ++slot)
    RemoveWorkDirs(JobDir(static_cast<int>(slot)));
  // Nothing may be left behind if the candidate ends the program; kept logs stay where they are.
  const bool runDirGone = RemoveEmptyHostDirectory(batch.RunHost) == 0;
  std::string lines;
  const Outcome outcome = ConvertCandidate(batch.Candidates[index], batch.Dir, batch.TargetType,
                                           batch.Verify, WorkDirsAfter::kRemoved, lines);
  batch.Jobs[index].State = JobState::kDone;
  ++batch.Done;
  if (outcome != Outcome::kConverted)
    ++batch.PassedOver;
  ReportFinished(batch, index, outcome == Outcome::kConverted ? "converted" : "passed over");
  if (runDirGone)
    MakeRunDir(batch);
}

void PrepareSlots(Batch& batch, int jobs) {
  // No worker runs yet: an interrupt while a slot is locked or cleared ends the run at once, as
  // it does while the first slot is prepared.
  // The lock files are made with the user's own umask, as the first slot's are, so that runs of
  // other users who share the temporary directory can open them and wait.
  SetInterruptMode(InterruptMode::kEndAtOnce);
  SetPrivateFileCreation(false);
  for (int slot = 2; slot <= jobs; ++slot)
    PrepareWorkDirs(batch.Dir, JobDir(slot));
  SetPrivateFileCreation(true);
  SetInterruptMode(InterruptMode::kDeferred);
  batch.SlotBusy.assign(static_cast<std::size_t>(jobs), false);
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

std::size_t ConvertBatch(const std::vector<ShortString>& candidates, const ShortString& dir,
                         const ShortString& targetType, bool verify, int jobs) {
  Batch batch(candidates);
  batch.Dir = dir;
  batch.TargetType = targetType;
  batch.Verify = verify;
  batch.Jobs.resize(batch.Candidates.size());
  FindSharedNames(batch);
  if (!verify) {
    std::int32_t code = 0;
    batch.AddTurns = MakeTurns(code);
    if (code != 0) {
      WriteStandardError("duv2: the add runs' turns cannot be made (error " + std::to_string(code) +
                         "); nothing was converted");
      CheckRunResult(code);
    }
  }
  PrepareSlots(batch, jobs);
  MakeRunDir(batch);
  batch.Start = std::chrono::steady_clock::now();
  DrawProgress(batch);
  for (;;) {
    while (batch.Done < batch.Jobs.size() && PendingInterrupt() == 0 && !batch.Stopping) {
      StartJobs(batch);
      if (batch.Running.empty())
        break;
      const WorkerEnd end = WaitForWorker(ConsoleIsTerminal() ? kRefreshMs : -1);
      if (end.Pid != 0)
        Finish(batch, end);
      else
        DrawProgress(batch);
    }
    WaitForAll(batch);
    if (batch.Ended == kNone || PendingInterrupt() != 0 || batch.StartError != 0)
      break;
    RunAlone(batch, batch.Ended);
    batch.Ended = kNone;
    batch.Stopping = false;
  }
  CleanUp(batch);
  if (PendingInterrupt() != 0)
    EndForInterrupt();
  if (batch.StartError != 0)
    CheckRunResult(batch.StartError);
  return batch.PassedOver;
}

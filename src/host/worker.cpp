#include "host/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include "host/host_io.h"
#include "host/host_process.h"
#include "host/interrupt.h"
#include "host/os2_codes.h"
#include "host/os2_error.h"
#include "host/signal_mask.h"
#include "host/unique_fd.h"

// The descriptor of a pipe end, for the services on it, and an end made of a descriptor.
struct WorkerPipeAccess {
  static int Handle(const WorkerPipe& pipe) { return pipe.end_.Get(); }
  static WorkerPipe Of(UniqueFd end) { return WorkerPipe(std::move(end)); }
};

namespace {

// The worker's first steps, still with every signal blocked.
void BecomeWorker(const UniqueFd& log, pid_t parent) {
  ForgetAllWorkers();
  // SIGTERM rather than SIGKILL: the worker's own handler then ends its archiver and removes what
  // it made, as at any interrupt. A parent that died before this took effect is gone already.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent)
    _exit(128 + SIGTERM);
  const UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null.Valid())
    dup2(null.Get(), STDIN_FILENO);
  dup2(log.Get(), STDOUT_FILENO);
  dup2(log.Get(), STDERR_FILENO);
}

}  // namespace

WorkerStart StartWorker() {
  WorkerStart start;
  // In memory rather than in a file: most logs are never read, and making and removing a file for
  // each candidate beside the others' made a batch of small archives a fifteenth slower.
  const UniqueFd log(memfd_create("duv2 job log", MFD_CLOEXEC));
  if (!log.Valid()) {
    start.Error = Os2CodeFromErrno(errno);
    return start;
  }
  // Each side keeps its own two ends and lets the other two go with this frame.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    start.Error = Os2CodeFromErrno(errno);
    return start;
  }
  UniqueFd ordersRead(ends[0]);
  UniqueFd ordersWrite(ends[1]);
  if (pipe2(ends, O_CLOEXEC) != 0) {
    start.Error = Os2CodeFromErrno(errno);
    return start;
  }
  UniqueFd reportsRead(ends[0]);
  UniqueFd reportsWrite(ends[1]);
  // Blocked from before the fork until the worker is watched, so that an interrupt in between
  // still reaches it; the worker's status must not be reaped by the system either.
  signal(SIGCHLD, SIG_DFL);
  const SignalMaskGuard blocked(HeldSignals::kAll);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    BecomeWorker(log, parent);
    start.Pid = 0;
    start.Orders = WorkerPipeAccess::Of(std::move(ordersRead));
    start.Reports = WorkerPipeAccess::Of(std::move(reportsWrite));
    return start;
  }
  const int forkError = errno;
  if (child > 0 && !WatchWorker(child)) {
    // More workers than the handler can reach: this one must not run unwatched.
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    start.Error = Os2CodeFromErrno(EAGAIN);
    return start;
  }
  if (child < 0) {
    start.Error = Os2CodeFromErrno(forkError);
    return start;
  }
  start.Pid = child;
  start.Orders = WorkerPipeAccess::Of(std::move(ordersWrite));
  start.Reports = WorkerPipeAccess::Of(std::move(reportsRead));
  return start;
}

namespace {

// Reads exactly size bytes; false at the end of the pipe before them. An interrupt breaks off the
// wait only when stopOnInterrupt is set.
bool ReadExactly(int handle, void* data, std::size_t size, bool stopOnInterrupt) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(handle, bytes + done, size - done);
    if (got < 0 && errno == EINTR && !(stopOnInterrupt && PendingInterrupt() != 0))
      continue;
    if (got <= 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool TakeOrder(const WorkerPipe& orders, std::uint32_t& order) {
  // Checked before the wait as well: an interrupt just before it began would not end it, but the
  // program closes the pipe at an interrupt, and then the wait ends.
  return PendingInterrupt() == 0 &&
         ReadExactly(WorkerPipeAccess::Handle(orders), &order, sizeof order, true);
}

int GiveOrder(const WorkerPipe& orders, std::uint32_t order) {
  // A worker that has just ended at an interrupt has closed its end: SIGPIPE must not end the
  // program, which then removes what the workers leave.
  const SignalMaskGuard blocked(HeldSignals::kPipe);
  const int error = WriteAllToHost(WorkerPipeAccess::Handle(orders),
                                   reinterpret_cast<const char*>(&order), sizeof order);
  if (error == EPIPE) {
    // Taken while it is still held, so that it is never delivered.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    const timespec none{};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  return error == 0 ? 0 : Os2CodeFromErrno(error);
}

void ClearWorkerLog() {
  // Standard output and error share one file description, and so its offset.
  if (ftruncate(STDOUT_FILENO, 0) == 0)
    lseek(STDOUT_FILENO, 0, SEEK_SET);
}

int KeepWorkerLog(const std::string& logFile) {
  UniqueFd file(open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.Valid())
    return Os2CodeFromErrnoAt(errno, logFile);
  std::vector<char> chunk(65536);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(STDOUT_FILENO, chunk.data(), chunk.size(), offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return Os2CodeFromErrno(errno);
    if (got == 0)
      break;
    const int error = WriteAllToHost(file.Get(), chunk.data(), static_cast<std::size_t>(got));
    if (error != 0)
      return Os2CodeFromErrno(error);
    offset += got;
  }
  return Os2CodeFromErrno(file.Close());
}

int ShowWorkerLog(const std::string& logFile) {
  UniqueFd file(open(logFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.Valid())
    return Os2CodeFromErrnoAt(errno, logFile);
  std::vector<char> chunk(65536);
  for (;;) {
    const ssize_t got = read(file.Get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return Os2CodeFromErrno(errno);
    if (got == 0)
      return kNoError;
    const int error = WriteAllToHost(STDOUT_FILENO, chunk.data(), static_cast<std::size_t>(got));
    if (error != 0)
      return Os2CodeFromErrno(error);
  }
}

int WaitForReport(const std::vector<const WorkerPipe*>& reports, int timeoutMs) {
  std::vector<pollfd> watched;
  watched.reserve(reports.size());
  for (const WorkerPipe* pipe : reports)
    watched.push_back(pollfd{WorkerPipeAccess::Handle(*pipe), POLLIN, 0});
  if (poll(watched.data(), static_cast<nfds_t>(watched.size()), timeoutMs) <= 0)
    return -1;
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (watched[i].revents != 0)
      return static_cast<int>(i);
  }
  return -1;
}

bool TakeWorkerReport(const WorkerPipe& reports, std::string& bytes) {
  const int handle = WorkerPipeAccess::Handle(reports);
  std::uint32_t size = 0;
  if (!ReadExactly(handle, &size, sizeof size, false) || size > kMaxWorkerReport)
    return false;
  bytes.assign(size, '\0');
  return ReadExactly(handle, bytes.data(), size, false);
}

int ReapWorker(int pid) {
  int status = 0;
  {
    const SignalMaskGuard blocked(HeldSignals::kAll);
    ForgetWorker(pid);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return ExitStatusOf(status);
}

int SendWorkerReport(const WorkerPipe& reports, const std::string& bytes) {
  const std::uint32_t size = static_cast<std::uint32_t>(std::min(bytes.size(), kMaxWorkerReport));
  std::string sent(reinterpret_cast<const char*>(&size), sizeof size);
  sent.append(bytes, 0, size);
  const int error = WriteAllToHost(WorkerPipeAccess::Handle(reports), sent.data(), sent.size());
  return error == 0 ? 0 : Os2CodeFromErrno(error);
}

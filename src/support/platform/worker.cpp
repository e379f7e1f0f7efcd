#include "support/platform/worker.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "support/platform/host_io.h"
#include "support/platform/interrupt.h"
#include "support/platform/os2_codes.h"
#include "support/platform/os2_error.h"
#include "support/platform/process.h"
#include "support/platform/unique_fd.h"

namespace {

// The worker's first steps, still with every signal blocked.
void BecomeWorker(int log, pid_t parent) {
  ForgetAllWorkers();
  // SIGTERM rather than SIGKILL: the worker's own handler then ends its archiver and removes what
  // it made, as at any interrupt. A parent that died before this took effect is gone already.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent)
    _exit(128 + SIGTERM);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  dup2(log, STDOUT_FILENO);
  dup2(log, STDERR_FILENO);
  close(log);
}

}  // namespace

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

WorkerStart StartWorker() {
  WorkerStart start;
  // In memory rather than in a file: most logs are never read, and making and removing a file for
  // each candidate beside the others' made a batch of small archives a fifteenth slower.
  const int log = memfd_create("duv2 job log", MFD_CLOEXEC);
  if (log < 0) {
    start.Error = Os2CodeFromErrno(errno);
    return start;
  }
  // The pipe holds a whole report (kMaxWorkerReport is below its capacity), so the worker never
  // waits for the program, which reads it only once the worker has ended.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    start.Error = Os2CodeFromErrno(errno);
    close(log);
    return start;
  }
  // Blocked from before the fork until the worker is watched, so that an interrupt in between
  // still reaches it; the worker's status must not be reaped by the system either.
  signal(SIGCHLD, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    BecomeWorker(log, parent);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    start.Pid = 0;
    start.Report = report[1];
    return start;
  }
  close(report[1]);
  const int forkError = errno;
  if (child > 0 && !WatchWorker(child)) {
    // More workers than the handler can reach: this one must not run unwatched.
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(log);
    close(report[0]);
    start.Error = Os2CodeFromErrno(EAGAIN);
    return start;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(log);
  if (child < 0) {
    close(report[0]);
    start.Error = Os2CodeFromErrno(forkError);
    return start;
  }
  start.Pid = child;
  start.Report = report[0];
  return start;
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

WorkerEnd WaitForWorker(int timeoutMs) {
  WorkerEnd end;
  // SIGCHLD held back from before the look, so that a worker ending after it still wakes the wait.
  sigset_t childSignal;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &childSignal, &previous);
  siginfo_t info{};
  bool found = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  if (!found && PendingInterrupt() == 0) {
    timespec limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    sigtimedwait(&childSignal, nullptr, timeoutMs < 0 ? nullptr : &limit);
    info = siginfo_t{};
    found = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  }
  if (found) {
    sigset_t all;
    sigfillset(&all);
    sigset_t held;
    sigprocmask(SIG_SETMASK, &all, &held);
    ForgetWorker(info.si_pid);
    int status = 0;
    while (waitpid(info.si_pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &held, nullptr);
    end.Pid = info.si_pid;
    end.Status = ExitStatusOf(status);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return end;
}

int MakeTurns(int& code) {
  const int turns = memfd_create("duv2 turns", MFD_CLOEXEC);
  code = turns < 0 ? Os2CodeFromErrno(errno) : 0;
  return turns;
}

namespace {

// A record lock belongs to the process, not to the descriptor that every worker shares.
int LockTurn(int turns, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return fcntl(turns, command, &lock);
}

}  // namespace

int TakeTurn(int turns) {
  // Checked before every try: an interrupt just before the wait began would not end it, but the
  // worker holding the turn ends at the same interrupt, and then the wait does.
  while (PendingInterrupt() == 0) {
    if (LockTurn(turns, F_WRLCK, F_SETLKW) == 0)
      return 0;
    if (errno != EINTR)
      return Os2CodeFromErrno(errno);
  }
  return kInterrupted;
}

void GiveTurn(int turns) {
  LockTurn(turns, F_UNLCK, F_SETLK);
}

std::string MakeRunDirectory(const std::string& prefix, int& code) {
  std::vector<char> name(prefix.begin(), prefix.end());
  for (char x : std::string("XXXXXX"))
    name.push_back(x);
  name.push_back('\0');
  code = 0;
  if (mkdtemp(name.data()) == nullptr) {
    code = Os2CodeFromErrnoAt(errno, prefix);
    return std::string();
  }
  return std::string(name.data());
}

int SendWorkerReport(int report, const std::string& bytes) {
  const std::string sent = bytes.substr(0, kMaxWorkerReport);
  const int error = WriteAllToHost(report, sent.data(), sent.size());
  close(report);
  return error == 0 ? 0 : Os2CodeFromErrno(error);
}

std::string TakeWorkerReport(int report) {
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t got = read(report, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  close(report);
  return bytes;
}

int RemoveHostFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : Os2CodeFromErrnoAt(errno, path);
}

int RemoveEmptyHostDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? 0 : Os2CodeFromErrnoAt(errno, path);
}

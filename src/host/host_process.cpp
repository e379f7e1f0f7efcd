#include "host/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/interrupt.h"
#include "host/local_zone.h"
#include "host/os2_error.h"
#include "host/signal_mask.h"
#include "host/unique_fd.h"

extern char** environ;

namespace {

// The child's exit status when the program could not be started, as a shell gives it.
constexpr int kCannotStartStatus = 127;

[[noreturn]] void ReportStartFailure(int report, int error) {
  const ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(kCannotStartStatus);
}

// The child between vfork and exec: it runs in the parent's memory, on the stack below the
// parent's frame, so it makes system calls only and changes nothing but its own locals and errno.
[[noreturn]] void ExecChild(const char* path, char* const* argv, char* const* envp, int output,
                            int report, pid_t parent) {
  // A signal that arrives before the exec would run a handler of the parent's in this child: every
  // handler of the program's own gives way to the default before the mask that held such signals
  // back is cleared. The program knows which those are, so the parent, stopped until the exec,
  // waits for no query of each.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    if (HoldsOwnHandler(number))
      sigaction(number, &defaults, nullptr);
  }
  // Ignored signals stay ignored across exec; the program ignores SIGXFSZ only for its own disk
  // writes, so the child gets the default back. The mask is cleared for the same reason.
  sigaction(SIGXFSZ, &defaults, nullptr);
  sigset_t noMask;
  sigemptyset(&noMask);
  sigprocmask(SIG_SETMASK, &noMask, nullptr);
  // A parent that dies, even by SIGKILL, takes the child with it; a parent that died before this
  // took effect is gone already, and nobody is left to wait for the child.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent)
    _exit(kCannotStartStatus);
  if (output >= 0) {
    // dup2 onto the same descriptor would keep close-on-exec, and the exec would close it.
    const int done =
        output == STDOUT_FILENO ? fcntl(output, F_SETFD, 0) : dup2(output, STDOUT_FILENO);
    if (done < 0)
      ReportStartFailure(report, errno);
  }
  // execve never searches PATH and never hands a file without a program header to a shell: what
  // starts is exactly the named file.
  execve(path, argv, envp);
  ReportStartFailure(report, errno);
}

// vfork rather than fork: the parent waits for the exec anyway, and copying its page tables only
// for the exec to throw the copy away costs more than the rest of a short archiver run's start.
pid_t StartChild(const char* path, char* const* argv, char* const* envp, int output, int report,
                 pid_t parent) {
  const pid_t child = vfork();
  if (child == 0)
    ExecChild(path, argv, envp, output, report, parent);
  return child;
}

// The environment the program was given, without the zone the program pinned for itself.
std::vector<char*> GivenEnvironment() {
  std::vector<char*> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!IsPinnedZoneEntry(*entry))
      entries.push_back(*entry);
  }
  entries.push_back(nullptr);
  return entries;
}

// Waits without reaping first: until ForgetChild, an interrupt may still signal the pid, which
// must not be free yet for another process to take.
int ReapChild(pid_t child) {
  siginfo_t info{};
  while (waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  const SignalMaskGuard blocked(HeldSignals::kAll);
  ForgetChild();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

int ExitStatusOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus))
    return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

HostRun RunHostProgram(const std::string& path, const std::vector<std::string>& argv,
                       OutputTarget target, const std::string& outputFile) {
  HostRun run;
  UniqueFd output;
  if (target != OutputTarget::kInherited) {
    const int mode = target == OutputTarget::kAppendToFile ? O_APPEND : O_TRUNC;
    output.Reset(open(outputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0666));
    if (!output.Valid()) {
      run.OutputFailed = true;
      run.Error = Os2CodeFromErrno(errno);
      return run;
    }
  }
  std::vector<std::string> args = argv;
  std::vector<char*> childArgv;
  for (std::string& arg : args)
    childArgv.push_back(arg.data());
  childArgv.push_back(nullptr);
  const std::vector<char*> childEnvironment = GivenEnvironment();
  // A parent that ignores SIGCHLD would have the system reap the child and lose its status.
  signal(SIGCHLD, SIG_DFL);

  // The child sends the errno of a failed start through this pipe; a successful exec closes it.
  int reportEnds[2];
  if (pipe2(reportEnds, O_CLOEXEC) != 0) {
    run.Error = Os2CodeFromErrno(errno);
    return run;
  }
  UniqueFd reportRead(reportEnds[0]);
  UniqueFd reportWrite(reportEnds[1]);
  pid_t child = -1;
  int forkError = 0;
  {
    // Blocked from before the fork until the child is watched, so that an interrupt in between
    // still reaches the child.
    const SignalMaskGuard blocked(HeldSignals::kAll);
    child = StartChild(path.c_str(), childArgv.data(), childEnvironment.data(), output.Get(),
                       reportWrite.Get(), getpid());
    forkError = errno;
    if (child > 0)
      WatchChild(child);
  }
  reportWrite.Reset(-1);
  output.Reset(-1);
  if (child < 0) {
    run.Error = Os2CodeFromErrno(forkError);
    return run;
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = read(reportRead.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  reportRead.Reset(-1);
  const int status = ReapChild(child);
  HonourPendingInterrupt();
  if (got == static_cast<ssize_t>(sizeof error)) {
    run.Error = Os2CodeFromErrno(error);
    return run;
  }
  run.Started = true;
  run.Status = ExitStatusOf(status);
  return run;
}

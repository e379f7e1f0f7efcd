#include "support/platform/host_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "support/platform/directory_reader.h"
#include "support/platform/interrupt.h"
#include "support/platform/os2_error.h"
#include "support/platform/unique_fd.h"

extern char** environ;

namespace {

// The child's exit status when the program could not be started, as a shell gives it.
constexpr int kCannotStartStatus = 127;

int StatusOf(int status) {
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

[[noreturn]] void ReportStartFailure(int report, int error) {
  const ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(kCannotStartStatus);
}

// The child between fork and exec: a copy of the parent, so only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* path, char* const* argv, int output, int report,
                            pid_t parent) {
  // A signal that arrives before the exec would run a handler of the parent's in this copy: every
  // handler gives way to the default before the mask that held such signals back is cleared.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
        current.sa_handler != SIG_IGN) {
      sigaction(number, &defaults, nullptr);
    }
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
  execve(path, argv, environ);
  ReportStartFailure(report, errno);
}

// Waits without reaping first: until ForgetChild, an interrupt may still signal the pid, which
// must not be free yet for another process to take.
int ReapChild(pid_t child) {
  siginfo_t info{};
  while (waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &all, &previous);
  ForgetChild();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return status;
}

}  // namespace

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
  // Blocked from before the fork until the child is watched, so that an interrupt in between
  // still reaches the child.
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0)
    ExecChild(path.c_str(), childArgv.data(), output.Get(), reportWrite.Get(), parent);
  const int forkError = errno;
  if (child > 0)
    WatchChild(child);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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
  run.Status = StatusOf(status);
  return run;
}

std::vector<std::string> HostDirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DirectoryReader reader(dir);
  while (const char* name = reader.Next())
    names.emplace_back(name);
  return names;
}

bool IsHostProgram(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool HostPathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> HostSearchPath() {
  std::string list;
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    list = path;
  } else {
    const std::size_t size = confstr(_CS_PATH, nullptr, 0);
    list.resize(size);
    if (size > 0)
      confstr(_CS_PATH, list.data(), size);
    list.resize(list.empty() ? 0 : list.size() - 1);
  }
  std::vector<std::string> dirs;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    dirs.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

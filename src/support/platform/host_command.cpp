#include "support/platform/host_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "support/platform/os2_error.h"

extern char** environ;

namespace {

int StatusOf(int status) {
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

HostRun RunHostProgram(const std::string& path, const std::vector<std::string>& argv,
                       OutputTarget target, const std::string& outputFile) {
  HostRun run;
  int output = -1;
  if (target != OutputTarget::kInherited) {
    const int mode = target == OutputTarget::kAppendToFile ? O_APPEND : O_TRUNC;
    output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0666);
    if (output < 0) {
      run.OutputFailed = true;
      run.Error = Os2CodeFromErrno(errno);
      return run;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0)
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Ignored signals stay ignored across exec; the program ignores SIGXFSZ only for its own disk
  // writes, so the child gets the default back. The mask is cleared for the same reason.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> args = argv;
  std::vector<char*> childArgv;
  for (std::string& arg : args)
    childArgv.push_back(arg.data());
  childArgv.push_back(nullptr);
  // A parent that ignores SIGCHLD would have the system reap the child and lose its status.
  signal(SIGCHLD, SIG_DFL);
  pid_t child = 0;
  // posix_spawn, unlike posix_spawnp, never searches PATH and never hands a file without a
  // program header to a shell: what starts is exactly the named file.
  const int failure =
      posix_spawn(&child, path.c_str(), &actions, &attributes, childArgv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0)
    close(output);
  if (failure != 0) {
    run.Error = Os2CodeFromErrno(failure);
    return run;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.Started = true;
  run.Status = StatusOf(status);
  return run;
}

std::vector<std::string> HostDirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr)
    return names;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(stream);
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

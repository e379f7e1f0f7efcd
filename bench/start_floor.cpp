// The least a front end costs that starts a program and waits for it: a program linked as duv2 is
// that starts its arguments (the program's path first) with posix_spawn, waits for it, and ends
// with its status. list.sh measures it starting unzip -v beside duv2 -L.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2)
    return 64;
  pid_t child = 0;
  if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
    return 127;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return 127;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

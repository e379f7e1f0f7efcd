// A child for the process tests. Its one argument is a command text:
//   "exit N"        ends with exit code N
//   "signal N"      ends by signal N
//   "raise N"       raises signal N as it found it, then ends with 0
//   "record FILE"   writes its argument count, its argument text, whether SIGXFSZ is ignored,
//                   whether its signal mask is empty and the numbers of the signals it ignores to
//                   FILE, one per line, and ends with 0
//   "wait"          waits until a signal ends it (every command ends by SIGALRM after 120 s)
//   "interrupt N"   sends signal N to its parent, then waits until a signal ends it
//   "insist N"      sends signal N to its parent, survives the SIGTERM that comes back, sends N
//                   again and waits until SIGKILL ends it
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // No child of a test that went wrong lives on for long.
  alarm(120);
  if (argc < 2)
    return 100;
  const char* text = argv[1];
  if (std::strncmp(text, "exit ", 5) == 0)
    return std::atoi(text + 5);
  if (std::strncmp(text, "signal ", 7) == 0) {
    const int number = std::atoi(text + 7);
    signal(number, SIG_DFL);
    raise(number);
    return 101;
  }
  if (std::strncmp(text, "raise ", 6) == 0) {
    raise(std::atoi(text + 6));
    return 0;
  }
  if (std::strncmp(text, "record ", 7) == 0) {
    std::FILE* out = std::fopen(text + 7, "w");
    if (out == nullptr)
      return 102;
    struct sigaction current {};
    sigaction(SIGXFSZ, nullptr, &current);
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    std::fprintf(out, "%d\n%s\n%s\n%s\n", argc, text,
                 current.sa_handler == SIG_IGN ? "ignored" : "default",
                 sigisemptyset(&mask) ? "no mask" : "masked");
    const char* separator = "";
    for (int number = 1; number < NSIG; ++number) {
      if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        std::fprintf(out, "%s%d", separator, number);
        separator = " ";
      }
    }
    std::fprintf(out, "\n");
    std::fclose(out);
    return 0;
  }
  if (std::strcmp(text, "wait") == 0) {
    for (;;)
      pause();
  }
  if (std::strncmp(text, "interrupt ", 10) == 0) {
    kill(getppid(), std::atoi(text + 10));
    for (;;)
      pause();
  }
  if (std::strncmp(text, "insist ", 7) == 0) {
    const int number = std::atoi(text + 7);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    struct sigaction survive {};
    survive.sa_handler = [](int) {};
    sigaction(SIGTERM, &survive, nullptr);
    kill(getppid(), number);
    sigset_t none;
    sigemptyset(&none);
    sigsuspend(&none);
    kill(getppid(), number);
    for (;;)
      sigsuspend(&none);
  }
  return 103;
}

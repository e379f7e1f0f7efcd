// A child for the process tests. Its one argument is a command text:
//   "exit N"        ends with exit code N
//   "signal N"      ends by signal N
//   "record FILE"   writes its argument count, its argument text and whether SIGXFSZ is ignored
//                   to FILE, one per line, and ends with 0
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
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
  if (std::strncmp(text, "record ", 7) == 0) {
    std::FILE* out = std::fopen(text + 7, "w");
    if (out == nullptr)
      return 102;
    struct sigaction current {};
    sigaction(SIGXFSZ, nullptr, &current);
    std::fprintf(out, "%d\n%s\n%s\n", argc, text,
                 current.sa_handler == SIG_IGN ? "ignored" : "default");
    std::fclose(out);
    return 0;
  }
  return 103;
}

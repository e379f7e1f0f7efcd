// Prints each of its arguments in square brackets, one a line, so that a test sees exactly the
// words a program was given.
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    std::printf("[%s]\n", argv[i]);
  return 0;
}

// Ends with a run-time error of the kind named by its argument, so that the tests can check the
// report and the exit status of each.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "os2/io_error.h"
#include "os2/text_file.h"

namespace {

volatile int Zero = 0;
volatile int Seven = 7;
int* volatile Nowhere = nullptr;

// The faults are the point here: the sanitizers must leave them to the program's own handler.
#define DELIBERATE_FAULTS __attribute__((no_sanitize("undefined", "address")))

// No tail call and a real frame, so that the stack really runs out.
DELIBERATE_FAULTS __attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (depth == Zero - 1)
    return 0;  // never: the depth only grows
  return Recurse(depth + 1) + frame[0];
}

}  // namespace

DELIBERATE_FAULTS int main(int argc, char** argv) {
  InstallExceptionHandler();
  OpenStandardFiles();
  const char* kind = argc > 1 ? argv[1] : "";
  if (std::strcmp(kind, "check-io") == 0) {
    TextFile file;
    // Its directory exists, so the code is 2 (file not found) rather than 3 (path not found).
    AssignText(file, "/proc/self/DUV2.CTL");
    OpenTextRead(file);
    CheckIo();
  } else if (std::strcmp(kind, "negative-io") == 0) {
    PendingIoError = -112;
    CheckIo();
  } else if (std::strcmp(kind, "segv") == 0) {
    *Nowhere = 1;
  } else if (std::strcmp(kind, "divide") == 0) {
    std::printf("%d\n", Seven / Zero);
  } else if (std::strcmp(kind, "stack") == 0) {
    std::printf("%d\n", Recurse(0));
  } else if (std::strcmp(kind, "heap") == 0) {
    // Far beyond any address space: the heap cannot grow.
    char* block = new char[std::size_t{1} << 60];
    std::printf("%p\n", static_cast<void*>(block));
  } else if (std::strcmp(kind, "output") == 0) {
    WriteText(Output, "pending");
    WriteLineEnd(Output);
    RuntimeError(7);
  }
  Terminate(3);
}

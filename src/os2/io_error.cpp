#include "os2/io_error.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "host/os2_codes.h"
#include "host/os2_error.h"
#include "host/signal_mask.h"

// The linker's mark for the first byte of the executable's image; return addresses minus this
// give offsets that are the same on every run, whatever address the image was loaded at.
extern "C" char __executable_start;
// The linker's mark for the end of the executable's code.
extern "C" char etext;

std::int32_t PendingIoError = 0;

namespace {

// The last exit step, which the text files register.
void (*gExitStep)() = nullptr;

constexpr std::uint32_t kNoException = 0;
// The run-time error of an allocation that the heap cannot satisfy.
constexpr int kHeapOverflow = 203;

void AppendDecimal(char*& out, int value) {
  char digits[12];
  int count = 0;
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *out++ = '-';
  while (count > 0)
    *out++ = digits[--count];
}

void AppendHex8(char*& out, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4)
    *out++ = "0123456789ABCDEF"[(value >> shift) & 15];
}

void AppendText(char*& out, const char* text) {
  while (*text != '\0')
    *out++ = *text++;
}

std::uint32_t ImageOffset(std::uintptr_t address) {
  return static_cast<std::uint32_t>(address -
                                    reinterpret_cast<std::uintptr_t>(&__executable_start));
}

void RunExitSteps() {
  PendingIoError = 0;
  if (gExitStep != nullptr)
    gExitStep();
}

// Formatted by hand and written with one write(): it also runs from the fault handler.
[[noreturn]] void ReportAndExit(int number, std::uintptr_t address, std::uint32_t exception) {
  RunExitSteps();
  char report[80];
  char* out = report;
  AppendText(out, "Runtime error ");
  AppendDecimal(out, number);
  AppendText(out, " at ");
  AppendHex8(out, ImageOffset(address));
  if (exception != kNoException) {
    AppendText(out, " (Exception ");
    AppendHex8(out, exception);
    AppendText(out, ")");
  }
  AppendText(out, ".\r\n");
  const ssize_t ignored = write(STDERR_FILENO, report, static_cast<std::size_t>(out - report));
  (void)ignored;
  _exit(number);
}

std::uintptr_t ReturnAddress(void* address) {
  return reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(address));
}

struct Fault {
  int Number;
  std::uint32_t Exception;
};

Fault FloatingPointFault(int code) {
  switch (code) {
    case FPE_INTDIV:
      return {200, 0xC000009B};
    case FPE_INTOVF:
      return {215, 0xC000009C};
    case FPE_FLTDIV:
      return {200, 0xC0000095};
    case FPE_FLTOVF:
      return {205, 0xC0000098};
    case FPE_FLTUND:
      return {206, 0xC000009A};
    case FPE_FLTRES:
      return {208, 0xC0000096};
    case FPE_FLTINV:
      return {207, 0xC0000097};
    case FPE_FLTSUB:
      return {201, 0xC0000093};
    default:
      return {217, 0xC0000097};
  }
}

std::uintptr_t InstructionPointer(const void* context) {
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.pc);
#else
#error "Add the instruction pointer of this processor's signal context."
#endif
}

std::uintptr_t StackPointer(const void* context) {
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(user->uc_mcontext.sp);
#endif
}

// A fault within this distance of the interrupted stack pointer is a stack that ran into its
// guard area, as OS/2's guard-page exception.
constexpr std::uintptr_t kStackFaultReach = 256 * 1024;

bool IsStackOverflow(const siginfo_t* info, const void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t sp = StackPointer(context);
  const std::uintptr_t distance = address > sp ? address - sp : sp - address;
  return distance < kStackFaultReach;
}

void FaultHandler(int signal, siginfo_t* info, void* context) {
  Fault fault{217, 0xC000001C};
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      fault = IsStackOverflow(info, context) ? Fault{202, 0x80000001} : Fault{216, 0xC0000005};
      break;
    case SIGFPE:
      fault = FloatingPointFault(info->si_code);
      break;
    default:
      break;
  }
  ReportAndExit(fault.Number, InstructionPointer(context), fault.Exception);
}

bool InImage(std::uintptr_t address) {
  return address >= reinterpret_cast<std::uintptr_t>(&__executable_start) &&
         address < reinterpret_cast<std::uintptr_t>(&etext);
}

// The first return address back in the program's code after the frames of the shared library
// whose allocation failed; 0 when the stack shows none.
struct ProgramCaller {
  bool LeftImage = false;
  std::uintptr_t Address = 0;
};

_Unwind_Reason_Code FindProgramCaller(_Unwind_Context* context, void* state) {
  auto& caller = *static_cast<ProgramCaller*>(state);
  const auto address = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
  if (!InImage(address)) {
    caller.LeftImage = true;
    return _URC_NO_REASON;
  }
  if (!caller.LeftImage)
    return _URC_NO_REASON;
  caller.Address = address;
  return _URC_NORMAL_STOP;
}

// The new handler runs inside the library's operator new, whose address moves with the library
// from run to run; the report names the program's call instead, as for any error it detects.
[[noreturn]] __attribute__((noinline)) void HeapExhausted() {
  ProgramCaller caller;
  _Unwind_Backtrace(FindProgramCaller, &caller);
  const std::uintptr_t address =
      caller.Address != 0 ? caller.Address : ReturnAddress(__builtin_return_address(0));
  ReportAndExit(kHeapOverflow, address, kNoException);
}

}  // namespace

void SetExitStep(void (*step)()) {
  gExitStep = step;
}

void SetIoErrorFromOs2(std::int32_t os2Code) {
  // The pending error keeps OS/2's codes up to the last one the run-time library knew.
  constexpr std::int32_t kLastKeptCode = 88;
  if (os2Code == kOpenFailed) {
    PendingIoError = kFileNotFound;
  } else if (os2Code > kLastKeptCode) {
    PendingIoError = -os2Code;
  } else {
    PendingIoError = os2Code;
  }
}

void SetIoErrorFromErrno(int error) {
  SetIoErrorFromOs2(Os2CodeFromErrno(error));
}

std::int32_t TakeIoError() {
  const std::int32_t code = PendingIoError;
  PendingIoError = 0;
  return code;
}

__attribute__((noinline)) void CheckIo() {
  if (PendingIoError == 0)
    return;
  ReportAndExit(PendingIoError & 0xFF, ReturnAddress(__builtin_return_address(0)), kNoException);
}

void Terminate(int code) {
  RunExitSteps();
  _exit(code);
}

__attribute__((noinline)) void RuntimeError(int number) {
  ReportAndExit(number, ReturnAddress(__builtin_return_address(0)), kNoException);
}

void InstallExceptionHandler() {
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = FaultHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    InstallSignalAction(signal, action);
  // A file-size limit then fails the write (the disk write error) instead of killing the process.
  signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(HeapExhausted);
}

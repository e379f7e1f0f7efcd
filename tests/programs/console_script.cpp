// Writes through the console as its arguments say, one step each, so that tests can draw exact
// screens:
//   t=TEXT    write TEXT                  x=HEX     write the bytes given in hex
//   n         write a line end            a=HEX     set TextAttribute
//   c=N       SetTextColor(N)             b=N       SetTextBackground(N)
//   cls       ClearScreen                 run=PATH  start PATH (its text empty) and wait
// Every console write is checked as the program checks its own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "os2/console.h"
#include "os2/end_program.h"
#include "os2/io_error.h"
#include "os2/process.h"
#include "os2/text_file.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::uint8_t Number(const std::string& text, int base) {
  return static_cast<std::uint8_t>(std::stoi(text, nullptr, base));
}

}  // namespace

int main(int argc, char** argv) {
  if (const RunEnd end = StartServices(argc, argv))
    EndProgram(end);
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const std::string value = step.size() > 2 ? step.substr(2) : std::string();
    if (step.starts_with("t=")) {
      WriteText(Output, ShortString(std::string_view(value)));
    } else if (step.starts_with("x=")) {
      WriteText(Output, ShortString(std::string_view(FromHex(value))));
    } else if (step == "n") {
      WriteLineEnd(Output);
    } else if (step.starts_with("a=")) {
      TextAttribute = Number(value, 16);
    } else if (step.starts_with("c=")) {
      SetTextColor(Number(value, 10));
    } else if (step.starts_with("b=")) {
      SetTextBackground(Number(value, 10));
    } else if (step == "cls") {
      ClearScreen();
    } else if (step.starts_with("run=")) {
      ExecProgram(ShortString(std::string_view(step.substr(4))), "");
    } else {
      return 2;
    }
    CheckIo();
  }
  Terminate(0);
}

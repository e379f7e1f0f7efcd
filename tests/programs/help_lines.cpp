// Shows the help screen with the help lines given in hex on the command line, one argument each,
// so that tests can use lines the control file cannot hold (a line there is cut at 255 characters,
// key included).
#include <cstdlib>
#include <string>

#include "control/control_tables.h"
#include "driver/driver.h"
#include "driver/help_screen.h"
#include "os2/end_program.h"

int main(int argc, char** argv) {
  if (const RunEnd end = StartServices(argc, argv))
    EndProgram(end);
  for (int i = 1; i < argc; ++i) {
    const std::string hex = argv[i];
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    HelpLines.emplace_back(bytes);
  }
  ShowHelp(0);
}

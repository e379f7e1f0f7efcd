// Fuzz target for the command processor's reading of a command line: any bytes split into words
// and an output file that are made only of the line's own characters, quotes removed, with no
// blank or tab outside a quoted group.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "duv2cmd/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const CommandWords split = SplitCommandLine(line);
  std::size_t used = split.OutputFile.size();
  for (const std::string& word : split.Words)
    used += word.size();
  if (used > size)
    std::abort();
  const bool quoted = line.find('"') != line.npos;
  const auto check = [&](const std::string& word) {
    if (word.find('"') != word.npos)
      std::abort();
    if (!quoted && (word.find_first_of(" \t>") != word.npos || word.empty()))
      std::abort();
  };
  for (const std::string& word : split.Words)
    check(word);
  if (!split.OutputFile.empty())
    check(split.OutputFile);
  // Without quotes, every ">" redirects.
  if (!quoted && line.find('>') != line.npos && split.Output == OutputTarget::kInherited) {
    std::abort();
  }
  return 0;
}

// Notes for the host's error stream, outside the console: where Linux needs a word that OS/2 never
// had to say (a missing command processor, for instance).
#pragma once

#include <string_view>

// Writes line and a line feed to the standard error handle (2) in one piece. A failed write is
// dropped: there is nowhere left to report it.
void WriteStandardError(std::string_view line);

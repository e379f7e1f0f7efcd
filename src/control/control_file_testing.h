// A hook for the fuzz target, which reads many control files in one process without the disk; no
// program source includes it.
#pragma once

#include <string_view>

// Loads the control tables from text, a control file's bytes, by the rules ReadControlFile reads
// a file with. ControlFileName stays as it was.
void ReadControlText(std::string_view text);

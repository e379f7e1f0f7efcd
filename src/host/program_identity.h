// Which build a program file is: the build ID its linker stored in it, which differs whenever a
// byte of the program does.
#pragma once

#include <string>

// True when the ELF program at host path path carries the GNU build ID id (lower-case hex, not
// empty). Links at path are followed. The answer for a path is kept while the file there stays
// the same file with the same size and time, so that asking again costs one stat.
bool HostProgramHasBuildId(const std::string& path, const std::string& id);

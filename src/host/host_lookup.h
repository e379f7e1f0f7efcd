// The few host facts the command processor needs to find a program and its files.
#pragma once

#include <string>
#include <vector>

// The names in a host directory, "." and ".." left out, in the order the system gives; empty when
// it cannot be read.
std::vector<std::string> HostDirectoryNames(const std::string& dir);
// True when path is a regular file (links followed) that this process may execute.
bool IsHostProgram(const std::string& path);
// True when something exists at path (links followed).
bool HostPathExists(const std::string& path);
// True when path is a directory (links followed).
bool IsHostDirectory(const std::string& path);
// True when path is a regular file itself, not a link.
bool IsHostRegularFile(const std::string& path);
// The directories of PATH in order, or the system's default list when PATH is unset.
std::vector<std::string> HostSearchPath();

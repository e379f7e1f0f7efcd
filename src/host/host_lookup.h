// The few host facts the command processor needs to find a program and its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names in a host directory, "." and ".." left out, in the order the system gives; empty when
// it cannot be read.
std::vector<std::string> HostDirectoryNames(const std::string& dir);
// What a stat of a program showed: the file, its mode, owner and group, and its last change
// (which a new permission or ACL moves).
struct HostProgramStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint32_t Mode = 0;
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::int64_t ChangedSeconds = 0;
  std::int64_t ChangedNanoseconds = 0;
  bool operator==(const HostProgramStamp&) const = default;
};
// True when path is a regular file (links followed) that this process may execute, and then what
// the stat showed in stamp.
bool IsHostProgram(const std::string& path, HostProgramStamp& stamp);
// True when a stat of path shows stamp again: it is still the program IsHostProgram found there,
// which this process may execute, without asking the system once more.
bool IsSameHostProgram(const std::string& path, const HostProgramStamp& stamp);
// True when something exists at path (links followed).
bool HostPathExists(const std::string& path);
// True when something other than a directory exists at path (links followed).
bool HostFileExists(const std::string& path);
// True when path is a directory (links followed).
bool IsHostDirectory(const std::string& path);
// True when path is a regular file itself, not a link.
bool IsHostRegularFile(const std::string& path);
// The directories of PATH in order, or the system's default list when PATH is unset.
std::vector<std::string> HostSearchPath();

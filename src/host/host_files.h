// Single host files and directories by their host paths: a private directory made for one run,
// removing one file or one empty directory, and moving a file to a name without replacing what
// carries it. Codes are OS/2 return codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How many random characters follow the prefix in the name of a run directory.
constexpr std::size_t kRunDirectoryRandomLength = 6;
// Makes a new directory, readable by the user alone, named prefix and kRunDirectoryRandomLength
// random characters; returns its host path, or an empty string with code set to the OS/2 code.
std::string MakeRunDirectory(const std::string& prefix, int& code);
// Removes the host file path (a link as itself), or the empty host directory path; 0 or the OS/2
// code.
int RemoveHostFile(const std::string& path);
int RemoveEmptyHostDirectory(const std::string& path);
// Gives the file from the name to in one step, never replacing an existing to (file or
// directory); the caller has flushed the file. Returns 0, or the OS/2 code (5 for an existing
// to).
[[nodiscard]] std::int32_t MoveHostFileWithoutReplacing(const std::string& from,
                                                        const std::string& to);

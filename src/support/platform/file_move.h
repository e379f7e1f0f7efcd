// Putting a finished file in place: a private name to write it under, and the move that gives it
// its final name without ever replacing what carries that name.
#pragma once

#include <cstdint>
#include <string>

#include "support/short_string.h"

// A name in the directory of path that only this process uses: path followed by "$" and the
// process id, its end cut so that the whole stays within 255 characters.
ShortString PrivateNameBeside(const ShortString& path);
// Gives the file oldName, once its data is on the disk, the name newName in one step. An existing
// newName, file or directory, is never replaced: 5. Pending I/O error.
void MoveFile(const ShortString& oldName, const ShortString& newName);
// The same for two host paths, without the flush: the caller has flushed the file. Returns 0, or
// the OS/2 code (5 for an existing to).
[[nodiscard]] std::int32_t MoveHostFileWithoutReplacing(const std::string& from,
                                                        const std::string& to);

// Putting a finished file in place: a private name to write it under, and the move that gives it
// its final name without ever replacing what carries that name (MoveHostFileWithoutReplacing,
// host_files.h).
#pragma once

#include "support/short_string.h"

// A name in the directory of path that only this process uses: path followed by "$" and the
// process id, its end cut so that the whole stays within 255 characters.
ShortString PrivateNameBeside(const ShortString& path);
// Gives the file oldName, once its data is on the disk, the name newName in one step. An existing
// newName, file or directory, is never replaced: 5. Pending I/O error.
void MoveFile(const ShortString& oldName, const ShortString& newName);

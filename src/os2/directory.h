// The current drive and directory, making and removing directories, and finding files.
// ChangeDir, MakeDir and RemoveDir report through PendingIoError; nothing here writes a message.
#pragma once

#include <cstdint>

#include "support/short_string.h"

struct DrivePath;
struct HostDirIdentity;

// "C:\" at a root, "C:\WORK\SUB" elsewhere, for drive 0 (the current one) or 1 = A, 2 = B, ...
// Never fails.
ShortString CurrentDir(int drive);
// Makes path current; a drive letter and colon also make that drive current (15 when it does not
// exist). An empty path does nothing.
void ChangeDir(const ShortString& path);
// Creates one directory, whose parent must exist; an existing target gives 5.
void MakeDir(const ShortString& path);
// Removes one empty directory; 16 when it is the current directory of any drive.
void RemoveDir(const ShortString& path);
// MakeDir and RemoveDir for a path that MapDrivePath (path_mapping.h) mapped, without a lookup.
void MakeDir(const DrivePath& dir);
void RemoveDir(const DrivePath& dir);
// RemoveDir for dir, whose device and inode are known (a descriptor of it showed them): the
// check that no drive stands in it asks the host nothing more.
void RemoveDir(const DrivePath& dir, const HostDirIdentity& known);

// The expanded name when name names a file (not a directory); empty when none.
ShortString SearchFile(const ShortString& name);
// True when SearchFile finds name.
bool FileExists(const ShortString& name);
// The running program's directory with its trailing backslash, such as "C:\TOOLS\".
ShortString ExeDir();

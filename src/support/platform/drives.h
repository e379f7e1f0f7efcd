// Drive letters on the host: DUV2_DRIVES ("C=/srv/c;D=/mnt/usb") maps letters to host
// directories, C: is the host root unless mapped, H: is the home directory when DUV2_DRIVES is
// unset, and each drive keeps its own current directory. The host's current directory always
// equals the current drive's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/short_string.h"

struct stat;

// Reads DUV2_DRIVES (or, when it is unset, maps H: to HOME if that is an absolute path of an
// existing directory) and makes current the drive whose host directory is the longest prefix of
// the host's current directory. An entry that is not LETTER=DIR, whose DIR is relative, or that
// names no existing directory ends the program with status 78 after one line on the standard
// error naming the variable and the entry. Ends the program with run-time error 15 when no drive
// holds the current directory.
void StartDrives();

// Maps an OS/2 path to a host path. A drive path is made absolute against that drive's current
// directory, "\" separates components, "." and ".." are resolved with ".." stopping at the drive's
// root, and each existing component is looked up ignoring a-z case. A path that begins with "/"
// is a host path and is used as given. Returns 0, or 15 for an unmapped drive, 206 for a host
// path that is too long.
std::int32_t HostPathOf(const ShortString& path, std::string& host);
// HostPathOf for the platform's own services on one entry: when the lookup found the entry as
// resolved, found is true and info holds its lstat, so the service need not ask again.
std::int32_t HostPathAndStatus(const ShortString& path, std::string& host, struct stat& info,
                               bool& found);

// The OS/2 path ("L:\...") of a host path; false when no drive holds it or when that path would
// be longer than 255 characters.
bool Os2PathOf(std::string_view host, ShortString& path);

// The services of the directory layer build on these.

// True when OS/2 can hold name: 1 to 255 bytes, none of \ / : * ? " < > | and no byte from 1 to
// 31. Host names that fail this are never found by a lookup or a directory search.
bool IsOs2Name(std::string_view name);
// True when a and b are equal ignoring the case of a to z.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The current drive's number (1 = A).
int CurrentDrive();
// The current directory of drive (1 = A) with neither a leading nor a trailing backslash, the
// names as they are on disk; false when the drive is not mapped.
bool DriveDirectory(int drive, ShortString& dir);
// Makes drive current and enters its current directory; 0, or 15 when it is not mapped or cannot
// be entered.
std::int32_t SelectDrive(int drive);
// Makes path the current directory of its drive (the current drive unless path names one) and,
// when that drive is current, the host's current directory. A host path makes the drive that
// holds it current. 0, 3 when it is missing or no directory, 5 when it may not be entered, 15 for
// an unmapped drive or a host directory on no drive.
std::int32_t EnterDirectory(const ShortString& path);
// True when host is the current directory of a mapped drive (or that drive's root while the
// drive stands at its root).
bool IsDriveCurrentDirectory(const std::string& host);
// True when host is the root directory of a mapped drive.
bool IsDriveRoot(const std::string& host);

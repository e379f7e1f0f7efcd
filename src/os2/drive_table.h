// Drive letters on the host: DUV2_DRIVES ("C=/srv/c;D=/mnt/usb") maps letters to host
// directories, C: is the host root unless mapped, H: is the home directory when DUV2_DRIVES is
// unset, and each drive keeps its own current directory. The host's current directory always
// equals the current drive's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/host_path.h"
#include "os2/run_end.h"
#include "support/short_string.h"

// Reads DUV2_DRIVES (or, when it is unset, maps H: to HOME if that is an absolute path of an
// existing directory) and makes current the drive whose host directory is the longest prefix of
// the host's current directory. An entry that is not LETTER=DIR, whose DIR is relative, or that
// names no existing directory ends the program with status 78 after one line on the standard
// error naming the variable and the entry; it ends with run-time error 15 when no drive holds the
// current directory.
RunEnd StartDrives();
// Runs work with the drives as a program started now finds them: every drive at its root but the
// one that holds the host's current directory, current there. Then gives back every drive's
// current directory and the current drive as they were. For a command processor built into the
// program, which must see what a started one would.
void WithFreshDrives(const std::function<void()>& work);

// The length of the current drive's current directory as an OS/2 path ("C:\" and the names
// below the root), uncut.
std::size_t CurrentDirLength();
// For a start directory too deep for the OS/2 paths of a run: the highest free letter above C:
// is mapped to the host's current directory, which becomes that drive's root, and made current;
// DUV2_DRIVES is set to the whole table, so that the programs the run starts (duv2cmd) find the
// same drives. Returns the drive (1 = A), or 0 with nothing changed when no letter is free, the
// directory cannot be named, or a drive's directory holds a ";", which DUV2_DRIVES cannot hold.
int MapDriveAtCurrentDir();
// Why drive (1 = A) is not mapped, in words for a line that names the drive: "DUV2_DRIVES maps no
// D:", or for H: without DUV2_DRIVES "HOME is unset", "HOME (x) is not an absolute path", "HOME
// (/x) is no directory". Empty for a mapped drive.
std::string WhyDriveUnmapped(int drive);

// The current drive's number (1 = A).
int CurrentDrive();
// The current directory of drive (1 = A, 2 = B, ...) as an OS/2 path, the names as they are on
// disk: "C:\" at the drive's root (and for a drive that is not mapped), "C:\WORK\SUB" elsewhere.
ShortString DriveCurrentDir(int drive);
// Makes drive current and enters its current directory; 0, or 15 when it is not mapped or cannot
// be entered.
[[nodiscard]] std::int32_t SelectDrive(int drive);
// True when host is the current directory of a mapped drive (or that drive's root while the
// drive stands at its root).
bool IsDriveCurrentDirectory(const std::string& host);
// As IsDriveCurrentDirectory, for the directory of device and inode, as an open descriptor of it
// shows them.
bool IsDriveCurrentDirectory(std::uint64_t device, std::uint64_t inode);
// True when host is the root directory of a mapped drive.
bool IsDriveRoot(const std::string& host);

// The path mapping builds on these.

// The host's current directory; empty when it cannot be read.
std::string HostCurrentDir();
// The host's current directory as StartDrives found it: the directory the program was started
// in. Empty before StartDrives.
const std::string& StartHostDir();
// The drive (1 = A) a letter names, either case; 0 for anything but a to z.
int DriveOfLetter(char letter);
// True when drive (1 = A) is mapped.
bool IsMapped(int drive);
// The canonical host directory of a mapped drive.
const std::string& DriveRoot(int drive);
// The current directory of a mapped drive as the components below its root.
const HostComponents& DriveDirParts(int drive);
// The drive that holds the absolute host path host (the longest root that is a prefix of it once
// "." and ".." are resolved) and the components below that root; 0 when none holds it.
int DriveOfHost(std::string_view host, HostComponents& below);
// Records parts as the current directory of the mapped drive and, with makeCurrent, makes that
// drive current; the caller has entered the directory when the drive is or becomes current.
void SetDriveDirectory(int drive, HostComponents parts, bool makeCurrent);

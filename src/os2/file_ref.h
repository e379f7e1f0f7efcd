// Whole-file services on a FileRef: attributes, opening for the time stamp, erasing.
#pragma once

#include <cstdint>
#include <string>

#include "os2/os2_types.h"
#include "support/short_string.h"

struct FileRef {
  ShortString Name;
  int Handle = -1;
  bool Open = false;
};

// Gives a closed FileRef its name.
void AssignFile(FileRef& file, const ShortString& name);
// Replaces the file's attributes by attrs (read-only, hidden, system, archive); DosError.
// A symbolic link is changed as itself, never followed.
void SetFileAttr(FileRef& file, std::uint8_t attrs);
// Opens the existing file for reading and writing; a read-only file gives 5, also for root.
// Pending I/O error on failure, and the file stays closed.
void OpenFile(FileRef& file);
// Closes the file; 103 when it is not open. Pending I/O error.
void CloseFile(FileRef& file);
// The last-write date and time of the open file, or 0 on failure; DosError.
PackedFileTime GetOpenFileTime(FileRef& file);
// Sets only the last-write date and time of the open file; an invalid date changes nothing.
// DosError.
void SetOpenFileTime(FileRef& file, PackedFileTime time);
// Erases the file by its name; a read-only file gives 5, also for root. A symbolic link is erased
// as itself. Pending I/O error.
void EraseFile(FileRef& file);
// Erases the file at host path host as SetFileAttr to archive alone and EraseFile would erase it
// by its OS/2 name, while host still names the file of device and inode (the archive a conversion
// holds): another entry at host now is left as it is. 0 when that file was erased or is no longer
// at host, else the code (5 for a read-only file whose attributes could not be changed).
[[nodiscard]] std::int32_t EraseFileAt(const std::string& host, std::uint64_t device,
                                       std::uint64_t inode);

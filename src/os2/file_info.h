// What OS/2 sees of a host file: its attributes and packed time stamp. Only platform sources
// include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os2/os2_types.h"

struct stat;

struct HostEntry {
  std::uint8_t Attr = 0;
  PackedFileTime Time = 0;
  std::uint32_t Size = 0;  // 0xFFFFFFFF for a file of 4 GiB and more
};

// Reads the entry at host without following a final symbolic link, which reads as a file. A name
// that begins with a dot is hidden unless the entry's stored attributes say otherwise. 0 or an
// OS/2 code.
[[nodiscard]] std::int32_t ReadHostEntry(const std::string& host, HostEntry& entry);
// Gives the entry at host, whose lstat is info, the read-only, hidden, system and archive bits of
// attrs, never following a symbolic link. 0 or an OS/2 code; 5 for a bit that this entry or file
// system cannot hold.
[[nodiscard]] std::int32_t WriteHostAttributes(const std::string& host, const struct stat& info,
                                               std::uint8_t attrs);

// A host time (seconds since 1970) as a local date and time; times before 1980 give 1 January
// 1980 and times after 2107 the last one the layout holds.
PackedFileTime PackFileTime(std::int64_t seconds);
// The host time of a packed local date and time; false when it is no valid date and time.
bool UnpackFileTime(PackedFileTime packed, std::int64_t& seconds);

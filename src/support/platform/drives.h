// Drive letters on the host: DUV2_DRIVES ("C=/srv/c;D=/mnt/usb") maps letters to host
// directories, C: is the host root unless mapped, and each drive keeps its own current
// directory. The host's current directory always equals the current drive's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/short_string.h"

// Reads DUV2_DRIVES and makes current the drive whose host directory is the longest prefix of the
// host's current directory. Ends the program with run-time error 15 when no drive holds it.
void StartDrives();

// Maps an OS/2 path to a host path. A drive path is made absolute against that drive's current
// directory, "\" separates components, "." and ".." are resolved with ".." stopping at the drive's
// root, and each existing component is looked up ignoring a-z case. A path that begins with "/"
// is a host path and is used as given. Returns 0, or 15 for an unmapped drive, 206 for a host
// path that is too long.
std::int32_t HostPathOf(const ShortString& path, std::string& host);

// The OS/2 path ("L:\..." ) of a host path; false when no drive holds it.
bool Os2PathOf(std::string_view host, ShortString& path);

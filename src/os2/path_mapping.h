// OS/2 paths on the drives as host paths and back, each existing component looked up ignoring
// a-z case; and entering a directory through such a path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_path.h"
#include "support/short_string.h"

struct stat;

// Maps an OS/2 path to a host path. A drive path is made absolute against that drive's current
// directory, "\" separates components, "." and ".." are resolved with ".." stopping at the drive's
// root, and each existing component is looked up ignoring a-z case. A path that begins with "/"
// is a host path and is used as given. Returns 0, or 15 for an unmapped drive, 206 for a host
// path that is too long.
[[nodiscard]] std::int32_t HostPathOf(const ShortString& path, std::string& host);
// HostPathOf for the platform's own services on one entry: when the lookup found the entry as
// resolved, found is true and info holds its lstat, so the service need not ask again.
[[nodiscard]] std::int32_t HostPathAndStatus(const ShortString& path, std::string& host,
                                             struct stat& info, bool& found);

// How the program's lines name a file to its user, in host terms: the host path, relative to the
// directory the program was started in when it lies at or below it ("a.zip", "sub/a.zip"; "." for
// that directory itself), otherwise absolute, with each name spelt as the lookup found it on disk
// and escaped as EscapedPath escapes it, so that no name splits or forges a line. A path that maps
// to no host path (an unmapped drive) is shown as given, escaped only when it holds a control
// byte.
std::string ShownPath(const ShortString& path);
// ShownPath for a host path: relative to the start directory when at or below it, escaped.
std::string ShownHostPath(std::string_view host);

// The OS/2 path ("L:\...") of a host path; false when no drive holds it or when that path would
// be longer than 255 characters.
[[nodiscard]] bool Os2PathOf(std::string_view host, ShortString& path);

// While it lives, the host directory dir is taken to exist and to hold names and nothing else: a
// name in it is looked up among them in any letter case instead of reading it, and one that none
// of them equals is new, without asking the host. For a directory that only the program writes
// to, while nothing but the program has written there, as the unproven directory is until its add
// run starts. One at a time.
class ScopedKnownNames {
 public:
  ScopedKnownNames(std::string dir, std::vector<std::string> names);
  ScopedKnownNames(const ScopedKnownNames&) = delete;
  ScopedKnownNames& operator=(const ScopedKnownNames&) = delete;
  ~ScopedKnownNames();
};

// A drive path mapped once: the host path HostPathOf gave for it, the drive it lies on and its
// components below that drive's root, as entering it records them. For the directories that the
// program makes and works in again and again, so that no step looks their names up once more.
// Found: the mapping found an entry at the path, in some letter case.
struct DrivePath {
  ShortString Path;
  std::string Host;
  int Drive = 0;
  HostComponents Parts;
  bool Found = false;
};
// Maps path as HostPathOf does; a host path is taken on the drive that holds it. Returns 0, the
// code of HostPathOf, or 15 for a host path on no drive.
[[nodiscard]] std::int32_t MapDrivePath(const ShortString& path, DrivePath& mapped);
// MapDrivePath for several paths at one moment: a directory that the lookups of more than one of
// them search ignoring case is read once for all of them. The codes of MapDrivePath, one per path.
std::vector<std::int32_t> MapDrivePaths(const std::vector<ShortString>& paths,
                                        std::vector<DrivePath>& mapped);

// Makes path the current directory of its drive (the current drive unless path names one) and,
// when that drive is current, the host's current directory. A host path makes the drive that
// holds it current. 0, 3 when it is missing or no directory, 5 when it may not be entered, 15 for
// an unmapped drive or a host directory on no drive.
[[nodiscard]] std::int32_t EnterDirectory(const ShortString& path);
// EnterDirectory for a path that MapDrivePath mapped, as a drive path with its drive letter: the
// drive becomes current (15 when it cannot be entered), then the directory, without a lookup.
[[nodiscard]] std::int32_t EnterDirectory(const DrivePath& dir);

#include "os2/path_mapping.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/directory_reader.h"
#include "host/host_path.h"
#include "host/os2_error.h"
#include "host/owner_access.h"
#include "os2/drive_table.h"
#include "os2/os2_name.h"

namespace {

// The OS/2 names in the directories that the lookups of one moment have read, so that each of
// them is read once for all the names looked up in it.
struct Listing {
  std::string Directory;
  std::vector<std::string> Names;
};
using Listings = std::vector<Listing>;

// The directory that a ScopedKnownNames tells the names of, and those names.
Listing gKnown;

// The first name in byte order in directory that equals wanted ignoring a-z case; empty when none.
// With listings, directory is read only when none of them holds it yet.
std::string FindIgnoringCase(const std::string& directory, const std::string& wanted,
                             Listings* listings = nullptr) {
  std::string found;
  const auto consider = [&found, &wanted](std::string_view name) {
    if (IsOs2Name(name) && SameIgnoringCase(name, wanted) && (found.empty() || name < found))
      found = name;
  };
  if (!gKnown.Directory.empty() && gKnown.Directory == directory) {
    for (const std::string& name : gKnown.Names)
      consider(name);
    return found;
  }
  if (listings == nullptr) {
    DirectoryReader reader(directory);
    while (const char* entry = reader.Next())
      consider(entry);
    return found;
  }
  auto listing =
      std::find_if(listings->begin(), listings->end(),
                   [&directory](const Listing& read) { return read.Directory == directory; });
  if (listing == listings->end()) {
    Listing read{directory, {}};
    DirectoryReader reader(directory);
    while (const char* entry = reader.Next()) {
      if (IsOs2Name(entry))
        read.Names.emplace_back(entry);
    }
    listing = listings->insert(listings->end(), std::move(read));
  }
  for (const std::string& name : listing->Names)
    consider(name);
  return found;
}

// An OS/2 path taken apart for the host.
struct MappedPath {
  int DriveNumber = 0;  // 0 for a host path
  HostComponents Parts;
  std::string Host;
  bool Found = false;  // the entry exists as resolved, and Info is its lstat
  struct stat Info {};
};

// Replaces each component that is absent as spelt by the name on disk that equals it ignoring
// a-z case. The whole path is tried first, so a path that exists as spelt costs one call.
void LookUpComponents(const std::string& root, MappedPath& out, Listings* listings) {
  struct stat& info = out.Info;
  // A name that the directory a ScopedKnownNames tells of does not hold in any case is new there:
  // nothing needs to be asked.
  if (!gKnown.Directory.empty() && out.Parts.size() > 1 && IsOs2Name(out.Parts.back()) &&
      JoinHostPath(root, HostComponents(out.Parts.begin(), out.Parts.end() - 1)) ==
          gKnown.Directory &&
      FindIgnoringCase(gKnown.Directory, out.Parts.back()).empty()) {
    return;
  }
  if (lstat(JoinHostPath(root, out.Parts).c_str(), &info) == 0) {
    out.Found = true;
    return;
  }
  if (errno != ENOENT)
    return;
  std::string prefix = root;
  bool stated = true;  // info belongs to prefix
  // A new name in a directory that exists as spelt, the most common miss, costs one call more
  // before that directory is searched for it.
  if (out.Parts.size() > 1) {
    const std::string parent =
        JoinHostPath(root, HostComponents(out.Parts.begin(), out.Parts.end() - 1));
    if (lstat(parent.c_str(), &info) == 0) {
      std::string& last = out.Parts.back();
      if (!IsOs2Name(last))
        return;
      const std::string found = FindIgnoringCase(parent, last, listings);
      if (found.empty())
        return;  // new names keep the spelling given
      last = found;
      out.Found = lstat(HostChild(parent, last).c_str(), &info) == 0;
      return;
    }
  }
  for (std::string& component : out.Parts) {
    std::string candidate = HostChild(prefix, component);
    stated = lstat(candidate.c_str(), &info) == 0;
    if (!stated) {
      if (errno != ENOENT || !IsOs2Name(component))
        return;
      const std::string found = FindIgnoringCase(prefix, component, listings);
      if (found.empty())
        return;  // new names keep the spelling given
      component = found;
      candidate = HostChild(prefix, component);
    }
    prefix = std::move(candidate);
  }
  out.Found = stated || lstat(prefix.c_str(), &info) == 0;
}

std::int32_t MapPath(const ShortString& path, MappedPath& out, Listings* listings = nullptr) {
  std::string_view text = path.View();
  text = text.substr(0, text.find('\0'));  // the system sees a text up to its first NUL
  if (!text.empty() && text[0] == '/') {
    out.DriveNumber = 0;
    out.Host = std::string(text);
    return kNoError;
  }
  int drive = CurrentDrive();
  if (text.size() >= 2 && text[1] == ':') {
    drive = DriveOfLetter(text[0]);
    if (!IsMapped(drive))
      return kInvalidDrive;
    text.remove_prefix(2);
  }
  out.DriveNumber = drive;
  out.Parts.clear();
  if (text.empty() || (text[0] != '\\' && text[0] != '/'))
    out.Parts = DriveDirParts(drive);
  // The OS/2 kernel takes "/" as a separator as well as "\"; so does the mapping, which also
  // keeps ".." from reaching above the drive through a name such as "a/../..".
  std::string slashed(text);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  AppendResolved(slashed, out.Parts);
  LookUpComponents(DriveRoot(drive), out, listings);
  out.Host = JoinHostPath(DriveRoot(drive), out.Parts);
  if (out.Host.size() >= PATH_MAX)
    return kFilenameTooLong;
  return kNoError;
}

// Enters host, the directory parts of drive, and records it as that drive's current directory;
// with makeCurrent the drive becomes current too. On a drive that is not current (current false)
// the directory is only checked and recorded: it is entered when that drive becomes current.
std::int32_t EnterMapped(int drive, const std::string& host, HostComponents parts, bool current,
                         bool makeCurrent) {
  const auto enter = [&]() -> int {
    if (current)
      return chdir(host.c_str()) == 0 ? 0 : errno;
    struct stat info {};
    if (stat(host.c_str(), &info) != 0)
      return errno;
    if (!S_ISDIR(info.st_mode))
      return ENOTDIR;
    return faccessat(AT_FDCWD, host.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
  };
  int error = enter();
  if (error == EACCES && GrantOwnerAccess(host, OwnerAccess::kSearch))
    error = enter();
  if (error != 0)
    return error == ENOENT ? kPathNotFound : Os2CodeFromErrno(error);
  SetDriveDirectory(drive, std::move(parts), makeCurrent);
  return kNoError;
}

// A host path as the drive that holds it names it: its drive, its components below that drive's
// root, and the host path joined from them. False when no drive holds it.
bool TakeOnItsDrive(MappedPath& mapped) {
  mapped.DriveNumber = DriveOfHost(mapped.Host, mapped.Parts);
  if (mapped.DriveNumber == 0)
    return false;
  mapped.Host = JoinHostPath(DriveRoot(mapped.DriveNumber), mapped.Parts);
  return true;
}

// MapDrivePath with the listings of the directories that the lookups of the same moment read.
std::int32_t MapListed(const ShortString& path, DrivePath& mapped, Listings* listings) {
  MappedPath found;
  const std::int32_t code = MapPath(path, found, listings);
  if (code != kNoError)
    return code;
  // A host path is used as given, without a lookup, so nothing is known of it yet.
  const bool mappedHostPath = found.DriveNumber == 0;
  if (mappedHostPath && !TakeOnItsDrive(found))
    return kInvalidDrive;
  const bool exists =
      found.Found || (mappedHostPath && lstat(found.Host.c_str(), &found.Info) == 0);
  mapped =
      DrivePath{path, std::move(found.Host), found.DriveNumber, std::move(found.Parts), exists};
  return kNoError;
}

}  // namespace

std::int32_t HostPathOf(const ShortString& path, std::string& host) {
  MappedPath mapped;
  const std::int32_t code = MapPath(path, mapped);
  if (code == kNoError)
    host = std::move(mapped.Host);
  return code;
}

std::int32_t HostPathAndStatus(const ShortString& path, std::string& host, struct stat& info,
                               bool& found) {
  MappedPath mapped;
  const std::int32_t code = MapPath(path, mapped);
  found = false;
  if (code != kNoError)
    return code;
  host = std::move(mapped.Host);
  if (mapped.DriveNumber == 0) {
    // A host path is used as given, without a lookup, so nothing is known of it yet.
    found = lstat(host.c_str(), &info) == 0;
  } else if (mapped.Found) {
    found = true;
    info = mapped.Info;
  }
  return code;
}

bool Os2PathOf(std::string_view host, ShortString& path) {
  std::string absolute(host);
  if (absolute.empty() || absolute[0] != '/')
    absolute = HostCurrentDir() + "/" + absolute;
  HostComponents below;
  const int drive = DriveOfHost(absolute, below);
  if (drive == 0)
    return false;
  std::string text = {static_cast<char>('A' + drive - 1), ':', '\\'};
  for (std::size_t i = 0; i < below.size(); ++i) {
    if (i > 0)
      text += '\\';
    text += below[i];
  }
  // A cut name would name another file.
  if (text.size() > ShortString::kCapacity)
    return false;
  path = ShortString(std::string_view(text));
  return true;
}

std::int32_t EnterDirectory(const ShortString& path) {
  MappedPath mapped;
  const std::int32_t code = MapPath(path, mapped);
  if (code != kNoError)
    return code;
  // A host path makes the drive that holds it current, as a drive letter would.
  const bool hostPath = mapped.DriveNumber == 0;
  if (hostPath && !TakeOnItsDrive(mapped))
    return kInvalidDrive;
  const bool current = hostPath || mapped.DriveNumber == CurrentDrive();
  return EnterMapped(mapped.DriveNumber, mapped.Host, std::move(mapped.Parts), current, hostPath);
}

std::int32_t EnterDirectory(const DrivePath& dir) {
  const std::int32_t code = SelectDrive(dir.Drive);
  if (code != kNoError)
    return code;
  return EnterMapped(dir.Drive, dir.Host, dir.Parts, true, false);
}

std::string ShownHostPath(std::string_view host) {
  const std::string plain = WithoutTrailingSlashes(std::string(host));
  const std::string& start = StartHostDir();
  if (start.empty() || !HostPathWithin(plain, start))
    return EscapedPath(plain);
  if (plain.size() == start.size())
    return ".";
  return EscapedPath(std::string_view(plain).substr(start.size() + (start.back() == '/' ? 0 : 1)));
}

std::string ShownPath(const ShortString& path) {
  std::string host;
  if (HostPathOf(path, host) == 0)
    return ShownHostPath(host);
  // A drive path's backslashes are its separators: only a control byte is escaped.
  const bool control = std::any_of(path.View().begin(), path.View().end(), [](char c) {
    return static_cast<unsigned char>(c) < 32 || c == 127;
  });
  return control ? EscapedPath(path.View()) : path.Str();
}

std::int32_t MapDrivePath(const ShortString& path, DrivePath& mapped) {
  return MapListed(path, mapped, nullptr);
}

std::vector<std::int32_t> MapDrivePaths(const std::vector<ShortString>& paths,
                                        std::vector<DrivePath>& mapped) {
  Listings listings;
  std::vector<std::int32_t> codes(paths.size());
  mapped.assign(paths.size(), DrivePath{});
  for (std::size_t i = 0; i < paths.size(); ++i)
    codes[i] = MapListed(paths[i], mapped[i], &listings);
  return codes;
}

ScopedKnownNames::ScopedKnownNames(std::string dir, std::vector<std::string> names) {
  gKnown = Listing{std::move(dir), std::move(names)};
}

ScopedKnownNames::~ScopedKnownNames() {
  gKnown = Listing{};
}

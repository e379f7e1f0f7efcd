#include "support/platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/platform/file_info.h"
#include "support/platform/io_error.h"
#include "support/platform/os2_error.h"
#include "support/platform/standard_error.h"

namespace {

constexpr int kFirstDrive = 1;    // A:
constexpr int kLastDrive = 26;    // Z:
constexpr int kDefaultDrive = 3;  // C:, the host root unless mapped
constexpr int kHomeDrive = 8;     // H:, the home directory when DUV2_DRIVES is unset
constexpr int kDriveTableExitStatus = 78;

struct Drive {
  bool Mapped = false;
  std::string Root;              // canonical host directory
  std::vector<std::string> Dir;  // the current directory below Root, names as on disk
};

Drive Drives[kLastDrive + 1];
int Current = kDefaultDrive;

using Components = std::vector<std::string>;

std::string JoinHost(const std::string& root, const Components& components) {
  std::string host = root;
  for (const std::string& component : components) {
    if (host.empty() || host.back() != '/')
      host += '/';
    host += component;
  }
  return host;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Appends the components of text to components: "." and empty ones vanish, ".." takes the last
// one back and stops at the root.
void AddComponents(std::string_view text, Components& components, bool (*separator)(char)) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !separator(text[end]))
      ++end;
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (!components.empty())
        components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    start = end + 1;
  }
}

int DriveOfLetter(char letter) {
  const char upper = UpCaseChar(letter);
  if (upper < 'A' || upper > 'Z')
    return 0;
  return upper - 'A' + 1;
}

bool IsMapped(int drive) {
  return drive >= kFirstDrive && drive <= kLastDrive && Drives[drive].Mapped;
}

// The first name in byte order in directory that equals wanted ignoring a-z case; empty when none.
std::string FindIgnoringCase(const std::string& directory, const std::string& wanted) {
  std::string found;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr)
    return found;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !IsOs2Name(name) || !SameIgnoringCase(name, wanted)) {
      continue;
    }
    if (found.empty() || name < found)
      found = name;
  }
  closedir(stream);
  return found;
}

struct Resolved {
  int DriveNumber = 0;  // 0 for a host path
  Components Parts;
  std::string Host;
  bool Found = false;  // the entry exists as resolved, and Info is its lstat
  struct stat Info {};
};

// Replaces each component that is absent as spelt by the name on disk that equals it ignoring
// a-z case. The whole path is tried first, so a path that exists as spelt costs one call.
void LookUpComponents(const std::string& root, Resolved& out) {
  struct stat& info = out.Info;
  if (lstat(JoinHost(root, out.Parts).c_str(), &info) == 0) {
    out.Found = true;
    return;
  }
  if (errno != ENOENT)
    return;
  std::string prefix = root;
  bool stated = true;  // info belongs to prefix
  for (std::string& component : out.Parts) {
    std::string candidate = JoinHost(prefix, {component});
    stated = lstat(candidate.c_str(), &info) == 0;
    if (!stated) {
      if (errno != ENOENT || !IsOs2Name(component))
        return;
      const std::string found = FindIgnoringCase(prefix, component);
      if (found.empty())
        return;  // new names keep the spelling given
      component = found;
      candidate = JoinHost(prefix, {component});
    }
    prefix = std::move(candidate);
  }
  out.Found = stated || lstat(prefix.c_str(), &info) == 0;
}

std::int32_t Resolve(const ShortString& path, Resolved& out) {
  std::string_view text = path.View();
  text = text.substr(0, text.find('\0'));  // the system sees a text up to its first NUL
  if (!text.empty() && text[0] == '/') {
    out.DriveNumber = 0;
    out.Host = std::string(text);
    return kNoError;
  }
  int drive = Current;
  if (text.size() >= 2 && text[1] == ':') {
    drive = DriveOfLetter(text[0]);
    if (!IsMapped(drive))
      return kInvalidDrive;
    text.remove_prefix(2);
  }
  out.DriveNumber = drive;
  out.Parts.clear();
  if (text.empty() || !IsSeparator(text[0]))
    out.Parts = Drives[drive].Dir;
  // The OS/2 kernel takes "/" as a separator as well as "\"; so does the mapping, which also
  // keeps ".." from reaching above the drive through a name such as "a/../..".
  AddComponents(text, out.Parts, IsSeparator);
  LookUpComponents(Drives[drive].Root, out);
  out.Host = JoinHost(Drives[drive].Root, out.Parts);
  if (out.Host.size() >= PATH_MAX)
    return kFilenameTooLong;
  return kNoError;
}

bool IsSlash(char c) {
  return c == '/';
}

// The drive that holds the absolute host path host (the longest root that is a prefix of it) and
// the components below that root; 0 when none holds it.
int DriveOfHost(std::string_view host, Components& below) {
  Components parts;
  AddComponents(host, parts, IsSlash);
  int best = 0;
  std::size_t bestDepth = 0;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (!Drives[drive].Mapped)
      continue;
    Components rootParts;
    AddComponents(Drives[drive].Root, rootParts, IsSlash);
    if (rootParts.size() > parts.size())
      continue;
    if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
      continue;
    if (best == 0 || rootParts.size() > bestDepth) {
      best = drive;
      bestDepth = rootParts.size();
    }
  }
  if (best != 0)
    below.assign(parts.begin() + static_cast<std::ptrdiff_t>(bestDepth), parts.end());
  return best;
}

std::string HostCurrentDir() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr)
    return {};
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The canonical form of dir when it names an existing directory.
bool CanonicalDirectory(const std::string& dir, std::string& canonical) {
  char buffer[PATH_MAX];
  struct stat info {};
  if (realpath(dir.c_str(), buffer) == nullptr || stat(buffer, &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return false;
  }
  canonical = buffer;
  return true;
}

// A drive table that does not say what the user meant would put every path of the run somewhere
// else, unseen: a letter left at the host root, or missing, is no safe guess. Nothing has run yet.
[[noreturn]] void RefuseDriveEntry(std::string_view entry, std::string_view why) {
  WriteStandardError("duv2: DUV2_DRIVES entry \"" + std::string(entry) + "\" " + std::string(why));
  Terminate(kDriveTableExitStatus);
}

void MapDrive(int drive, std::string root) {
  Drives[drive].Mapped = true;
  Drives[drive].Root = std::move(root);
}

void ReadDriveEntries(std::string_view entries) {
  std::size_t start = 0;
  while (start < entries.size()) {
    std::size_t end = entries.find(';', start);
    if (end == std::string_view::npos)
      end = entries.size();
    const std::string_view entry = entries.substr(start, end - start);
    start = end + 1;
    // An empty entry, as a doubled or trailing ";" gives, says nothing.
    if (entry.empty())
      continue;
    const int drive = entry.size() >= 3 && entry[1] == '=' ? DriveOfLetter(entry[0]) : 0;
    if (drive == 0)
      RefuseDriveEntry(entry, "is not LETTER=DIRECTORY, such as C=/srv/os2");
    const std::string dir(entry.substr(2));
    if (dir[0] != '/')
      RefuseDriveEntry(entry, "names a relative directory; give its absolute path");
    std::string canonical;
    if (!CanonicalDirectory(dir, canonical))
      RefuseDriveEntry(entry, "names no directory");
    MapDrive(drive, std::move(canonical));
  }
}

// With no drive table, H: is the home directory, as a network home drive was on OS/2, so that a
// control file can name a place of the user's own on every account.
void MapHomeDrive() {
  const char* home = std::getenv("HOME");
  std::string canonical;
  if (home != nullptr && home[0] == '/' && CanonicalDirectory(home, canonical))
    MapDrive(kHomeDrive, std::move(canonical));
}

void ReadDriveTable() {
  for (Drive& drive : Drives)
    drive = Drive{};
  const char* setting = std::getenv("DUV2_DRIVES");
  if (setting != nullptr)
    ReadDriveEntries(setting);
  else
    MapHomeDrive();
  if (!Drives[kDefaultDrive].Mapped)
    MapDrive(kDefaultDrive, "/");
}

}  // namespace

void StartDrives() {
  ReadDriveTable();
  const std::string cwd = HostCurrentDir();
  Components below;
  const int drive = cwd.empty() ? 0 : DriveOfHost(cwd, below);
  if (drive == 0)
    RuntimeError(kInvalidDrive);
  Current = drive;
  Drives[drive].Dir = below;
}

std::int32_t HostPathOf(const ShortString& path, std::string& host) {
  Resolved resolved;
  const std::int32_t code = Resolve(path, resolved);
  if (code == kNoError)
    host = std::move(resolved.Host);
  return code;
}

std::int32_t HostPathAndStatus(const ShortString& path, std::string& host, struct stat& info,
                               bool& found) {
  Resolved resolved;
  const std::int32_t code = Resolve(path, resolved);
  found = false;
  if (code != kNoError)
    return code;
  host = std::move(resolved.Host);
  if (resolved.DriveNumber == 0) {
    // A host path is used as given, without a lookup, so nothing is known of it yet.
    found = lstat(host.c_str(), &info) == 0;
  } else if (resolved.Found) {
    found = true;
    info = resolved.Info;
  }
  return code;
}

bool Os2PathOf(std::string_view host, ShortString& path) {
  std::string absolute(host);
  if (absolute.empty() || absolute[0] != '/')
    absolute = HostCurrentDir() + "/" + absolute;
  Components below;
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

bool IsOs2Name(std::string_view name) {
  if (name.empty() || name.size() > 255)
    return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32)
      return false;
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpCaseChar(a[i]) != UpCaseChar(b[i]))
      return false;
  }
  return true;
}

int CurrentDrive() {
  return Current;
}

bool DriveDirectory(int drive, ShortString& dir) {
  if (!IsMapped(drive))
    return false;
  std::string text;
  for (const std::string& component : Drives[drive].Dir) {
    if (!text.empty())
      text += '\\';
    text += component;
  }
  dir = ShortString(std::string_view(text));
  return true;
}

std::int32_t SelectDrive(int drive) {
  if (!IsMapped(drive))
    return kInvalidDrive;
  if (drive != Current && chdir(JoinHost(Drives[drive].Root, Drives[drive].Dir).c_str()) != 0) {
    return kInvalidDrive;
  }
  Current = drive;
  return kNoError;
}

std::int32_t EnterDirectory(const ShortString& path) {
  Resolved resolved;
  const std::int32_t code = Resolve(path, resolved);
  if (code != kNoError)
    return code;
  // A host path makes the drive that holds it current, as a drive letter would.
  const bool hostPath = resolved.DriveNumber == 0;
  if (hostPath) {
    resolved.DriveNumber = DriveOfHost(resolved.Host, resolved.Parts);
    if (resolved.DriveNumber == 0)
      return kInvalidDrive;
    resolved.Host = JoinHost(Drives[resolved.DriveNumber].Root, resolved.Parts);
  }
  const bool current = hostPath || resolved.DriveNumber == Current;
  // Another drive's directory is only recorded; it is entered when that drive becomes current.
  const auto enter = [&]() -> int {
    if (current)
      return chdir(resolved.Host.c_str()) == 0 ? 0 : errno;
    struct stat info {};
    if (stat(resolved.Host.c_str(), &info) != 0)
      return errno;
    if (!S_ISDIR(info.st_mode))
      return ENOTDIR;
    return faccessat(AT_FDCWD, resolved.Host.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
  };
  int error = enter();
  if (error == EACCES && GrantOwnerAccess(resolved.Host, OwnerAccess::kSearch))
    error = enter();
  if (error != 0)
    return error == ENOENT ? kPathNotFound : Os2CodeFromErrno(error);
  Drives[resolved.DriveNumber].Dir = std::move(resolved.Parts);
  if (hostPath)
    Current = resolved.DriveNumber;
  return kNoError;
}

bool IsDriveCurrentDirectory(const std::string& host) {
  struct stat target {};
  if (lstat(host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
    return false;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (!Drives[drive].Mapped)
      continue;
    struct stat info {};
    if (stat(JoinHost(Drives[drive].Root, Drives[drive].Dir).c_str(), &info) == 0 &&
        info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

bool IsDriveRoot(const std::string& host) {
  struct stat target {};
  if (stat(host.c_str(), &target) != 0)
    return false;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (!Drives[drive].Mapped)
      continue;
    struct stat info {};
    if (stat(Drives[drive].Root.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

#include "os2/drive_table.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/os2_codes.h"
#include "host/standard_error.h"
#include "os2/run_end.h"

namespace {

constexpr int kFirstDrive = 1;    // A:
constexpr int kLastDrive = 26;    // Z:
constexpr int kDefaultDrive = 3;  // C:, the host root unless mapped
constexpr int kHomeDrive = 8;     // H:, the home directory when DUV2_DRIVES is unset
constexpr int kDriveTableExitStatus = 78;

struct Drive {
  bool Mapped = false;
  std::string Root;    // canonical host directory
  HostComponents Dir;  // the current directory below Root, names as on disk
  // Root's device and inode, once a stat has found them (RootKnown).
  bool RootKnown = false;
  dev_t RootDevice = 0;
  ino_t RootInode = 0;
  // The device and inode of the directory KnownDir below Root, once a stat has found them.
  bool DirKnown = false;
  HostComponents KnownDir;
  dev_t DirDevice = 0;
  ino_t DirInode = 0;
};

// The drive table, indexed by drive number (1 = A), and the current drive.
Drive gDrives[kLastDrive + 1];
int gCurrentDrive = kDefaultDrive;
std::string gStartHost;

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
RunEnd RefuseDriveEntry(std::string_view entry, std::string_view why) {
  WriteStandardError("duv2: DUV2_DRIVES entry \"" + std::string(entry) + "\" " + std::string(why));
  return RunEnd::WithStatus(kDriveTableExitStatus);
}

void MapDrive(int drive, std::string root) {
  gDrives[drive].Mapped = true;
  gDrives[drive].Root = std::move(root);
  gDrives[drive].RootKnown = false;
}

RunEnd ReadDriveEntries(std::string_view entries) {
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
      return RefuseDriveEntry(entry, "is not LETTER=DIRECTORY, such as C=/srv/os2");
    const std::string dir(entry.substr(2));
    if (dir[0] != '/')
      return RefuseDriveEntry(entry, "names a relative directory; give its absolute path");
    std::string canonical;
    if (!CanonicalDirectory(dir, canonical))
      return RefuseDriveEntry(entry, "names no directory");
    MapDrive(drive, std::move(canonical));
  }
  return RunEnd::GoesOn();
}

// With no drive table, H: is the home directory, as a network home drive was on OS/2, so that a
// control file can name a place of the user's own on every account.
void MapHomeDrive() {
  const char* home = std::getenv("HOME");
  std::string canonical;
  if (home != nullptr && home[0] == '/' && CanonicalDirectory(home, canonical))
    MapDrive(kHomeDrive, std::move(canonical));
}

RunEnd ReadDriveTable() {
  for (Drive& drive : gDrives)
    drive = Drive{};
  const char* setting = std::getenv("DUV2_DRIVES");
  if (setting != nullptr) {
    if (RunEnd refused = ReadDriveEntries(setting))
      return refused;
  } else {
    MapHomeDrive();
  }
  if (!gDrives[kDefaultDrive].Mapped)
    MapDrive(kDefaultDrive, "/");
  return RunEnd::GoesOn();
}

std::string CurrentHostDir(const Drive& drive) {
  return JoinHostPath(drive.Root, drive.Dir);
}

// Whether the current directory of drive is the directory of device and inode. The host is asked
// once for a drive's root, as every drive but the start drive stands through a rearchive run, and
// once for each other directory a drive stands in, until it stands in another one.
bool IsCurrentDirectoryOf(Drive& drive, dev_t device, ino_t inode) {
  struct stat info {};
  if (drive.Dir.empty()) {
    if (!drive.RootKnown) {
      if (stat(drive.Root.c_str(), &info) != 0)
        return false;
      drive.RootKnown = true;
      drive.RootDevice = info.st_dev;
      drive.RootInode = info.st_ino;
    }
    return drive.RootDevice == device && drive.RootInode == inode;
  }
  if (!drive.DirKnown || drive.KnownDir != drive.Dir) {
    drive.DirKnown = false;
    if (stat(CurrentHostDir(drive).c_str(), &info) != 0)
      return false;
    drive.DirKnown = true;
    drive.KnownDir = drive.Dir;
    drive.DirDevice = info.st_dev;
    drive.DirInode = info.st_ino;
  }
  return drive.DirDevice == device && drive.DirInode == inode;
}

}  // namespace

std::string WhyDriveUnmapped(int drive) {
  if (drive < 1 || drive > kLastDrive || IsMapped(drive))
    return std::string();
  const std::string letter(1, static_cast<char>('A' + drive - 1));
  if (std::getenv("DUV2_DRIVES") != nullptr)
    return "DUV2_DRIVES maps no " + letter + ":";
  if (drive != kHomeDrive)
    return "only C: and H: are drives while DUV2_DRIVES is unset";
  const char* home = std::getenv("HOME");
  std::string canonical;
  if (home == nullptr)
    return "HOME, the home directory that H: stands for, is unset";
  if (home[0] != '/')
    return "HOME (" + std::string(home) + "), which H: stands for, is not an absolute path";
  return "HOME (" + std::string(home) + "), which H: stands for, is no directory";
}

RunEnd StartDrives() {
  if (RunEnd refused = ReadDriveTable())
    return refused;
  const std::string cwd = HostCurrentDir();
  gStartHost = cwd;
  HostComponents below;
  const int drive = cwd.empty() ? 0 : DriveOfHost(cwd, below);
  if (drive == 0)
    return RunEnd::WithRuntimeError(kInvalidDrive);
  gCurrentDrive = drive;
  gDrives[drive].Dir = below;
  return RunEnd::GoesOn();
}

std::size_t CurrentDirLength() {
  std::size_t length = 3;  // "C:\"
  const HostComponents& parts = gDrives[gCurrentDrive].Dir;
  for (std::size_t i = 0; i < parts.size(); ++i)
    length += parts[i].size() + (i > 0 ? 1 : 0);
  return length;
}

int MapDriveAtCurrentDir() {
  const std::string cwd = HostCurrentDir();
  int free = 0;
  for (int drive = kLastDrive; drive > kDefaultDrive && free == 0; --drive) {
    if (!gDrives[drive].Mapped)
      free = drive;
  }
  std::string canonical;
  if (free == 0 || cwd.empty() || !CanonicalDirectory(cwd, canonical))
    return 0;
  // The programs the run starts read the drives from DUV2_DRIVES, whose entries a ";" would split.
  std::string table;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    const std::string& root = drive == free ? canonical : gDrives[drive].Root;
    if (drive != free && !gDrives[drive].Mapped)
      continue;
    if (root.find(';') != std::string::npos)
      return 0;
    if (!table.empty())
      table += ';';
    table += std::string(1, static_cast<char>('A' + drive - 1)) + "=" + root;
  }
  if (setenv("DUV2_DRIVES", table.c_str(), 1) != 0)
    return 0;
  MapDrive(free, std::move(canonical));
  gCurrentDrive = free;
  gDrives[free].Dir.clear();
  return free;
}

void WithFreshDrives(const std::function<void()>& work) {
  HostComponents saved[kLastDrive + 1];
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    saved[drive] = std::move(gDrives[drive].Dir);
    gDrives[drive].Dir.clear();
  }
  const int savedCurrent = gCurrentDrive;
  HostComponents below;
  const std::string cwd = HostCurrentDir();
  const int current = cwd.empty() ? 0 : DriveOfHost(cwd, below);
  if (current != 0) {
    gCurrentDrive = current;
    gDrives[current].Dir = std::move(below);
  }
  work();
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive)
    gDrives[drive].Dir = std::move(saved[drive]);
  gCurrentDrive = savedCurrent;
}

int CurrentDrive() {
  return gCurrentDrive;
}

ShortString DriveCurrentDir(int drive) {
  std::string text = {static_cast<char>('A' + drive - 1), ':', '\\'};
  if (IsMapped(drive)) {
    for (std::size_t i = 0; i < gDrives[drive].Dir.size(); ++i) {
      if (i > 0)
        text += '\\';
      text += gDrives[drive].Dir[i];
    }
  }
  return ShortString(std::string_view(text));
}

std::int32_t SelectDrive(int drive) {
  if (!IsMapped(drive))
    return kInvalidDrive;
  if (drive != gCurrentDrive && chdir(CurrentHostDir(gDrives[drive]).c_str()) != 0)
    return kInvalidDrive;
  gCurrentDrive = drive;
  return kNoError;
}

bool IsDriveCurrentDirectory(const std::string& host) {
  struct stat target {};
  if (lstat(host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
    return false;
  return IsDriveCurrentDirectory(target.st_dev, target.st_ino);
}

bool IsDriveCurrentDirectory(std::uint64_t device, std::uint64_t inode) {
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (gDrives[drive].Mapped &&
        IsCurrentDirectoryOf(gDrives[drive], static_cast<dev_t>(device), static_cast<ino_t>(inode)))
      return true;
  }
  return false;
}

bool IsDriveRoot(const std::string& host) {
  struct stat target {};
  if (stat(host.c_str(), &target) != 0)
    return false;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (!gDrives[drive].Mapped)
      continue;
    struct stat info {};
    if (stat(gDrives[drive].Root.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

const std::string& StartHostDir() {
  return gStartHost;
}

std::string HostCurrentDir() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr)
    return {};
  buffer.resize(buffer.find('\0'));
  return buffer;
}

int DriveOfLetter(char letter) {
  const char upper = UpCaseChar(letter);
  if (upper < 'A' || upper > 'Z')
    return 0;
  return upper - 'A' + 1;
}

bool IsMapped(int drive) {
  return drive >= kFirstDrive && drive <= kLastDrive && gDrives[drive].Mapped;
}

const std::string& DriveRoot(int drive) {
  return gDrives[drive].Root;
}

const HostComponents& DriveDirParts(int drive) {
  return gDrives[drive].Dir;
}

int DriveOfHost(std::string_view host, HostComponents& below) {
  HostComponents parts;
  AppendResolved(host, parts);
  int best = 0;
  std::size_t bestDepth = 0;
  for (int drive = kFirstDrive; drive <= kLastDrive; ++drive) {
    if (!gDrives[drive].Mapped)
      continue;
    HostComponents rootParts;
    AppendResolved(gDrives[drive].Root, rootParts);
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

void SetDriveDirectory(int drive, HostComponents parts, bool makeCurrent) {
  gDrives[drive].Dir = std::move(parts);
  if (makeCurrent)
    gCurrentDrive = drive;
}

#include "host/host_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "host/host_path.h"
#include "host/os2_error.h"
#include "host/tree_cursor.h"
#include "host/unique_fd.h"

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOwnerAccess = S_IRWXU;
constexpr mode_t kCopiedPermissions = S_IRWXU | S_IRWXG | S_IRWXO | S_ISVTX;

class FirstFailure {
 public:
  void Note(int error) {
    if (code_ == 0 && error != 0)
      code_ = Os2CodeFromErrno(error);
  }
  std::int32_t Code() const { return code_; }

 private:
  std::int32_t code_ = 0;
};

// Enters the subdirectory name for clearing. An archive may extract a directory that its owner
// may not list, enter or change; on OS/2 that never protected what lies inside, so the owner gets
// that access back, once, before the directory is worked on.
int EnterForClearing(TreeCursor& cursor, const std::string& name) {
  int error = cursor.Enter(name);
  if (error == EACCES) {
    // fchmodat refuses a link here, so a name swapped for a link since it was looked at cannot
    // change the link's target.
    struct stat info {};
    if (fstatat(cursor.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        fchmodat(cursor.Fd(), name.c_str(), (info.st_mode & 07777) | kOwnerAccess,
                 AT_SYMLINK_NOFOLLOW) != 0)
      return error;
    return cursor.Enter(name);
  }
  if (error == 0 && (cursor.CurrentMode() & kOwnerAccess) != kOwnerAccess)
    static_cast<void>(fchmod(cursor.Fd(), (cursor.CurrentMode() & 07777) | kOwnerAccess));
  return error;
}

struct ClearFrame {
  std::string Name;  // in the directory above; empty at the top
  std::vector<std::string> Pending;
  // Whether Pending held every name the directory had; a subdirectory is listed with one read of
  // the host, and its removal shows whether that was all.
  bool Complete = true;
};

// Clears below the directory open in cursor, starting with the names top of it (sorted).
void ClearOpenTree(TreeCursor& cursor, std::vector<std::string> top, FirstFailure& failure) {
  std::vector<ClearFrame> frames(1);
  frames.back().Pending = std::move(top);
  // Enters the subdirectory name and lists it: with one read, or, once a removal found more in
  // it, to its end.
  const auto enter = [&](const std::string& name, bool whole) {
    const int error = EnterForClearing(cursor, name);
    if (error != 0) {
      // An empty directory that cannot be entered can still go.
      if (unlinkat(cursor.Fd(), name.c_str(), AT_REMOVEDIR) != 0)
        failure.Note(error);
      return;
    }
    ClearFrame frame{name, {}, true};
    failure.Note(whole ? ReadSortedNames(cursor.Fd(), frame.Pending)
                       : ReadSomeSortedNames(cursor.Fd(), frame.Pending, frame.Complete));
    frames.push_back(std::move(frame));
  };
  while (!frames.empty()) {
    if (frames.back().Pending.empty()) {
      if (frames.size() == 1)
        break;
      const std::string name = std::move(frames.back().Name);
      const bool complete = frames.back().Complete;
      frames.pop_back();
      const int error = cursor.Leave();
      if (error != 0) {
        failure.Note(error);
        return;
      }
      if (unlinkat(cursor.Fd(), name.c_str(), AT_REMOVEDIR) == 0)
        continue;
      if (!complete && (errno == ENOTEMPTY || errno == EEXIST))
        enter(name, true);
      else
        failure.Note(errno);
      continue;
    }
    const std::string name = std::move(frames.back().Pending.back());
    frames.back().Pending.pop_back();
    // Unlinked before anything else: a file, a link or a special file goes with that one call,
    // which never follows a link, and Linux refuses it for a directory alone, with EISDIR.
    if (unlinkat(cursor.Fd(), name.c_str(), 0) == 0 || errno == ENOENT)
      continue;
    if (errno != EISDIR) {
      failure.Note(errno);
      continue;
    }
    enter(name, false);
  }
}

// Clears below the directory open in cursor, listing it to its end first.
std::int32_t ClearOpenTree(TreeCursor& cursor) {
  FirstFailure failure;
  std::vector<std::string> names;
  failure.Note(ReadSortedNames(cursor.Fd(), names));
  ClearOpenTree(cursor, std::move(names), failure);
  return failure.Code();
}

// Removes the entry name in the directory open as dir, whatever it is now, as the walk of a
// whole tree does: for a listed entry that is not as the listing shows it.
void ClearNameAt(int dir, const std::string& name, FirstFailure& failure) {
  TreeCursor cursor;
  const int error = cursor.OpenAt(dir);
  if (error != 0) {
    failure.Note(error);
    return;
  }
  ClearOpenTree(cursor, {name}, failure);
}

// The levels of a listed tree held open at once; a listed directory deeper down is walked.
constexpr std::size_t kListedLevels = 8;

// Removes the names that top, the listing of the directory open in cursor, holds, and below them
// those of every listed subdirectory, which then goes too. Every directory is reached by a
// descriptor opened from the one above without following a link, and left by going back to that
// one's descriptor, never through "..": a directory moved meanwhile takes the walk nowhere else.
void ClearListedTree(TreeCursor& cursor, const TreeListing& listing,
                     const std::vector<ListedEntry>& top, FirstFailure& failure) {
  struct Level {
    UniqueFd Fd;       // not valid at the top, which is the cursor's
    std::string Name;  // in the directory above; empty at the top
    std::string Key;   // in listing
    const std::vector<ListedEntry>* Entries = nullptr;
    std::size_t Next = 0;
  };
  std::vector<Level> levels;
  levels.push_back(Level{UniqueFd(), std::string(), std::string(), &top, 0});
  const auto fdOf = [&cursor](const Level& level) {
    return level.Fd.Valid() ? level.Fd.Get() : cursor.Fd();
  };
  while (!levels.empty()) {
    Level& level = levels.back();
    const int fd = fdOf(level);
    if (level.Next == level.Entries->size()) {
      if (levels.size() == 1)
        break;
      const std::string name = std::move(level.Name);
      levels.pop_back();
      const int parent = fdOf(levels.back());
      // Its removal shows whether it held more than was listed.
      if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0)
        continue;
      if (errno == ENOTEMPTY || errno == EEXIST)
        ClearNameAt(parent, name, failure);
      else
        failure.Note(errno);
      continue;
    }
    const ListedEntry& entry = (*level.Entries)[level.Next++];
    if (S_ISDIR(entry.Mode)) {
      std::string key = level.Key + entry.Name + "/";
      const auto listed = listing.find(key);
      if (listed != listing.end() && levels.size() <= kListedLevels) {
        UniqueFd child(openat(fd, entry.Name.c_str(), kDirectoryFlags));
        if (child.Valid()) {
          // The access the walk of a whole tree gives a directory, from the mode listed.
          if ((entry.Mode & kOwnerAccess) != kOwnerAccess)
            static_cast<void>(fchmod(child.Get(), (entry.Mode & 07777) | kOwnerAccess));
          levels.push_back(Level{std::move(child), entry.Name, std::move(key), &listed->second, 0});
          continue;
        }
        // A name gone meanwhile needs nothing: what may have taken its place under another name
        // keeps the directory above from going, or the last read of a kept top finds it.
        if (errno == ENOENT)
          continue;
      }
    } else if (entry.Mode != 0) {
      if (unlinkat(fd, entry.Name.c_str(), 0) == 0 || errno == ENOENT)
        continue;
    }
    // Another kind now (EISDIR, or a link or file where a directory was listed), one that could
    // not be looked at, one whose names the listing does not hold, or one it cannot remove.
    ClearNameAt(fd, entry.Name, failure);
  }
}

// Gives the entry at path the permission bits mode, never through a link at path (5). Opened
// without following a link and changed through the descriptor: the host's own change of a mode
// that must not follow a link asks first what the entry is, one call more.
std::int32_t ChangeModeOf(const std::string& path, mode_t mode, int flags) {
  UniqueFd fd(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Valid())
    return fchmod(fd.Get(), mode) == 0 ? kNoError : Os2CodeFromErrno(errno);
  if (errno == ELOOP)
    return kAccessDenied;
  // One that may not be opened so (no read permission, or no directory) may still be changed.
  if (fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == EOPNOTSUPP ? kAccessDenied : Os2CodeFromErrno(errno);
  return kNoError;
}

std::int32_t SyncOpened(const std::string& path, int flags) {
  UniqueFd fd(open(WithoutTrailingSlashes(path).c_str(), flags));
  if (!fd.Valid())
    return Os2CodeFromErrno(errno);
  // EINVAL: a file system that cannot flush this kind of file (some cannot flush directories),
  // where there is nothing to wait for.
  if (fsync(fd.Get()) != 0 && errno != EINVAL)
    return Os2CodeFromErrno(errno);
  return Os2CodeFromErrno(fd.Close());
}

}  // namespace

std::int32_t ClearHostTree(const std::string& dir) {
  return ClearHostTree(dir, ClearTop::kKept).Code;
}

TreeClearing ClearHostTree(const std::string& dir, ClearTop top, const TreeListing* listing) {
  TreeClearing clearing;
  TreeCursor cursor;
  const int error = cursor.Open(WithoutTrailingSlashes(dir), TreeCursor::Top::kRefuseLink);
  if (error != 0) {
    if (error == ELOOP)
      clearing.Code = kAccessDenied;
    else if (error != ENOENT)
      clearing.Code = Os2CodeFromErrno(error);
    return clearing;
  }
  clearing.Top = HostDirIdentity{cursor.CurrentDevice(), cursor.CurrentInode()};
  FirstFailure failure;
  const auto listed = listing == nullptr ? TreeListing::const_iterator() : listing->find("");
  std::vector<std::string> names;
  if (listing != nullptr && listed != listing->end()) {
    ClearListedTree(cursor, *listing, listed->second, failure);
    if (top == ClearTop::kRemovedNext) {
      clearing.Complete = false;
    } else {
      // What the listing does not know of: whatever the programs that ran since it was made
      // wrote there.
      failure.Note(ReadSortedNames(cursor.Fd(), names));
      if (!names.empty())
        ClearOpenTree(cursor, std::move(names), failure);
    }
  } else {
    failure.Note(top == ClearTop::kKept
                     ? ReadSortedNames(cursor.Fd(), names)
                     : ReadSomeSortedNames(cursor.Fd(), names, clearing.Complete));
    ClearOpenTree(cursor, std::move(names), failure);
  }
  clearing.Code = failure.Code();
  return clearing;
}

std::int32_t ClearHostTreeAt(int dir) {
  TreeCursor cursor;
  const int error = cursor.OpenAt(dir);
  return error != 0 ? Os2CodeFromErrno(error) : ClearOpenTree(cursor);
}

bool HostTreeHoldsEntries(const std::string& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid())
    return errno != ENOENT;
  std::vector<std::string> names;
  return ReadSortedNames(fd.Get(), names) != 0 || !names.empty();
}

std::int32_t SyncHostFile(const std::string& path) {
  return SyncOpened(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

std::int32_t SyncHostDirectory(const std::string& dir) {
  // Through a link at dir too: an archive's directory is often reached through one (a home's
  // Downloads that leads to another disk), and the directory it leads to is the one whose names
  // changed. A flush changes nothing wherever it leads.
  return SyncOpened(dir, kDirectoryFlags & ~O_NOFOLLOW);
}

std::int32_t CopyHostPermissions(std::uint32_t mode, const std::string& to) {
  return ChangeModeOf(to, mode & kCopiedPermissions, O_RDONLY | O_NOCTTY);
}

std::int32_t SetHostModifiedTime(const std::string& path, std::int64_t seconds,
                                 std::int64_t nanoseconds) {
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<std::time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return Os2CodeFromErrno(errno);
  return kNoError;
}

std::int32_t GiveDirectoryAccessOf(std::uint32_t fileMode, const std::string& dir) {
  const mode_t readable = fileMode & 0444;
  // Search permission wherever the file may be read: whoever may read the file may reach what it
  // holds, and no one else. The owner always keeps full access to the directory.
  const mode_t mode = (fileMode & 0666) | (readable >> 2) | 0700;
  return ChangeModeOf(dir, mode, O_RDONLY | O_DIRECTORY);
}

std::int32_t MakePrivateHostDirectories(const std::string& dir) {
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = dir.find('/', end + 1);
    const std::string part = dir.substr(0, end);
    if (part.empty() || part.back() == '/')
      continue;
    if (mkdir(part.c_str(), kOwnerAccess) == 0) {
      // The umask may have taken the owner's bits too.
      if (fchmodat(AT_FDCWD, part.c_str(), kOwnerAccess, AT_SYMLINK_NOFOLLOW) != 0)
        return Os2CodeFromErrno(errno);
      continue;
    }
    // An existing entry is checked once the path is done, or by the mkdir below it.
    if (errno == EEXIST)
      continue;
    return errno == ENOENT ? kPathNotFound : Os2CodeFromErrno(errno);
  }
  struct stat info {};
  if (stat(dir.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? kNoError : kAccessDenied;
  const int error = errno;
  // A dangling link has the name.
  if (lstat(dir.c_str(), &info) == 0)
    return kAccessDenied;
  return Os2CodeFromErrnoAt(error, dir);
}

#include "host/tree_traits.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/tree_cursor.h"

namespace {

// 1980-01-01 00:00:00 UTC, the earliest time that a DOS date and time can hold.
constexpr time_t kDosEpoch = 315532800;

// Whether the link target, read from the directory open as dir, names a link itself. Only a
// target within the tree's own names is looked at: one that leaves the directory ("..") is read
// through the host's own resolution from dir, which is what an archiver unpacking it would meet.
bool TargetIsLink(int dir, const std::string& target) {
  struct stat info {};
  return fstatat(dir, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// False when the walk lost its place (the tree was moved meanwhile) and must stop.
bool Walk(TreeCursor& cursor, TreeTraits& traits, bool top) {
  std::vector<std::string> names;
  ReadSortedNames(cursor.Fd(), names);
  for (const std::string& name : names) {
    struct stat info {};
    if (fstatat(cursor.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    ++traits.Entries;
    if (top)
      traits.OnlyOneFile = names.size() == 1 && S_ISREG(info.st_mode);
    if (info.st_mtime < kDosEpoch)
      traits.Before1980 = true;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
      traits.FifoOrDevice = true;
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (ReadLinkAt(cursor.Fd(), name, target) && !target.empty()) {
        if (target[0] == '/')
          traits.AbsoluteLink = true;
        else if (TargetIsLink(cursor.Fd(), target))
          traits.ChainedLink = true;
      }
    } else if (S_ISDIR(info.st_mode) && cursor.Enter(name) == 0) {
      if (!Walk(cursor, traits, false) || cursor.Leave() != 0)
        return false;
    }
  }
  return true;
}

}  // namespace

TreeTraits ReadTreeTraits(const std::string& top) {
  TreeTraits traits;
  TreeCursor cursor;
  if (cursor.Open(top, TreeCursor::Top::kFollowLink) != 0)
    return traits;
  Walk(cursor, traits, true);
  return traits;
}

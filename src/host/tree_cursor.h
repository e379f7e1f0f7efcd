// A walk up and down one host tree that holds at most kHeldLevels + 1 descriptors, whatever the
// depth: going down opens the child relative to the current directory and keeps the directory it
// left open while the walk is no deeper than kHeldLevels, so that going up returns to that very
// directory; deeper down, going up opens ".." and checks that it is the directory the walk came
// from. No path longer than one name is ever handed to the host, and no link below the top is
// followed. Only platform sources include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/unique_fd.h"

class TreeCursor {
 public:
  enum class Top { kRefuseLink, kFollowLink };

  // Opens the directory top. Returns errno; ELOOP for a link at top when links are refused.
  int Open(const std::string& top, Top link);
  // Opens the directory open as dir as the top, with a descriptor of its own. Returns errno.
  int OpenAt(int dir);
  // The descriptor of the current directory, for calls relative to it.
  int Fd() const { return fd_.Get(); }
  // The current directory's mode bits as the walk found them on entering it.
  std::uint32_t CurrentMode() const { return current_.Mode; }
  // The current directory's device and inode as the walk found them on entering it.
  std::uint64_t CurrentDevice() const { return current_.Device; }
  std::uint64_t CurrentInode() const { return current_.Inode; }
  // Enters the subdirectory name, never through a link. Returns errno.
  int Enter(const std::string& name);
  // Goes back to the directory above. Returns errno; ESTALE when ".." is another directory than
  // the one the walk came from (the tree was moved while it was walked).
  int Leave();

 private:
  struct Place {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint32_t Mode = 0;
  };
  // A directory the walk came down from, still open while it is one of the first kHeldLevels.
  struct Above {
    Place At;
    UniqueFd Fd;
  };
  static constexpr std::size_t kHeldLevels = 8;
  // The place of the directory open as fd; false with errno set when it cannot be read.
  static bool PlaceOf(int fd, Place& place);

  UniqueFd fd_;
  Place current_;
  std::vector<Above> above_;
};

// The names in the directory open as fd, "." and ".." left out, sorted by bytes. Returns errno;
// names keeps what was read before a failure.
int ReadSortedNames(int fd, std::vector<std::string>& names);
// As ReadSortedNames, with the names of one read of the host only: complete tells whether they are
// all the directory holds. For a walk that removes the directory afterwards, whose removal then
// shows whether anything is left.
int ReadSomeSortedNames(int fd, std::vector<std::string>& names, bool& complete);
// target := the target of the symbolic link name in the directory open as dir, whatever its
// length; false when it cannot be read.
bool ReadLinkAt(int dir, const std::string& name, std::string& target);

// Whole host trees as the host holds them, for the temporary and check directories of
// rearchiving: every name is seen (also those OS/2 cannot hold), paths of any length are walked,
// and symbolic links are never followed below the top. All paths are absolute host paths; codes
// are OS/2 return codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/tree_listing.h"

// Removes every entry below dir, not dir itself. A link is removed as itself; its target is never
// entered. A subdirectory that lacks its owner's read, write or search permission is given them
// once. A failure does not stop the rest. Returns 0 when every entry found was removed or dir
// does not exist, 5 when dir itself is a symbolic link (nothing is deleted), else the code of the
// first failure (31 when a directory was moved away while the walk was in it, which ends the
// walk). Entries that others make meanwhile may stay: HostTreeHoldsEntries tells.
std::int32_t ClearHostTree(const std::string& dir);
// A directory's device and inode, as a clearing found it open.
struct HostDirIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
};
// What a clearing of a work directory did: Code as ClearHostTree returns it; Complete false when
// names may be left in the top that its removal then finds; Top, the top's device and inode as
// it was opened (none when it was not), for the guard of its removal.
struct TreeClearing {
  std::int32_t Code = 0;
  bool Complete = true;
  std::optional<HostDirIdentity> Top;
};
// As ClearHostTree, for a dir that stays (kKept) or is removed next (kRemovedNext: dir is listed
// with one read of the host, and Complete tells whether that was all of it).
// With listing, dir's tree as a walk listed it (key "" present), the names listed are removed
// without their directories being read again, files and links by unlinkat and the directories
// deepest first; a directory is walked as ClearHostTree walks it only where the listing falls
// short: a listed entry of another kind now, one in no listed directory or more than eight levels
// down, a subdirectory whose removal shows more in it. A kept top is read once at the end and
// walked when it still holds something; a top removed next is left to its removal (Complete is
// false). Without a usable listing, the tree is walked.
enum class ClearTop { kKept, kRemovedNext };
TreeClearing ClearHostTree(const std::string& dir, ClearTop top,
                           const TreeListing* listing = nullptr);
// As ClearHostTree, for the directory open as the descriptor dir.
std::int32_t ClearHostTreeAt(int dir);
// True when dir holds any entry, or exists but cannot be listed; false when it is missing or
// empty. A link at dir itself is followed.
bool HostTreeHoldsEntries(const std::string& dir);

// Flushes the file at path (never through a link at path) to the disk. Returns 0 or the code.
std::int32_t SyncHostFile(const std::string& path);
// Flushes the directory dir, its list of names, to the disk, also through a link at dir. Returns 0
// or the code.
std::int32_t SyncHostDirectory(const std::string& dir);
// Gives to the permission bits of mode (a file's mode as a stat gives it), setuid and setgid left
// out; a link at to is not followed and gives 5. Returns 0 or the code.
std::int32_t CopyHostPermissions(std::uint32_t mode, const std::string& to);
// Gives the file at path (never through a link at path) the modification time seconds and
// nanoseconds since the epoch, exactly as far as the file system keeps it; the access time stays.
// Returns 0 or the code.
std::int32_t SetHostModifiedTime(const std::string& path, std::int64_t seconds,
                                 std::int64_t nanoseconds);
// Gives the directory dir the permission bits of a file of mode fileMode, with search permission
// wherever the file may be read and full access for the owner (0640 gives 0750, 0600 gives
// 0700), so that what dir holds is exactly as reachable as the file; a link at dir is not
// followed and gives 5. Returns 0 or the code.
std::int32_t GiveDirectoryAccessOf(std::uint32_t fileMode, const std::string& dir);
// Creates dir and any missing directories above it, each with mode 0700, as "mkdir -p" does.
// Returns 0 when dir is a directory afterwards (also when it was one before); 5 when dir is
// another kind of entry or may not be created, 3 when something on the way is not a directory,
// else the code.
[[nodiscard]] std::int32_t MakePrivateHostDirectories(const std::string& dir);

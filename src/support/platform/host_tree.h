// Whole host trees as the host holds them, for the temporary and check directories of
// rearchiving: every name is seen (also those OS/2 cannot hold), paths of any length are walked,
// and symbolic links are never followed below the top. All paths are absolute host paths; codes
// are OS/2 return codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Removes every entry below dir, not dir itself. A link is removed as itself; its target is never
// entered. A subdirectory that lacks its owner's read, write or search permission is given them
// once. A failure does not stop the rest. Returns 0 when every entry found was removed or dir
// does not exist, 5 when dir itself is a symbolic link (nothing is deleted), else the code of the
// first failure (31 when a directory was moved away while the walk was in it, which ends the
// walk). Entries that others make meanwhile may stay: HostTreeHoldsEntries tells.
std::int32_t ClearHostTree(const std::string& dir);
// True when dir holds any entry, or exists but cannot be listed; false when it is missing or
// empty. A link at dir itself is followed.
bool HostTreeHoldsEntries(const std::string& dir);

// The differences between the tree expected and the tree actual, the first limit of them in byte
// order of their relative paths; total is set to how many there are in all. Compared: the names,
// the kind of each entry (file, directory, link, special file), the bytes of files, the targets
// of links, the modification times of files, which may differ by up to 2 seconds, and all twelve
// permission bits of every entry below the tops but links. Directory times, owners and the tops'
// own permissions are not compared. One text per entry, its first difference in that order, the
// relative path with a trailing "/" for a directory: "missing: P", "added: P", "a KIND became a
// KIND: P", "contents differ: P", "time differs: P", "link target differs: P", "permissions
// differ (0664 became 0644): P", "cannot read: P", and "a link points into the work directory: P"
// for a link whose absolute target lies in its own top (an extract run rewrote it). An entry on
// one side only is one difference, whatever it holds. In a path, bytes 0 to 31 and 127 appear as
// \xNN and a backslash as \\. A top that cannot be read gives "cannot read: TOP" alone. Links at
// the two tops are followed. expectedMask is the umask the expected tree was unpacked under, when
// the actual one was unpacked under none: an actual 0666 file or 0777 directory, the default of an
// extractor for an entry whose archive keeps no mode, matches that default under expectedMask.
std::vector<std::string> CompareHostTrees(const std::string& expected, const std::string& actual,
                                          unsigned expectedMask, std::size_t limit,
                                          std::size_t& total);

// Flushes the file at path (never through a link at path) to the disk. Returns 0 or the code.
std::int32_t SyncHostFile(const std::string& path);
// Flushes the directory dir, its list of names, to the disk. Returns 0 or the code.
std::int32_t SyncHostDirectory(const std::string& dir);
// Gives to the permission bits of from (links at from followed), setuid and setgid left out; a
// link at to is not followed and gives 5. Returns 0 or the code.
std::int32_t CopyHostPermissions(const std::string& from, const std::string& to);
// Gives the file at path (never through a link at path) the modification time seconds and
// nanoseconds since the epoch, exactly as far as the file system keeps it; the access time stays.
// Returns 0 or the code.
std::int32_t SetHostModifiedTime(const std::string& path, std::int64_t seconds,
                                 std::int64_t nanoseconds);
// Gives the directory dir the permission bits of the file from, with search permission wherever
// from may be read and full access for the owner (0640 gives 0750, 0600 gives 0700), so that
// what dir holds is exactly as reachable as the file; a link at dir is not followed and gives 5.
// Returns 0 or the code.
std::int32_t GiveDirectoryAccessOf(const std::string& from, const std::string& dir);
// Creates dir and any missing directories above it, each with mode 0700, as "mkdir -p" does.
// Returns 0 when dir is a directory afterwards (also when it was one before); 5 when dir is
// another kind of entry or may not be created, 3 when something on the way is not a directory,
// else the code.
[[nodiscard]] std::int32_t MakePrivateHostDirectories(const std::string& dir);

// Two whole host trees compared entry by entry, as the check of a new archive needs: what its
// extract run gave against what the old archive's gave. Paths are absolute host paths.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/tree_listing.h"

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
// With expectedListing (CompareInventoryWithTree's of expected), the entries of each directory of
// expected that it holds are taken from it, as that walk found them, instead of being read again;
// those of a directory that it does not hold are read and added to it. With actualListing, the
// entries of each directory of actual that the comparison read are recorded there.
std::vector<std::string> CompareHostTrees(const std::string& expected, const std::string& actual,
                                          unsigned expectedMask, std::size_t limit,
                                          std::size_t& total,
                                          TreeListing* expectedListing = nullptr,
                                          TreeListing* actualListing = nullptr);

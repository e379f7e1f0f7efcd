// One walk's listing of a host tree, kept for a second walk of the same tree: the comparison of an
// archive's inventory with the tree its extract run gave lists it, the comparison of that tree
// with the check tree takes its side from the listing instead of reading every directory and
// every entry of it again and lists the check tree, and the clearing of both trees at the end
// removes the names the listings hold (ClearHostTree).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An entry as lstat found it, with what the tree comparison looks at; Mode 0 for one that lstat
// could not look at.
struct ListedEntry {
  std::string Name;
  std::uint32_t Mode = 0;  // st_mode: kind and permission bits
  std::int64_t Size = 0;
  std::int64_t ModifiedSeconds = 0;
  std::int64_t ModifiedNanoseconds = 0;
};

// The entries of each directory walked, in byte order of their names, by the directory's path
// relative to the top: "" for the top, else its path with a trailing "/". A name that went while
// it was walked is left out.
using TreeListing = std::map<std::string, std::vector<ListedEntry>>;

struct stat;
// The entry name as info, what lstat gave for it, shows it.
ListedEntry ListEntry(const std::string& name, const struct stat& info);

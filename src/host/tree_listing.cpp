/*
 * Condenses one stat result into a listing entry.
 */
#include "host/tree_listing.h"

#include <sys/stat.h>

ListedEntry ListEntry(const std::string& name, const struct stat& info) {
  // Filled by position, so the order must match ListedEntry's fields.
  return ListedEntry{name, info.st_mode, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

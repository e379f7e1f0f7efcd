// The permission the layer gives a directory's owner, because on OS/2 a directory's own
// attributes never protect its entries. Only platform sources include this.
#pragma once

#include <cstdint>
#include <string>

enum class OwnerAccess : std::uint8_t { kSearch, kListAndSearch, kWriteAndSearch };
// Gives the owner of the directory at host (never a symbolic link) the access bits it lacks;
// true when it changed the mode, so that the caller tries once more.
bool GrantOwnerAccess(const std::string& host, OwnerAccess access);
// Removes the entry at host with remove (unlink or rmdir); when that is refused and the directory
// that holds it lacked its owner's write or search permission, gives them and tries once more.
// 0 or the errno.
int RemoveGrantingParentAccess(const std::string& host, int (*remove)(const char*));

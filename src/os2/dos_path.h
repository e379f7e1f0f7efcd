// Path texts: expanding a name against the current drive and directory, and splitting a path into
// its directory, name and extension. Nothing here touches the disk.
#pragma once

#include <string_view>

#include "support/short_string.h"

// The absolute, upper-case form of path: drive, colon and backslash first; "." and ".."
// components resolved (".." at a drive root disappears); wildcards and doubled backslashes kept.
ShortString ExpandPath(const ShortString& path);

// dir: up to and including the last "\" or ":"; ext: from the last dot after that on, the dot
// included, or empty; name: what lies between. Nothing is changed or checked.
void SplitPath(const ShortString& whole, ShortString& dir, ShortString& name, ShortString& ext);

// True when path holds "*" or "?": a mask that a search may match several names with.
bool HoldsWildcard(std::string_view path);

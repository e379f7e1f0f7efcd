// OS/2's rules for names: which host names OS/2 can hold, equality ignoring a-z case, and the order
// in which a directory lists its names.
#pragma once

#include <string>
#include <string_view>

// True when OS/2 can hold name: 1 to 255 bytes, none of \ / : * ? " < > | and no byte from 1 to
// 31. Host names that fail this are never found by a lookup or a directory search.
bool IsOs2Name(std::string_view name);
// True when a and b are equal ignoring the case of a to z.
bool SameIgnoringCase(std::string_view a, std::string_view b);
// name with a to z upper-cased.
std::string UpCasedName(std::string_view name);
// True when a sorts before b in a directory listing: a to z case ignored, and names that differ
// only in case in their byte order.
bool Os2NameBefore(std::string_view a, std::string_view b);

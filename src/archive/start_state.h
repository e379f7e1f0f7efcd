// What the driver records for the operations before it calls one.
#pragma once

#include <vector>

#include "support/short_string.h"

// The current drive and directory at start, to which the operations change back.
extern ShortString StartDir;
// The archive as the user typed it, for the lines that explain a failure; empty when the
// operation was given no such word.
extern ShortString ArchiveWord;
// The masks of a conversion as the user typed them, in the order of the masks it is given.
extern std::vector<ShortString> MaskWords;

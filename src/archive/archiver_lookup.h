// Finding an archive's definition by its type, and filling command templates.
#pragma once

#include "support/short_string.h"

// The text after the first dot of name (a dot in a directory counts); the whole name without one.
ShortString ArchiveType(const ShortString& name);
// Sets ArcIndex to 0, then to the first entry whose upper-cased Type equals the upper-cased,
// trimmed type of name; true on a match.
bool FindArchiver(const ShortString& name);
// CmdLine := template with "$D", "$N" and "$E" (any case) replaced by dir, name and ext, in that
// order, each step over the whole text. Returns the length of the whole filled text: when it is
// over 255, CmdLine holds only its first 255 characters.
int FillTemplate(const ShortString& templateText, const ShortString& dir, const ShortString& name,
                 const ShortString& ext);
// Fills "$A" of Msg03 in place with the type of name, writes Msg03 and a line end, and ends the
// program with status 1.
[[noreturn]] void ReportUndefinedArchiver(const ShortString& name);

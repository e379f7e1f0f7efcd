// Finding an archive's definition by its type, and filling command templates.
#pragma once

#include <string>

#include "control/control_tables.h"
#include "os2/run_end.h"
#include "support/short_string.h"

// The longest text after a dot of name that the control file defines as a type (a dot in a
// directory counts, as it always did: "DATA.TAR.GZ" is "TAR.GZ" where TAR.GZ is defined, and
// "lodash-4.17.21.zip" is "zip"). When none is defined: the text after the first dot, or the whole
// name without one, which is what the report of an undefined type shows.
ShortString ArchiveType(const ShortString& name);
// name without its type and the dot before it: what a conversion's new name is made of
// ("pkg.tar.gz" is "pkg" where TAR.GZ is defined). A name without a dot is its own type and
// stays whole, so that the file ARJ becomes ARJ.ZIP; so does a name none of whose suffixes is
// defined (one taken by its content: download.bin becomes download.bin.ZIP).
ShortString ArchiveStem(const ShortString& name);
// The first type that the control file defines of those the bytes of the file at path are in
// (ArchiveContentTypes); empty when it defines none of them or nothing is recognised.
ShortString ContentType(const ShortString& path);
// The type to take the file at path as instead of nameType, its name's defined type: the first
// defined type of those its bytes are in, when nameType is none of them (a ".taz" that is a
// gzip'd tar is TAR.GZ). Empty when the name's type holds: the bytes are in it, are a tar
// compressed with what it names (a gzip'd tar named ".gz" is a gzip file), or are in no defined
// type.
ShortString ContentTypeOverName(const ShortString& path, const ShortString& nameType);
// The line that says so for the file name: "duv2: NAME: taken as TAR.GZ by its content (its name
// says TAZ)".
std::string TakenByContentLine(const ShortString& name, const ShortString& contentType,
                               const ShortString& nameType);
// The templates of an entry, with their keys in the control file.
enum class TemplateKind { kAdd, kExtract, kTest, kList };
// Empty when entry's template of kind holds a command; else why it cannot be run, without the
// program's name: "ZIP has no extract command (ARC_X) in C:\DUV2\DUV2.CTL". A blank or empty
// template would run the command processor with nothing to do, which ends in success.
std::string MissingTemplate(const ArchiverEntry& entry, TemplateKind kind);
// True when entry's template of kind uses "$N" on its own, not after "$D" (any letter case): the
// archiver then writes a file that the archive's name names ("LZ4.EXE -d $D$N$E $N").
bool NamesAFileAfterTheArchive(const ArchiverEntry& entry, TemplateKind kind);
// True when the bytes of the file at path are in type (any letter case), one of possibly several
// names of one format (a ZIP is also a JAR).
bool ContentIsOfType(const ShortString& path, const ShortString& type);
// The first entry whose upper-cased Type equals the upper-cased, trimmed type of name; null when
// none does.
const ArchiverEntry* FindArchiver(const ShortString& name);
// The entry whose upper-cased Type equals the upper-cased, trimmed type (no dot before it); null
// when none does.
const ArchiverEntry* FindArchiverByType(const ShortString& type);
// True when an entry's upper-cased Type equals the upper-cased, trimmed type itself, with no
// shorter type after a dot standing in for it (TAR.GZ is not GZ).
bool DefinesType(const ShortString& type);
// The template with every "$D", "$N" and "$E" (any case) replaced by dir, name and ext, in one
// pass from left to right: an inserted value is never searched again, so a directory or a name
// that holds "$N" reaches the command as it is. The whole text, also when it is longer than 255
// characters, so that the caller can tell a command that fits from one that does not.
std::string FillTemplate(const ShortString& templateText, const ShortString& dir,
                         const ShortString& name, const ShortString& ext);
// Fills "$A" of Msg03 in place with the type of name, writes Msg03 and a line end; the program
// ends with status 1.
RunEnd ReportUndefinedArchiver(const ShortString& name);

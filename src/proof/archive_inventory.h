// What an archive holds, read from its headers with libarchive, and whether a tree that an
// extract run unpacked from it holds all of that. An extract run that keeps the first of two
// copies of a name, or a tester that passes an archive it cannot parse, leaves a tree that looks
// sound on its own; this is the second opinion that decides whether the old archive may go.
// Paths are host paths.
//
// Names are taken as the archive stores them: formats that store Unicode (7z, RAR 5, ZIP with its
// UTF-8 flag or Unicode path field, pax tar) give UTF-8 whatever the user's locale, the others
// give their stored bytes unchanged (ZIP without the flag: the code page of the DOS or Windows
// machine that made it). 7z writes those same bytes, and so does unzip for a ZIP made on Unix
// (measured: CP437 names, under C and C.UTF-8); for one made on DOS or Windows, unzip writes them
// translated from CP437 to ISO 8859-1; unar guesses a code page and writes UTF-8, and a guess may
// even swallow a slash or an ASCII byte after a lead byte. So a member whose name holds a byte
// above 127 and that the tree does not hold under the same bytes is matched in its directory, in
// byte order, first with a leftover tree entry whose name is the same once every run of such bytes
// counts as one byte, then with a leftover entry of the same kind and size; a directory so matched
// is compared entry by entry below. ASCII names must match exactly, and a member that finds no
// match is missing. Measured: Python's own CP437 test ZIP (made on DOS) and a CP437 ZIP made on
// Unix without the flag match exactly when 7z x unpacked them, the latter also when unzip -n did,
// and the former's ISO 8859-1 names from unzip -n match by the first rule; unar renamed all four
// non-ASCII names of the latter (one of them "Ma%e1.txt", one with an ASCII byte swallowed), and
// the second rule matched each. Over 252 archives that nobody here wrote (the test archives, wheels
// and eggs of seven Python versions, Debian packages' data and control tars, npm packages),
// unpacked with the control file's commands, 242 matched, none was flagged, and the extract run
// itself failed on 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/tree_listing.h"

enum class MemberKind { kFile, kDirectory, kSymbolicLink, kHardLink, kOther };

struct ArchiveMember {
  // Relative, as the extractors write it: leading "/" and "./", trailing "/", empty and "."
  // components dropped; ".." is kept, so that a member that would land elsewhere never matches.
  std::string Path;
  MemberKind Kind = MemberKind::kFile;
  // -1 when the header does not say (a streamed ZIP member); not compared for links.
  std::int64_t Size = -1;
  // A symbolic link's target as stored, or the normalised path of a hard link's target.
  std::string LinkTarget;
  // A kOther member that is a FIFO or a character or block device (not a socket).
  bool FifoOrDevice = false;
  bool ExtendedAttributes = false;
  // An access control list beyond what the permission bits say.
  bool AccessControlList = false;
};

enum class InventoryStatus {
  kComplete,
  // Damage, a missing volume, an encrypted member or header, a method the reader lacks: Problem
  // says where and what.
  kReaderStopped,
  // libarchive knows no format this file is in (for a type ArchiveTypeHasInventory accepts, the
  // archive is damaged at its start).
  kNotRecognised,
};

struct ArchiveInventory {
  InventoryStatus Status = InventoryStatus::kComplete;
  // Empty when complete; else "the archive reader stops at P: MESSAGE" (in the data of member P),
  // "... stops after P: ..." (in the header after member P), "... stops: ..." (before the first
  // member), or "the archive reader does not recognise the archive". MESSAGE is libarchive's own.
  std::string Problem;
  // In the order of the archive, each header once (also a name held twice).
  std::vector<ArchiveMember> Members;
};

// Reads every header of the archive file at host path archive, its data skipped, never entering
// an archive that a member holds.
ArchiveInventory ReadArchiveInventory(const std::string& archive);

// The inventory of an archive read on a thread of its own while the caller goes on, say with a
// test run, which only reads the archive too. No signal is delivered to that thread. Left before
// Take, it has the read stop at the next header and waits for it. An empty path reads nothing.
class BackgroundInventory {
 public:
  explicit BackgroundInventory(const std::string& archive);
  BackgroundInventory(const BackgroundInventory&) = delete;
  BackgroundInventory& operator=(const BackgroundInventory&) = delete;
  ~BackgroundInventory();

  // Waits for the read to end and gives its inventory; once only.
  ArchiveInventory Take();

 private:
  struct Reading;
  std::unique_ptr<Reading> reading_;
};

// True when an archive of this type (as a control file names it: ZIP, TAR.GZ, 7Z; any letter
// case) is one that ReadArchiveInventory reads: ZIP, JAR, 7Z, RAR, LZH, LHA, CAB, ISO, CPIO, DEB,
// RPM and TAR, plain or compressed (TAR.GZ, TGZ, TAR.BZ2, TBZ2, TBZ, TAR.XZ, TXZ, TAR.ZST, TZST,
// TAR.LZ4, TAR.LZMA, TLZ, TAR.LZ, TAR.Z, TAZ). False for the rest: ARJ, ZOO and ARC, which
// libarchive cannot read; XAR, whose reader would bring an XML library and its Unicode tables
// into the static program; and a lone compressed file (GZ, BZ2, XZ, ...), which has no list of
// members to check.
bool ArchiveTypeHasInventory(const std::string& type);

// The archive types (as the Linux control file names them, the usual name first: "TAR.GZ", then
// "TGZ") that the bytes of the regular file at host path archive are in, by libarchive's own
// detection of formats and compressions and by the magic numbers of ARJ, ZOO, DEB, RPM, XAR and
// WIM, which its reader here leaves out; a lone compressed file gives its compression's type (GZ,
// BZ2, XZ, ZST, LZ4). Empty when nothing is recognised, or the file is no regular file.
std::vector<std::string> ArchiveContentTypes(const std::string& archive);
// The same for an archive whose name says namedType (upper case, as ArchiveContentTypes names
// types), but a file that begins with a signature of that type's format (a ZIP's local file
// header or an empty ZIP's end record for ZIP and JAR, 7z's for 7Z, RAR 4's or 5's for RAR) is
// taken to be in it without libarchive reading further: the format's types.
std::vector<std::string> ArchiveContentTypesFor(const std::string& archive,
                                                const std::string& namedType);

// The differences between a complete inventory and the tree at host path tree that an extract
// run unpacked from it, the first limit of them in byte order of their paths; total is set to how
// many there are in all. Each text ends in the path, escaped as CompareHostTrees escapes it, with
// a trailing "/" for a directory: "holds P twice" (a name held twice that is not a directory each
// time; an extract run keeps one of them), "missing: P" (a member, or a directory that members
// lie in, absent from the tree), "added: P" (a tree entry that is neither a member nor a
// directory members lie in), "a KIND became a KIND: P" (file, directory, link, hard link, special
// file; a hard link must be a file), "size differs: P", "link target differs: P",
// "holds extended attributes: P", "holds an access control list: P" (which a new archive packed
// from the tree would silently lack), "cannot read: P". An entry on one side only is one
// difference, whatever it holds. A link at tree itself is followed, no link below it. With
// listing, each directory walked is listed there; with no differences, that is every directory of
// the tree, for CompareHostTrees to take instead of walking the tree again.
std::vector<std::string> CompareInventoryWithTree(const ArchiveInventory& inventory,
                                                  const std::string& tree, std::size_t limit,
                                                  std::size_t& total,
                                                  TreeListing* listing = nullptr);

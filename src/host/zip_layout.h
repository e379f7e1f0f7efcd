// What a ZIP file holds besides its members: the archive comment, bytes before its first entry (a
// self-extracting program), bytes between its entries and its central directory (a signing
// block), bytes after its end; and whether its first entry is a stored "mimetype", as EPUB and
// OpenDocument files must begin. Comparing the members of two trees sees none of it.
#pragma once

#include <cstdint>
#include <string>

struct ZipLayout {
  // False when the file has no end of central directory: it is no ZIP, or too damaged to say.
  bool IsZip = false;
  std::string Comment;
  std::uint64_t BytesBefore = 0;
  std::uint64_t BytesBetween = 0;
  std::uint64_t BytesAfter = 0;
  bool StoredMimetypeFirst = false;
};

// Reads the layout of the regular file open as fd, size bytes long (read where it is, never moving
// its offset).
ZipLayout ReadZipLayout(int fd, std::uint64_t size);
// The layout of the file at the host path path, never through a link at path.
ZipLayout ReadZipLayoutOf(const std::string& path);
// Gives the ZIP at the host path path, which has no comment, the comment comment, as zip -z does:
// the comment after the end of central directory and its length in it. Never follows a link at
// path. Returns 0 or the OS/2 code (87 when it is no ZIP or has a comment already).
[[nodiscard]] std::int32_t GiveZipComment(const std::string& path, const std::string& comment);

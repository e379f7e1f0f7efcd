#include "host/zip_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "host/os2_error.h"
#include "host/unique_fd.h"

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocator64Size = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kDescriptorFlag = 0x0008;
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;

std::uint64_t Little(const unsigned char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = count; i > 0; --i)
    value = (value << 8) | bytes[i - 1];
  return value;
}

bool ReadAt(int fd, std::uint64_t offset, std::size_t count, std::vector<unsigned char>& out) {
  out.assign(count, 0);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The end of central directory record: where it lies, and the length its comment field gives.
struct EndRecord {
  std::uint64_t Offset = 0;
  std::uint64_t CommentLength = 0;
};

// The last end record in the file's last 64 KiB and 22 bytes, preferring one whose comment reaches
// the end of the file exactly.
bool FindEnd(int fd, std::uint64_t size, EndRecord& end) {
  if (size < kEndSize)
    return false;
  const std::uint64_t tail = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  std::vector<unsigned char> bytes;
  if (!ReadAt(fd, size - tail, static_cast<std::size_t>(tail), bytes))
    return false;
  bool found = false;
  for (std::size_t at = bytes.size() - kEndSize + 1; at > 0; --at) {
    const std::size_t i = at - 1;
    if (Little(&bytes[i], 4) != kEndSignature)
      continue;
    const std::uint64_t comment = Little(&bytes[i + 20], 2);
    const EndRecord record{size - tail + i, comment};
    if (i + kEndSize + comment == bytes.size()) {
      end = record;
      return true;
    }
    if (!found && i + kEndSize + comment <= bytes.size()) {
      end = record;
      found = true;
    }
  }
  return found;
}

struct Entry {
  std::uint64_t LocalOffset = 0;
  std::uint64_t CompressedSize = 0;
  bool Zip64 = false;
  std::string Name;
  std::uint64_t Method = 0;
};

// Reads the central directory entries; false when they cannot be read as such.
bool ReadEntries(int fd, std::uint64_t offset, std::uint64_t size, std::vector<Entry>& entries) {
  std::vector<unsigned char> bytes;
  if (size > (std::uint64_t{1} << 30) || !ReadAt(fd, offset, static_cast<std::size_t>(size), bytes))
    return false;
  std::size_t at = 0;
  while (at + kCentralSize <= bytes.size()) {
    const unsigned char* header = &bytes[at];
    if (Little(header, 4) != kCentralSignature)
      break;
    Entry entry;
    entry.Method = Little(header + 10, 2);
    entry.CompressedSize = Little(header + 20, 4);
    const std::uint64_t uncompressed = Little(header + 24, 4);
    const std::size_t nameLength = Little(header + 28, 2);
    const std::size_t extraLength = Little(header + 30, 2);
    const std::size_t commentLength = Little(header + 32, 2);
    entry.LocalOffset = Little(header + 42, 4);
    const std::size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > bytes.size())
      return false;
    entry.Name.assign(reinterpret_cast<const char*>(header + kCentralSize), nameLength);
    // The zip64 extra field holds 8-byte values for the fields at 0xFFFFFFFF, in this order.
    const unsigned char* extra = header + kCentralSize + nameLength;
    for (std::size_t e = 0; e + 4 <= extraLength;) {
      const std::uint64_t id = Little(extra + e, 2);
      const std::size_t length = Little(extra + e + 2, 2);
      if (id == kZip64ExtraId) {
        entry.Zip64 = true;
        std::size_t value = e + 4;
        if (uncompressed == kMax32)
          value += 8;
        if (entry.CompressedSize == kMax32 && value + 8 <= e + 4 + length &&
            value + 8 <= extraLength) {
          entry.CompressedSize = Little(extra + value, 8);
          value += 8;
        }
        if (entry.LocalOffset == kMax32 && value + 8 <= e + 4 + length && value + 8 <= extraLength)
          entry.LocalOffset = Little(extra + value, 8);
      }
      e += 4 + length;
    }
    entries.push_back(std::move(entry));
    at = next;
  }
  return true;
}

bool SignatureAt(int fd, std::uint64_t at) {
  std::vector<unsigned char> bytes;
  if (!ReadAt(fd, at, 4, bytes))
    return false;
  const std::uint64_t signature = Little(bytes.data(), 4);
  return signature == kLocalSignature || signature == kCentralSignature;
}

// Where the entry's data, and its data descriptor if any, end; 0 when its local header cannot be
// read. A descriptor holds sizes of 4 bytes, or of 8 in a zip64 entry, which only its local header
// may say: the longer one is taken where the shorter one is followed by no header and it is.
std::uint64_t EntryEnd(int fd, const Entry& entry, std::uint64_t shift, std::uint64_t directoryAt) {
  std::vector<unsigned char> header;
  const std::uint64_t at = entry.LocalOffset + shift;
  if (!ReadAt(fd, at, kLocalSize, header) || Little(header.data(), 4) != kLocalSignature)
    return 0;
  const std::uint64_t flags = Little(&header[6], 2);
  std::uint64_t end =
      at + kLocalSize + Little(&header[26], 2) + Little(&header[28], 2) + entry.CompressedSize;
  if ((flags & kDescriptorFlag) != 0) {
    std::vector<unsigned char> signature;
    const bool signed_ =
        ReadAt(fd, end, 4, signature) && Little(signature.data(), 4) == kDescriptorSignature;
    end += (signed_ ? 4 : 0) + 4 + (entry.Zip64 ? 16 : 8);
    if (!entry.Zip64 && end != directoryAt && !SignatureAt(fd, end) &&
        (end + 8 == directoryAt || SignatureAt(fd, end + 8)))
      end += 8;
  }
  return end;
}

}  // namespace

ZipLayout ReadZipLayout(int fd, std::uint64_t size) {
  ZipLayout layout;
  EndRecord end;
  std::vector<unsigned char> record;
  if (!FindEnd(fd, size, end) || !ReadAt(fd, end.Offset, kEndSize, record))
    return layout;
  std::uint64_t entriesCount = Little(&record[10], 2);
  std::uint64_t directorySize = Little(&record[12], 4);
  std::uint64_t directoryOffset = Little(&record[16], 4);
  // Where the central directory really lies: right before the end record, or before the zip64
  // end record that a locator right before the end record points at.
  std::uint64_t directoryEnd = end.Offset;
  std::vector<unsigned char> locator;
  if (end.Offset >= kLocator64Size &&
      ReadAt(fd, end.Offset - kLocator64Size, kLocator64Size, locator) &&
      Little(locator.data(), 4) == kLocator64Signature) {
    std::vector<unsigned char> end64;
    const std::uint64_t end64At = end.Offset - kLocator64Size - kEnd64Size;
    if (end.Offset < kLocator64Size + kEnd64Size || !ReadAt(fd, end64At, kEnd64Size, end64) ||
        Little(end64.data(), 4) != kEnd64Signature)
      return layout;
    entriesCount = Little(&end64[32], 8);
    directorySize = Little(&end64[40], 8);
    directoryOffset = Little(&end64[48], 8);
    directoryEnd = end64At;
  }
  if (directorySize > directoryEnd)
    return layout;
  const std::uint64_t directoryAt = directoryEnd - directorySize;
  // Offsets that a program prepended to the archive did not move still count from the archive's
  // own start.
  const std::uint64_t shift = directoryAt >= directoryOffset ? directoryAt - directoryOffset : 0;
  std::vector<Entry> entries;
  if (!ReadEntries(fd, directoryAt, directorySize, entries) || entries.size() != entriesCount)
    return layout;
  // Entries whose local headers lie outside the space before the central directory, or cannot be
  // read, make an archive too damaged to say what lies between them: the test run judges it.
  std::uint64_t first = directoryAt;
  std::uint64_t last = 0;
  const Entry* firstEntry = nullptr;
  for (const Entry& entry : entries) {
    const std::uint64_t at = entry.LocalOffset + shift;
    const std::uint64_t entryEnd = at < directoryAt ? EntryEnd(fd, entry, shift, directoryAt) : 0;
    if (entryEnd == 0 || entryEnd > directoryAt)
      return layout;
    if (at < first) {
      first = at;
      firstEntry = &entry;
    }
    last = std::max(last, entryEnd);
  }
  layout.IsZip = true;
  std::vector<unsigned char> comment;
  const std::uint64_t commentAt = end.Offset + kEndSize;
  const std::uint64_t commentLength = std::min(end.CommentLength, size - commentAt);
  if (commentLength != 0 && ReadAt(fd, commentAt, static_cast<std::size_t>(commentLength), comment))
    layout.Comment.assign(comment.begin(), comment.end());
  layout.BytesAfter = size - commentAt - commentLength;
  layout.BytesBefore = first;
  if (firstEntry != nullptr && last < directoryAt)
    layout.BytesBetween = directoryAt - last;
  layout.StoredMimetypeFirst =
      firstEntry != nullptr && firstEntry->Name == "mimetype" && firstEntry->Method == 0;
  return layout;
}

ZipLayout ReadZipLayoutOf(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return ZipLayout();
  return ReadZipLayout(fd.Get(), static_cast<std::uint64_t>(info.st_size));
}

std::int32_t GiveZipComment(const std::string& path, const std::string& comment) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid())
    return Os2CodeFromErrnoAt(errno, path);
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0)
    return Os2CodeFromErrno(errno);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  EndRecord end;
  if (comment.size() > kMaxComment || !FindEnd(fd.Get(), size, end) || end.CommentLength != 0 ||
      end.Offset + kEndSize != size)
    return kInvalidParameter;
  const unsigned char length[2] = {static_cast<unsigned char>(comment.size() & 0xFF),
                                   static_cast<unsigned char>(comment.size() >> 8)};
  if (pwrite(fd.Get(), comment.data(), comment.size(), static_cast<off_t>(size)) !=
          static_cast<ssize_t>(comment.size()) ||
      pwrite(fd.Get(), length, sizeof length, static_cast<off_t>(end.Offset + 20)) !=
          static_cast<ssize_t>(sizeof length))
    return Os2CodeFromErrno(errno);
  return Os2CodeFromErrno(fd.Close());
}

#include "host/program_identity.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/unique_fd.h"

namespace {

// Notes are small; a program whose note segment is larger than this is no program of ours.
constexpr std::size_t kLongestNotes = 4096;

// The file's first bytes, read at once: the headers and the notes of a program lie in them.
class Head {
 public:
  explicit Head(int fd) : fd_(fd) {
    const ssize_t got = pread(fd, bytes_.data(), bytes_.size(), 0);
    length_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  // count bytes at offset, from the bytes read at first or, beyond them, from the file.
  bool ReadAt(void* into, std::size_t count, off_t offset) const {
    const auto at = static_cast<std::size_t>(offset);
    if (offset >= 0 && at <= length_ && count <= length_ - at) {
      std::memcpy(into, bytes_.data() + at, count);
      return true;
    }
    return pread(fd_, into, count, offset) == static_cast<ssize_t>(count);
  }

 private:
  int fd_;
  std::array<unsigned char, 4096> bytes_{};
  std::size_t length_ = 0;
};

std::size_t Aligned4(std::size_t size) {
  return (size + 3) & ~static_cast<std::size_t>(3);
}

// The build ID in the notes of one PT_NOTE segment, in hex; empty when none is there.
std::string BuildIdIn(const std::vector<unsigned char>& notes) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t at = 0;
  while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
    Elf64_Nhdr header{};
    std::memcpy(&header, notes.data() + at, sizeof header);
    const std::size_t name = at + sizeof header;
    const std::size_t desc = name + Aligned4(header.n_namesz);
    const std::size_t next = desc + Aligned4(header.n_descsz);
    if (next > notes.size())
      return std::string();
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
        std::memcmp(notes.data() + name, "GNU", 4) == 0) {
      std::string hex;
      for (std::size_t i = 0; i < header.n_descsz; ++i) {
        hex += kHex[notes[desc + i] >> 4];
        hex += kHex[notes[desc + i] & 15];
      }
      return hex;
    }
    at = next;
  }
  return std::string();
}

std::string BuildIdOf(int fd) {
  const Head head(fd);
  Elf64_Ehdr elf{};
  if (!head.ReadAt(&elf, sizeof elf, 0) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_phentsize != sizeof(Elf64_Phdr)) {
    return std::string();
  }
  for (unsigned i = 0; i < elf.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!head.ReadAt(&segment, sizeof segment,
                     static_cast<off_t>(elf.e_phoff + i * sizeof(Elf64_Phdr)))) {
      return std::string();
    }
    if (segment.p_type != PT_NOTE || segment.p_filesz > kLongestNotes)
      continue;
    std::vector<unsigned char> notes(segment.p_filesz);
    if (!head.ReadAt(notes.data(), notes.size(), static_cast<off_t>(segment.p_offset)))
      return std::string();
    std::string id = BuildIdIn(notes);
    if (!id.empty())
      return id;
  }
  return std::string();
}

// The last file asked about, and what it held.
struct KnownProgram {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  std::string BuildId;
};

KnownProgram gKnown;

bool SameFile(const KnownProgram& known, const std::string& path, const struct stat& info) {
  return known.Path == path && known.Device == info.st_dev && known.Inode == info.st_ino &&
         known.Size == info.st_size && known.Modified.tv_sec == info.st_mtim.tv_sec &&
         known.Modified.tv_nsec == info.st_mtim.tv_nsec;
}

}  // namespace

bool HostProgramHasBuildId(const std::string& path, const std::string& id) {
  if (id.empty())
    return false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (!SameFile(gKnown, path, info)) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (!fd.Valid() || fstat(fd.Get(), &opened) != 0)
      return false;
    gKnown = KnownProgram{path,           opened.st_dev,  opened.st_ino,
                          opened.st_size, opened.st_mtim, BuildIdOf(fd.Get())};
  }
  return gKnown.BuildId == id;
}

#include "proof/archive_inventory.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "host/host_path.h"
#include "host/signal_mask.h"
#include "host/tree_cursor.h"
#include "host/unique_fd.h"
#include "proof/difference_list.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

// libarchive converts the names of formats that store Unicode into the charset of the calling
// thread's locale, and fails on every name outside ASCII in the C locale the program runs in.
// UTF-8 is what the extractors write for such names whatever the user's locale, so the reading
// thread gets C.UTF-8 (built into the C library, also into a static program) while it reads.
class Utf8Names {
 public:
  Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_ != nullptr)
      previous_ = uselocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;
  ~Utf8Names() {
    if (utf8_ == nullptr)
      return;
    uselocale(previous_);
    freelocale(utf8_);
  }

 private:
  locale_t utf8_;
  locale_t previous_ = nullptr;
};

// The formats of the archive types that ArchiveTypeHasInventory accepts, and the compressions
// around them that libarchive undoes itself. Left out: XAR (its reader needs libxml2, which would
// bring ICU's tables into the static program), mtree (a text description whose reader opens the
// files it names on this host), and lrzip, lzop and grzip, which libarchive runs as programs.
void SupportTypes(archive* reader) {
  archive_read_support_filter_bzip2(reader);
  archive_read_support_filter_compress(reader);
  archive_read_support_filter_gzip(reader);
  archive_read_support_filter_lz4(reader);
  archive_read_support_filter_lzip(reader);
  archive_read_support_filter_lzma(reader);
  archive_read_support_filter_rpm(reader);
  archive_read_support_filter_xz(reader);
  archive_read_support_filter_zstd(reader);
  archive_read_support_format_7zip(reader);
  archive_read_support_format_ar(reader);
  archive_read_support_format_cab(reader);
  archive_read_support_format_cpio(reader);
  archive_read_support_format_empty(reader);
  archive_read_support_format_iso9660(reader);
  archive_read_support_format_lha(reader);
  archive_read_support_format_rar(reader);
  archive_read_support_format_rar5(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_format_zip(reader);
}

std::string NormalisedPath(const char* stored) {
  std::string path;
  std::string_view rest = stored == nullptr ? std::string_view() : std::string_view(stored);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    if (!path.empty())
      path += '/';
    path += part;
  }
  return path;
}

std::string ReaderMessage(archive* reader) {
  if (const char* text = archive_error_string(reader))
    return text;
  // Some readers fail without a text: 7z on the first volume of a set, whose headers lie in the
  // last, and tar on a pax header that names itself.
  const int error = archive_errno(reader);
  return error > 0 ? std::strerror(error) : "it gives no reason";
}

ArchiveMember MemberOf(archive_entry* entry) {
  ArchiveMember member;
  member.Path = NormalisedPath(archive_entry_pathname(entry));
  if (archive_entry_size_is_set(entry) != 0)
    member.Size = archive_entry_size(entry);
  if (const char* linked = archive_entry_hardlink(entry)) {
    member.Kind = MemberKind::kHardLink;
    member.LinkTarget = NormalisedPath(linked);
  } else {
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
        member.Kind = MemberKind::kFile;
        break;
      case AE_IFDIR:
        member.Kind = MemberKind::kDirectory;
        break;
      case AE_IFLNK:
        member.Kind = MemberKind::kSymbolicLink;
        if (const char* target = archive_entry_symlink(entry))
          member.LinkTarget = target;
        break;
      case AE_IFIFO:
      case AE_IFCHR:
      case AE_IFBLK:
        member.Kind = MemberKind::kOther;
        member.FifoOrDevice = true;
        break;
      default:
        member.Kind = MemberKind::kOther;
        break;
    }
  }
  member.ExtendedAttributes = archive_entry_xattr_count(entry) > 0;
  member.AccessControlList = archive_entry_acl_types(entry) != 0;
  return member;
}

// True when the entry's name or link target is not valid UTF-8 (every byte above 127 part of a
// well-formed sequence of two to four bytes, no overlong forms, surrogates or values past
// U+10FFFF).
bool IsUtf8(const char* text) {
  if (text == nullptr)
    return true;
  const auto* byte = reinterpret_cast<const unsigned char*>(text);
  while (*byte != 0) {
    if (*byte < 0x80) {
      ++byte;
      continue;
    }
    int length = 0;
    std::uint32_t value = 0;
    if ((*byte & 0xE0) == 0xC0) {
      length = 2;
      value = *byte & 0x1F;
    } else if ((*byte & 0xF0) == 0xE0) {
      length = 3;
      value = *byte & 0x0F;
    } else if ((*byte & 0xF8) == 0xF0) {
      length = 4;
      value = *byte & 0x07;
    } else {
      return false;
    }
    for (int i = 1; i < length; ++i) {
      if ((byte[i] & 0xC0) != 0x80)
        return false;
      value = (value << 6) | (byte[i] & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return false;
    byte += length;
  }
  return true;
}

bool HoldsNameNotUtf8(archive_entry* entry) {
  return !IsUtf8(archive_entry_pathname(entry)) || !IsUtf8(archive_entry_hardlink(entry)) ||
         !IsUtf8(archive_entry_symlink(entry));
}

// Where the reader stopped: in the data of the last member read, in the header after it, or
// before the first.
std::string StopText(const ArchiveInventory& inventory, bool inData, const std::string& message) {
  if (inventory.Members.empty())
    return "the archive reader stops: " + message;
  return std::string("the archive reader stops ") + (inData ? "at " : "after ") +
         EscapedPath(inventory.Members.back().Path) + ": " + message;
}

// One path that the archive holds, or implies as the directory that members lie in.
struct Expected {
  MemberKind Kind = MemberKind::kDirectory;
  std::int64_t Size = -1;
  std::string LinkTarget;
  bool Twice = false;
  bool ExtendedAttributes = false;
  bool AccessControlList = false;
};

enum class Category { kFile, kDirectory, kLink, kSpecial };

Category CategoryOf(MemberKind kind) {
  switch (kind) {
    case MemberKind::kFile:
    case MemberKind::kHardLink:
      return Category::kFile;
    case MemberKind::kDirectory:
      return Category::kDirectory;
    case MemberKind::kSymbolicLink:
      return Category::kLink;
    case MemberKind::kOther:
      return Category::kSpecial;
  }
  return Category::kSpecial;
}

Category CategoryOf(const struct stat& info) {
  if (S_ISREG(info.st_mode))
    return Category::kFile;
  if (S_ISDIR(info.st_mode))
    return Category::kDirectory;
  if (S_ISLNK(info.st_mode))
    return Category::kLink;
  return Category::kSpecial;
}

const char* KindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::kFile:
      return "file";
    case MemberKind::kDirectory:
      return "directory";
    case MemberKind::kSymbolicLink:
      return "link";
    case MemberKind::kHardLink:
      return "hard link";
    case MemberKind::kOther:
      return "special file";
  }
  return "special file";
}

const char* KindName(Category category) {
  static constexpr const char* kNames[] = {"file", "directory", "link", "special file"};
  return kNames[static_cast<int>(category)];
}

bool HoldsHighBytes(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 127; });
}

// name with every run of bytes above 127 as one such byte: a name in a code page and the same
// name converted to UTF-8 by a guessing extractor then agree.
std::string Skeleton(const std::string& name) {
  std::string skeleton;
  bool inRun = false;
  for (const char c : name) {
    const bool high = static_cast<unsigned char>(c) > 127;
    if (!high || !inRun)
      skeleton += high ? '\x80' : c;
    inRun = high;
  }
  return skeleton;
}

std::string JoinPath(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

class InventoryComparison {
 public:
  InventoryComparison(const ArchiveInventory& inventory, std::size_t limit, TreeListing* listing)
      : differences_(limit), listing_(listing) {
    for (const ArchiveMember& member : inventory.Members)
      AddMember(member);
    for (const auto& [path, expected] : expected_) {
      const std::string shown = EscapedPath(path);
      if (expected.Twice)
        differences_.Add(path, "holds " + shown + " twice");
      if (expected.ExtendedAttributes)
        differences_.Add(path, "holds extended attributes: " + shown);
      if (expected.AccessControlList)
        differences_.Add(path, "holds an access control list: " + shown);
    }
    for (auto& [directory, names] : namesIn_) {
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
    }
  }

  void Run(const std::string& tree) {
    if (cursor_.Open(WithoutTrailingSlashes(tree), TreeCursor::Top::kFollowLink) != 0) {
      differences_.Add(std::string(), "cannot read: " + EscapedPath(tree));
      return;
    }
    std::vector<Frame> frames(1);
    CompareDirectory(tree, frames.back());
    while (!frames.empty()) {
      Frame& frame = frames.back();
      if (frame.Subdirectories.empty()) {
        const std::string left = std::move(frame.HostPath);
        frames.pop_back();
        if (frames.empty())
          return;
        if (cursor_.Leave() != 0) {
          // The tree was moved while it was walked: nothing more of it can be trusted.
          differences_.Add(left, "cannot read: " + EscapedPath(left) + "/");
          return;
        }
        continue;
      }
      Pair pair = std::move(frame.Subdirectories.back());
      frame.Subdirectories.pop_back();
      const std::string hostPath = JoinPath(frame.HostPath, pair.HostName);
      if (cursor_.Enter(pair.HostName) != 0) {
        differences_.Add(pair.ArchivePath, "cannot read: " + EscapedPath(hostPath) + "/");
        continue;
      }
      Frame inner{hostPath, pair.ArchivePath, {}};
      CompareDirectory(tree, inner);
      frames.push_back(std::move(inner));
    }
  }

  std::vector<std::string> Texts() { return differences_.Texts(); }
  std::size_t Total() const { return differences_.Total(); }

 private:
  // A tree entry and the archive path it stands for.
  struct Pair {
    std::string HostName;
    std::string ArchivePath;
  };
  struct Frame {
    std::string HostPath;              // relative to the tree's top, "" at the top
    std::string ArchivePath;           // the archive's path of that directory
    std::vector<Pair> Subdirectories;  // to walk, in reverse order
  };
  struct Leftover {
    std::string Name;
    struct stat Info {};
    bool Paired = false;
  };

  void AddMember(const ArchiveMember& member) {
    // "./" is the tree's top, which the extract run does not make; anything else there cannot be
    // unpacked.
    if (member.Path.empty()) {
      if (member.Kind != MemberKind::kDirectory)
        differences_.Add(std::string(), "holds . twice");
      return;
    }
    std::size_t slash = 0;
    while ((slash = member.Path.find('/', slash)) != std::string::npos) {
      AddDirectoryImplied(member.Path.substr(0, slash));
      ++slash;
    }
    const auto [it, added] = expected_.try_emplace(member.Path);
    Expected& expected = it->second;
    if (added || expected.Kind != MemberKind::kDirectory || member.Kind != MemberKind::kDirectory) {
      expected.Twice = !added;
      if (added) {
        expected.Kind = member.Kind;
        expected.Size = member.Size;
        expected.LinkTarget = member.LinkTarget;
      }
    }
    expected.ExtendedAttributes = expected.ExtendedAttributes || member.ExtendedAttributes;
    expected.AccessControlList = expected.AccessControlList || member.AccessControlList;
    NoteName(member.Path);
  }

  // A directory that the path of a member passes through; a member of another kind there is a
  // second entry of that name.
  void AddDirectoryImplied(const std::string& path) {
    const auto [it, added] = expected_.try_emplace(path);
    if (!added && it->second.Kind != MemberKind::kDirectory)
      it->second.Twice = true;
    NoteName(path);
  }

  void NoteName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      namesIn_[std::string()].push_back(path);
    else
      namesIn_[path.substr(0, slash)].push_back(path.substr(slash + 1));
  }

  void CompareDirectory(const std::string& tree, Frame& frame) {
    std::vector<std::string> names;
    if (ReadSortedNames(cursor_.Fd(), names) != 0) {
      const std::string shown = frame.HostPath.empty() ? tree : frame.HostPath + "/";
      differences_.Add(frame.ArchivePath, "cannot read: " + EscapedPath(shown));
      return;
    }
    static const std::vector<std::string> kNone;
    const auto members = namesIn_.find(frame.ArchivePath);
    const std::vector<std::string>& held = members == namesIn_.end() ? kNone : members->second;
    std::vector<std::string> missing;
    std::vector<Leftover> added;
    std::vector<ListedEntry> listed;
    std::size_t m = 0;
    std::size_t t = 0;
    while (m < held.size() || t < names.size()) {
      if (t == names.size() || (m < held.size() && held[m] < names[t])) {
        missing.push_back(held[m++]);
      } else if (m == held.size() || names[t] < held[m]) {
        added.push_back(Leftover{names[t++], {}, false});
      } else {
        struct stat info {};
        if (CompareEntry(frame, names[t], JoinPath(frame.ArchivePath, held[m]), info))
          listed.push_back(ListEntry(names[t], info));
        ++m;
        ++t;
      }
    }
    for (Leftover& entry : added) {
      if (fstatat(cursor_.Fd(), entry.Name.c_str(), &entry.Info, AT_SYMLINK_NOFOLLOW) != 0)
        entry.Paired = true;  // gone meanwhile: neither added nor a match
      else
        listed.push_back(ListEntry(entry.Name, entry.Info));
    }
    if (listing_ != nullptr) {
      std::sort(listed.begin(), listed.end(),
                [](const ListedEntry& a, const ListedEntry& b) { return a.Name < b.Name; });
      (*listing_)[frame.HostPath.empty() ? std::string() : frame.HostPath + "/"] =
          std::move(listed);
    }
    if (!missing.empty() && !added.empty())
      PairRenamed(frame, missing, added);
    for (const std::string& name : missing) {
      const std::string path = JoinPath(frame.ArchivePath, name);
      const bool directory = expected_.at(path).Kind == MemberKind::kDirectory;
      differences_.Add(path, "missing: " + EscapedPath(directory ? path + "/" : path));
    }
    for (const Leftover& entry : added) {
      if (entry.Paired)
        continue;
      const std::string path = JoinPath(frame.HostPath, entry.Name);
      const bool directory = S_ISDIR(entry.Info.st_mode);
      differences_.Add(path, "added: " + EscapedPath(directory ? path + "/" : path));
    }
    std::reverse(frame.Subdirectories.begin(), frame.Subdirectories.end());
  }

  // Members whose names hold bytes above 127, matched with tree entries of other names: first
  // those whose names agree but for how such bytes are spelt, then those of the same kind and
  // size. What is matched leaves missing; added entries matched are marked.
  void PairRenamed(Frame& frame, std::vector<std::string>& missing, std::vector<Leftover>& added) {
    for (const bool bySkeleton : {true, false}) {
      std::vector<std::string> unmatched;
      for (std::string& name : missing) {
        Leftover* match = nullptr;
        if (HoldsHighBytes(name))
          match = FindMatch(frame, name, added, bySkeleton);
        if (match == nullptr) {
          unmatched.push_back(std::move(name));
          continue;
        }
        match->Paired = true;
        struct stat info {};
        static_cast<void>(
            CompareEntry(frame, match->Name, JoinPath(frame.ArchivePath, name), info));
      }
      missing = std::move(unmatched);
    }
  }

  Leftover* FindMatch(const Frame& frame, const std::string& name, std::vector<Leftover>& added,
                      bool bySkeleton) {
    const Expected& expected = expected_.at(JoinPath(frame.ArchivePath, name));
    const std::string skeleton = bySkeleton ? Skeleton(name) : std::string();
    for (Leftover& entry : added) {
      if (entry.Paired || CategoryOf(expected.Kind) != CategoryOf(entry.Info))
        continue;
      if (bySkeleton && Skeleton(entry.Name) != skeleton)
        continue;
      if (expected.Kind == MemberKind::kFile && expected.Size >= 0 &&
          expected.Size != entry.Info.st_size)
        continue;
      return &entry;
    }
    return nullptr;
  }

  // The tree entry hostName in the current directory against the archive's path; info is what
  // lstat gave for it. False when it cannot be read.
  bool CompareEntry(Frame& frame, const std::string& hostName, const std::string& path,
                    struct stat& info) {
    const Expected& expected = expected_.at(path);
    if (fstatat(cursor_.Fd(), hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      differences_.Add(path, "cannot read: " + EscapedPath(path));
      return false;
    }
    const Category found = CategoryOf(info);
    // A name held twice is already a difference; only a directory the tree made of it is walked,
    // for the members below.
    if (expected.Twice) {
      if (found == Category::kDirectory)
        frame.Subdirectories.push_back(Pair{hostName, path});
      return true;
    }
    if (CategoryOf(expected.Kind) != found) {
      differences_.Add(path, std::string("a ") + KindName(expected.Kind) + " became a " +
                                 KindName(found) + ": " + EscapedPath(path));
      return true;
    }
    switch (expected.Kind) {
      case MemberKind::kDirectory:
        frame.Subdirectories.push_back(Pair{hostName, path});
        return true;
      case MemberKind::kFile:
        if (expected.Size >= 0 && expected.Size != info.st_size)
          differences_.Add(path, "size differs: " + EscapedPath(path));
        return true;
      case MemberKind::kSymbolicLink: {
        std::string target;
        if (!ReadLinkAt(cursor_.Fd(), hostName, target))
          differences_.Add(path, "cannot read: " + EscapedPath(path));
        else if (target != expected.LinkTarget)
          differences_.Add(path, "link target differs: " + EscapedPath(path));
        return true;
      }
      case MemberKind::kHardLink:
      case MemberKind::kOther:
        break;
    }
    return true;
  }

  std::map<std::string, Expected> expected_;
  // The names that each directory of the archive holds, by the directory's path ("" the top).
  std::map<std::string, std::vector<std::string>> namesIn_;
  DifferenceList differences_;
  TreeListing* listing_;
  TreeCursor cursor_;
};

// Once stop (when given) is set, the read ends at the next header, as stopped.
ArchiveInventory ReadInventory(const std::string& archive, const std::atomic<bool>* stop) {
  ArchiveInventory inventory;
  const Utf8Names utf8;
  const Reader reader(archive_read_new());
  if (!reader) {
    inventory.Status = InventoryStatus::kReaderStopped;
    inventory.Problem = "the archive reader stops: out of memory";
    return inventory;
  }
  SupportTypes(reader.get());
  if (archive_read_open_filename(reader.get(), archive.c_str(), kBlockSize) != ARCHIVE_OK) {
    // No format chosen and a format error: none of the readers recognised the file. (A file that
    // cannot be opened, or a compression that fails, gives its own errno.)
    if (archive_format(reader.get()) == 0 && archive_errno(reader.get()) == EILSEQ) {
      inventory.Status = InventoryStatus::kNotRecognised;
      inventory.Problem = "the archive reader does not recognise the archive";
    } else {
      inventory.Status = InventoryStatus::kReaderStopped;
      inventory.Problem = StopText(inventory, false, ReaderMessage(reader.get()));
    }
    return inventory;
  }
  for (;;) {
    if (stop != nullptr && stop->load()) {
      inventory.Status = InventoryStatus::kReaderStopped;
      inventory.Problem = StopText(inventory, false, "the read was stopped");
      return inventory;
    }
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF)
      return inventory;
    // A warning too: the reader skipped damaged bytes to find this header, or could not read its
    // attributes as stored, so what it lists is not known to be all there is. The one warning
    // let pass is for a name that is not UTF-8 in a format that promises UTF-8 (pax, ZIP's
    // flag): the reader keeps its bytes, the extractors write those bytes, and the comparison
    // with the tree tells.
    if (status != ARCHIVE_OK && !(status == ARCHIVE_WARN && HoldsNameNotUtf8(entry))) {
      inventory.Status = InventoryStatus::kReaderStopped;
      inventory.Problem = StopText(inventory, false, ReaderMessage(reader.get()));
      return inventory;
    }
    inventory.Members.push_back(MemberOf(entry));
    // An encrypted member unpacks only with its password, and the new archive would hold it
    // unencrypted. Reading a byte of it gives the reader's own words for it.
    if (archive_entry_is_encrypted(entry) != 0) {
      char byte = 0;
      const bool refused = archive_read_data(reader.get(), &byte, 1) < 0;
      inventory.Status = InventoryStatus::kReaderStopped;
      inventory.Problem =
          StopText(inventory, true, refused ? ReaderMessage(reader.get()) : "it is encrypted");
      return inventory;
    }
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
      inventory.Status = InventoryStatus::kReaderStopped;
      inventory.Problem = StopText(inventory, true, ReaderMessage(reader.get()));
      return inventory;
    }
  }
}

}  // namespace

ArchiveInventory ReadArchiveInventory(const std::string& archive) {
  return ReadInventory(archive, nullptr);
}

struct BackgroundInventory::Reading {
  std::atomic<bool> Stop{false};
  ArchiveInventory Inventory;
  std::thread Thread;
};

BackgroundInventory::BackgroundInventory(const std::string& archive) {
  if (archive.empty())
    return;
  reading_ = std::make_unique<Reading>();
  // The thread starts with every signal held, and keeps them so: an interrupt reaches the
  // program's own thread, which waits for children and passes it on.
  const SignalMaskGuard held(HeldSignals::kAll);
  Reading& reading = *reading_;
  reading.Thread = std::thread(
      [&reading, archive] { reading.Inventory = ReadInventory(archive, &reading.Stop); });
}

BackgroundInventory::~BackgroundInventory() {
  if (reading_ && reading_->Thread.joinable()) {
    reading_->Stop = true;
    reading_->Thread.join();
  }
}

ArchiveInventory BackgroundInventory::Take() {
  if (!reading_)
    return {};
  if (reading_->Thread.joinable())
    reading_->Thread.join();
  return std::move(reading_->Inventory);
}

namespace {

constexpr std::size_t kMagicSize = 64;

bool StartsWith(const std::string& bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.compare(at, magic.size(), magic) == 0;
}

// The formats libarchive is not asked to read here, by the bytes they begin with.
std::vector<std::string> TypesByMagic(const std::string& bytes) {
  using namespace std::string_view_literals;
  if (StartsWith(bytes, "\x60\xEA"sv))
    return {"ARJ"};
  if (StartsWith(bytes, "\xDC\xA7\xC4\xFD"sv, 20))
    return {"ZOO"};
  if (StartsWith(bytes, "!<arch>\ndebian-binary"sv))
    return {"DEB"};
  if (StartsWith(bytes, "\xED\xAB\xEE\xDB"sv))
    return {"RPM"};
  if (StartsWith(bytes, "xar!"sv))
    return {"XAR"};
  if (StartsWith(bytes, "MSWIM\0\0\0"sv))
    return {"WIM"};
  return {};
}

std::vector<std::string> TarTypes(int filter) {
  switch (filter) {
    case ARCHIVE_FILTER_NONE:
      return {"TAR"};
    case ARCHIVE_FILTER_GZIP:
      return {"TAR.GZ", "TGZ"};
    case ARCHIVE_FILTER_BZIP2:
      return {"TAR.BZ2", "TBZ2", "TBZ"};
    case ARCHIVE_FILTER_XZ:
      return {"TAR.XZ", "TXZ"};
    case ARCHIVE_FILTER_ZSTD:
      return {"TAR.ZST", "TZST"};
    case ARCHIVE_FILTER_LZ4:
      return {"TAR.LZ4"};
    case ARCHIVE_FILTER_LZMA:
      return {"TAR.LZMA", "TLZ"};
    case ARCHIVE_FILTER_LZIP:
      return {"TAR.LZ"};
    case ARCHIVE_FILTER_COMPRESS:
      return {"TAR.Z", "TAZ"};
    default:
      return {};
  }
}

std::vector<std::string> SingleFileTypes(int filter) {
  switch (filter) {
    case ARCHIVE_FILTER_GZIP:
      return {"GZ"};
    case ARCHIVE_FILTER_BZIP2:
      return {"BZ2"};
    case ARCHIVE_FILTER_XZ:
      return {"XZ"};
    case ARCHIVE_FILTER_ZSTD:
      return {"ZST"};
    case ARCHIVE_FILTER_LZ4:
      return {"LZ4"};
    default:
      return {};
  }
}

// The types of the formats whose signature the bytes begin with, among those that a signature at
// the start alone identifies: a ZIP's first local file header or the end record of an empty ZIP,
// 7z's signature, and RAR's of version 4 or 5.
std::vector<std::string> TypesBySignature(const std::string& bytes) {
  using namespace std::string_view_literals;
  if (StartsWith(bytes, "PK\x03\x04"sv) || StartsWith(bytes, "PK\x05\x06"sv))
    return {"ZIP", "JAR"};
  if (StartsWith(bytes, "7z\xBC\xAF\x27\x1C"sv))
    return {"7Z"};
  if (StartsWith(bytes, "Rar!\x1A\x07\x00"sv) || StartsWith(bytes, "Rar!\x1A\x07\x01\x00"sv))
    return {"RAR"};
  return {};
}

// The archive's types, as ArchiveContentTypes gives them; when a name's type is given and the first
// bytes are a signature of its format, that format's types at once.
std::vector<std::string> ContentTypes(const std::string& archive, const std::string& namedType) {
  // Never waits on a FIFO, never follows a link: only a regular file is looked into.
  UniqueFd fd(open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  std::string bytes(kMagicSize, '\0');
  const ssize_t got = pread(fd.Get(), bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::vector<std::string> types = TypesByMagic(bytes);
  if (!types.empty())
    return types;
  // libarchive's detection costs a start of the program more than the rest of its own work
  // before the archiver runs, and would say otherwise only for a file made to begin as one format
  // and read as another.
  if (!namedType.empty()) {
    types = TypesBySignature(bytes);
    if (std::find(types.begin(), types.end(), namedType) != types.end())
      return types;
  }
  const Utf8Names names;
  Reader reader(archive_read_new());
  if (!reader)
    return {};
  SupportTypes(reader.get());
  if (archive_read_open_fd(reader.get(), fd.Get(), kBlockSize) != ARCHIVE_OK)
    return {};
  archive_entry* entry = nullptr;
  const int read = archive_read_next_header(reader.get(), &entry);
  const int filter = archive_filter_code(reader.get(), 0);
  if (read != ARCHIVE_OK && read != ARCHIVE_WARN)
    return SingleFileTypes(filter);
  switch (archive_format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR:
      return TarTypes(filter);
    case ARCHIVE_FORMAT_ZIP:
      return {"ZIP", "JAR"};
    case ARCHIVE_FORMAT_7ZIP:
      return {"7Z"};
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return {"RAR"};
    case ARCHIVE_FORMAT_LHA:
      return {"LZH", "LHA"};
    case ARCHIVE_FORMAT_CAB:
      return {"CAB"};
    case ARCHIVE_FORMAT_ISO9660:
      return {"ISO"};
    case ARCHIVE_FORMAT_CPIO:
      return filter == ARCHIVE_FILTER_NONE ? std::vector<std::string>{"CPIO"}
                                           : std::vector<std::string>{};
    default:
      return {};
  }
}

}  // namespace

std::vector<std::string> ArchiveContentTypes(const std::string& archive) {
  return ContentTypes(archive, std::string());
}

std::vector<std::string> ArchiveContentTypesFor(const std::string& archive,
                                                const std::string& namedType) {
  return ContentTypes(archive, namedType);
}

bool ArchiveTypeHasInventory(const std::string& type) {
  static constexpr const char* kTypes[] = {
      "ZIP", "JAR",     "7Z",   "RAR",     "LZH",      "LHA",     "CAB",    "ISO",   "CPIO",
      "DEB", "RPM",     "TAR",  "TAR.GZ",  "TGZ",      "TAR.BZ2", "TBZ2",   "TBZ",   "TAR.XZ",
      "TXZ", "TAR.ZST", "TZST", "TAR.LZ4", "TAR.LZMA", "TLZ",     "TAR.LZ", "TAR.Z", "TAZ"};
  std::string upper = type;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&upper](const char* known) { return upper == known; });
}

std::vector<std::string> CompareInventoryWithTree(const ArchiveInventory& inventory,
                                                  const std::string& tree, std::size_t limit,
                                                  std::size_t& total, TreeListing* listing) {
  InventoryComparison comparison(inventory, limit, listing);
  comparison.Run(tree);
  total = comparison.Total();
  return comparison.Texts();
}

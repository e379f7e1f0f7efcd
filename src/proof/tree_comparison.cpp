#include "proof/tree_comparison.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/host_path.h"
#include "host/tree_cursor.h"
#include "host/unique_fd.h"
#include "proof/difference_list.h"

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr long long kNanosecondsPerSecond = 1000000000;
constexpr long long kTimeTolerance = 2 * kNanosecondsPerSecond;

// Compares the tops first, then every directory both hold, walking both trees in step.
class TreeComparison {
 public:
  TreeComparison(std::size_t limit, unsigned expectedMask, TreeListing* expectedListing,
                 TreeListing* actualListing)
      : differences_(limit),
        expectedMask_(expectedMask),
        expectedListing_(expectedListing),
        actualListing_(actualListing) {}

  void Run(const std::string& expectedTop, const std::string& actualTop) {
    const bool expectedOpen = OpenTop(expected_, expectedTop);
    const bool actualOpen = OpenTop(actual_, actualTop);
    if (!expectedOpen || !actualOpen)
      return;
    std::vector<Frame> frames(1);
    expectedTop_ = expectedTop;
    actualTop_ = actualTop;
    if (!CompareDirectory(frames.back().Subdirectories))
      return;
    while (!frames.empty() && !abandoned_) {
      Frame& frame = frames.back();
      if (frame.Subdirectories.empty()) {
        if (frames.size() == 1)
          return;
        const std::size_t length = frame.PrefixLength;
        frames.pop_back();
        if (!LeaveBoth())
          return;
        prefix_.resize(length);
        continue;
      }
      const std::string name = std::move(frame.Subdirectories.back());
      frame.Subdirectories.pop_back();
      const std::size_t length = prefix_.size();
      if (!EnterBoth(name))
        continue;
      // Once both are open, so that a directory that cannot be read is that one difference.
      ComparePermissions(name, expected_.CurrentMode(), actual_.CurrentMode(), true);
      prefix_ += name + "/";
      Frame inner{length, {}};
      // A directory that cannot be listed is reported, and the walk goes on beside it.
      static_cast<void>(CompareDirectory(inner.Subdirectories));
      frames.push_back(std::move(inner));
    }
  }

  std::vector<std::string> Texts() { return differences_.Texts(); }
  std::size_t Total() const { return differences_.Total(); }

 private:
  struct Frame {
    std::size_t PrefixLength = 0;
    std::vector<std::string> Subdirectories;  // held by both, in reverse order
  };
  enum class Kind { kFile, kDirectory, kLink, kSpecial };

  static Kind KindOf(std::uint32_t mode) {
    if (S_ISREG(mode))
      return Kind::kFile;
    if (S_ISDIR(mode))
      return Kind::kDirectory;
    if (S_ISLNK(mode))
      return Kind::kLink;
    return Kind::kSpecial;
  }
  static const char* KindName(Kind kind) {
    static constexpr const char* kNames[] = {"file", "directory", "link", "special file"};
    return kNames[static_cast<int>(kind)];
  }

  // The difference at path (relative, without a trailing slash); shown is how the text shows it.
  void Add(const std::string& path, const std::string& what, const std::string& shown) {
    differences_.Add(path, what + ": " + EscapedPath(shown));
  }
  void AddAt(const std::string& name, const std::string& what, bool directory) {
    const std::string path = prefix_ + name;
    Add(path, what, directory ? path + "/" : path);
  }

  bool OpenTop(TreeCursor& cursor, const std::string& top) {
    if (cursor.Open(WithoutTrailingSlashes(top), TreeCursor::Top::kFollowLink) == 0)
      return true;
    Add(std::string(), "cannot read", top);
    return false;
  }

  // The current directories cannot be listed; at the tops, top names the one that cannot.
  void AddUnreadable(const std::string& top) {
    if (prefix_.empty())
      Add(std::string(), "cannot read", top);
    else
      Add(prefix_.substr(0, prefix_.size() - 1), "cannot read", prefix_);
  }

  bool EnterBoth(const std::string& name) {
    if (expected_.Enter(name) != 0) {
      AddAt(name, "cannot read", true);
      return false;
    }
    if (actual_.Enter(name) != 0) {
      AddAt(name, "cannot read", true);
      if (expected_.Leave() != 0)
        abandoned_ = true;
      return false;
    }
    return true;
  }
  bool LeaveBoth() {
    if (expected_.Leave() == 0 && actual_.Leave() == 0)
      return true;
    abandoned_ = true;
    AddUnreadable(std::string());
    return false;
  }

  // The expected side's entries in its current directory: as the listing holds them when it
  // holds the directory, else as read now (and then added to the listing), where one that cannot
  // be read has mode 0. False when the directory cannot be listed.
  bool ExpectedEntries(std::vector<ListedEntry>& entries) {
    if (expectedListing_ != nullptr) {
      const auto listed = expectedListing_->find(prefix_);
      if (listed != expectedListing_->end()) {
        entries = listed->second;
        return true;
      }
    }
    std::vector<std::string> names;
    if (ReadSortedNames(expected_.Fd(), names) != 0)
      return false;
    for (const std::string& name : names) {
      struct stat info {};
      if (fstatat(expected_.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        entries.push_back(ListEntry(name, info));
      else
        entries.push_back(ListedEntry{name});
    }
    if (expectedListing_ != nullptr)
      (*expectedListing_)[prefix_] = entries;
    return true;
  }

  // Compares the entries of the two current directories; the subdirectories both hold go to
  // subdirectories for the walk. False when either cannot be listed.
  bool CompareDirectory(std::vector<std::string>& subdirectories) {
    std::vector<ListedEntry> expectedEntries;
    std::vector<std::string> actualNames;
    if (!ExpectedEntries(expectedEntries)) {
      AddUnreadable(expectedTop_);
      return false;
    }
    if (ReadSortedNames(actual_.Fd(), actualNames) != 0) {
      AddUnreadable(actualTop_);
      return false;
    }
    // The actual side's entries as looked at, in the order of their names.
    std::vector<ListedEntry> actualEntries;
    std::size_t e = 0;
    std::size_t a = 0;
    while (e < expectedEntries.size() || a < actualNames.size()) {
      if (a == actualNames.size() ||
          (e < expectedEntries.size() && expectedEntries[e].Name < actualNames[a])) {
        const ListedEntry& missing = expectedEntries[e++];
        AddAt(missing.Name, "missing", S_ISDIR(missing.Mode));
      } else if (e == expectedEntries.size() || actualNames[a] < expectedEntries[e].Name) {
        struct stat info {};
        const std::string& name = actualNames[a++];
        const bool found = fstatat(actual_.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        AddAt(name, "added", found && S_ISDIR(info.st_mode));
        actualEntries.push_back(found ? ListEntry(name, info) : ListedEntry{name});
      } else {
        actualEntries.push_back(CompareEntry(expectedEntries[e], subdirectories));
        ++e;
        ++a;
      }
    }
    if (actualListing_ != nullptr)
      (*actualListing_)[prefix_] = std::move(actualEntries);
    std::reverse(subdirectories.begin(), subdirectories.end());
    return true;
  }

  // Compares the actual side's entry of was's name with was; returns the actual entry as looked
  // at.
  ListedEntry CompareEntry(const ListedEntry& was, std::vector<std::string>& subdirectories) {
    const std::string& name = was.Name;
    struct stat now {};
    if (was.Mode == 0 || fstatat(actual_.Fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      AddAt(name, "cannot read", false);
      return ListedEntry{name};
    }
    ListedEntry entry = ListEntry(name, now);
    const Kind kind = KindOf(was.Mode);
    if (kind != KindOf(now.st_mode)) {
      AddAt(name, std::string("a ") + KindName(kind) + " became a " + KindName(KindOf(now.st_mode)),
            false);
      return entry;
    }
    switch (kind) {
      case Kind::kDirectory:
        subdirectories.push_back(name);
        break;
      case Kind::kLink:
        CompareLinks(name);
        break;
      case Kind::kFile:
        if (CompareFiles(was, now))
          ComparePermissions(name, was.Mode, now.st_mode, false);
        break;
      case Kind::kSpecial:
        ComparePermissions(name, was.Mode, now.st_mode, false);
        break;
    }
    return entry;
  }

  // All twelve bits: an extractor or a packer that drops one (setuid, a group's write) would have
  // the old archive deleted behind a copy that unpacks with other permissions. A link's own mode
  // means nothing on Linux and is never looked at.
  void ComparePermissions(const std::string& name, std::uint32_t was, std::uint32_t now,
                          bool directory) {
    const unsigned wasBits = was & 07777;
    const unsigned nowBits = now & 07777;
    if (wasBits == nowBits)
      return;
    // What an extractor gives, under no umask, to an entry that its archive holds no mode for
    // (a single compressed file's one file): the expected side then got the same default under
    // its mask, and no bit was lost.
    const unsigned unset = directory ? 0777U : 0666U;
    if (nowBits == unset && wasBits == (unset & ~expectedMask_))
      return;
    char modes[48];
    std::snprintf(modes, sizeof modes, "permissions differ (%04o became %04o)", wasBits, nowBits);
    AddAt(name, modes, directory);
  }

  void CompareLinks(const std::string& name) {
    std::string was;
    std::string now;
    if (!ReadLinkAt(expected_.Fd(), name, was) || !ReadLinkAt(actual_.Fd(), name, now)) {
      AddAt(name, "cannot read", false);
      return;
    }
    // No archive made elsewhere holds a link into this run's own work directory: an extract run
    // that writes one has rewritten an absolute target (7z does), and the new archive would keep
    // the rewritten target instead of the one the old archive held.
    if (HostPathWithin(was, expectedTop_) || HostPathWithin(now, actualTop_)) {
      AddAt(name, "a link points into the work directory", false);
      return;
    }
    if (was != now)
      AddAt(name, "link target differs", false);
  }

  // False when a difference was found.
  bool CompareFiles(const ListedEntry& was, const struct stat& now) {
    const std::string& name = was.Name;
    if (was.Size != now.st_size) {
      AddAt(name, "contents differ", false);
      return false;
    }
    bool same = false;
    if (!SameBytes(name, same)) {
      AddAt(name, "cannot read", false);
      return false;
    }
    if (!same) {
      AddAt(name, "contents differ", false);
      return false;
    }
    // Archive formats keep times in two-second steps, some rounding and some cutting.
    const long long seconds = static_cast<long long>(was.ModifiedSeconds) - now.st_mtim.tv_sec;
    if (seconds > 3 || seconds < -3) {
      AddAt(name, "time differs", false);
      return false;
    }
    const long long nanoseconds =
        seconds * kNanosecondsPerSecond + (was.ModifiedNanoseconds - now.st_mtim.tv_nsec);
    if (nanoseconds > kTimeTolerance || nanoseconds < -kTimeTolerance) {
      AddAt(name, "time differs", false);
      return false;
    }
    return true;
  }

  // Reads up to size bytes, fewer only at the end of the file. Returns the count, or -1.
  static ssize_t ReadFully(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = read(fd, buffer + done, size - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return -1;
      if (got == 0)
        break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
  }

  // False when either file cannot be read; same tells whether their bytes are equal.
  bool SameBytes(const std::string& name, bool& same) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    UniqueFd was(openat(expected_.Fd(), name.c_str(), flags));
    UniqueFd now(openat(actual_.Fd(), name.c_str(), flags));
    if (!was.Valid() || !now.Valid())
      return false;
    wasChunk_.resize(kChunkSize);
    nowChunk_.resize(kChunkSize);
    for (;;) {
      const ssize_t wasLength = ReadFully(was.Get(), wasChunk_.data(), kChunkSize);
      const ssize_t nowLength = ReadFully(now.Get(), nowChunk_.data(), kChunkSize);
      if (wasLength < 0 || nowLength < 0)
        return false;
      if (wasLength != nowLength || std::memcmp(wasChunk_.data(), nowChunk_.data(),
                                                static_cast<std::size_t>(wasLength)) != 0) {
        same = false;
        return true;
      }
      if (static_cast<std::size_t>(wasLength) < kChunkSize) {
        same = true;
        return true;
      }
    }
  }

  DifferenceList differences_;
  unsigned expectedMask_;
  TreeListing* expectedListing_;
  TreeListing* actualListing_;
  TreeCursor expected_;
  TreeCursor actual_;
  std::string expectedTop_;
  std::string actualTop_;
  // The relative path of the current directories, "" at the tops, else ending in "/".
  std::string prefix_;
  // Set when the two walks are no longer in step, which ends the comparison.
  bool abandoned_ = false;
  std::vector<char> wasChunk_;
  std::vector<char> nowChunk_;
};

}  // namespace

std::vector<std::string> CompareHostTrees(const std::string& expected, const std::string& actual,
                                          unsigned expectedMask, std::size_t limit,
                                          std::size_t& total, TreeListing* expectedListing,
                                          TreeListing* actualListing) {
  TreeComparison comparison(limit, expectedMask, expectedListing, actualListing);
  comparison.Run(expected, actual);
  total = comparison.Total();
  return comparison.Texts();
}

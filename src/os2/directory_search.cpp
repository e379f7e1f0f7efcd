#include "os2/directory_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "host/directory_reader.h"
#include "host/host_path.h"
#include "host/os2_error.h"
#include "host/owner_access.h"
#include "os2/dos_error.h"
#include "os2/drive_table.h"
#include "os2/file_info.h"
#include "os2/os2_name.h"
#include "os2/path_mapping.h"

namespace {

constexpr std::uint32_t kHandleCreate = 0xFFFFFFFF;

// A name the search selected; its facts are read from Host when the search reaches it.
struct ListedEntry {
  std::string Name;
  std::string Host;
  bool Dot = false;  // "." or "..", shown as a directory whatever Host is
};

struct Search {
  std::vector<ListedEntry> Entries;
  std::size_t Next = 0;
  std::uint8_t AttrSet = 0;
};

// Every search runs to its end or is closed, where its handle goes; the map holds only the searches
// in progress (one per level of a tree that is being emptied).
std::map<std::uint32_t, Search> gSearches;
std::uint32_t gLastHandle = 0;

// OS/2's may-have rule: hidden, system and directory entries need their bits in the set.
bool MayHave(std::uint8_t attr, std::uint8_t attrSet) {
  constexpr std::uint8_t kExclusive = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attr & kExclusive & ~attrSet) == 0;
}

bool Matches(std::string_view mask, std::string_view name) {
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t starMask = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || UpCaseChar(mask[m]) == UpCaseChar(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

bool MatchesMask(std::string_view mask, std::string_view name) {
  if (Matches(mask, name))
    return true;
  // As on OS/2, a trailing ".*" also takes a name with no extension at all: "*.*" is every name.
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos && Matches(mask.substr(0, mask.size() - 2), name);
}

bool NameBefore(const ListedEntry& a, const ListedEntry& b) {
  return Os2NameBefore(a.Name, b.Name);
}

// Reads the directory once and keeps, in order, every name that the mask selects, with "." and
// ".." when the set takes directories; the set's other bits are applied as the search reaches
// each entry.
std::int32_t ReadDirectory(const std::string& dir, std::string_view pattern, std::uint8_t attrSet,
                           std::vector<ListedEntry>& entries) {
  // Without search permission the names could be read but none examined, and the directory would
  // look empty; so both permissions are checked, not only the one that opening needs.
  if (faccessat(AT_FDCWD, dir.c_str(), R_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
    GrantOwnerAccess(dir, OwnerAccess::kListAndSearch);
  DirectoryReader reader(dir);
  if (reader.Error() != 0)
    return reader.Error() == ENOENT ? kPathNotFound : Os2CodeFromErrno(reader.Error());
  while (const char* entryName = reader.Next()) {
    const std::string_view name = entryName;
    if (!IsOs2Name(name) || !MatchesMask(pattern, name))
      continue;
    entries.push_back(ListedEntry{std::string(name), HostChild(dir, name)});
  }
  std::sort(entries.begin(), entries.end(), NameBefore);

  // A subdirectory lists itself and its parent first, as every OS/2 file system does; a drive's
  // root has neither.
  if ((attrSet & kAttrDirectory) != 0 && !IsDriveRoot(dir) && dir != "/") {
    std::vector<ListedEntry> dots;
    for (const std::string_view dot : {".", ".."}) {
      if (!MatchesMask(pattern, dot))
        continue;
      dots.push_back(ListedEntry{std::string(dot), dot == "." ? dir : HostParent(dir), true});
    }
    entries.insert(entries.begin(), dots.begin(), dots.end());
  }
  return kNoError;
}

// Fills record with the next entry of search that is still there and that its set takes; false at
// the end.
bool Advance(Search& search, SearchRecord& record) {
  while (search.Next < search.Entries.size()) {
    const ListedEntry& entry = search.Entries[search.Next++];
    HostEntry facts;
    // An entry that went away since the directory was read is simply not there.
    if (ReadHostEntry(entry.Host, facts) != kNoError)
      continue;
    if (entry.Dot)
      facts.Attr = kAttrDirectory | (facts.Attr & kAttrReadOnly);
    else if (!MayHave(facts.Attr, search.AttrSet))
      continue;
    record.Attr = facts.Attr;
    record.Time = facts.Time;
    record.Size = facts.Size;
    record.Name = ShortString(std::string_view(entry.Name));
    return true;
  }
  return false;
}

void Step(SearchRecord& record) {
  const auto search = gSearches.find(record.Handle);
  if (search == gSearches.end()) {
    DosError = kInvalidHandle;
    return;
  }
  if (!Advance(search->second, record)) {
    gSearches.erase(search);
    DosError = kNoMoreFiles;
    return;
  }
  DosError = kNoError;
}

}  // namespace

void FindFirst(const ShortString& mask, std::uint8_t attrSet, SearchRecord& record) {
  record.Handle = kHandleCreate;
  // The directory part ends at the last separator, "/" included, as it does for the system.
  const std::string_view text = mask.View();
  const std::size_t split = text.find_last_of("\\/:");
  const std::size_t nameStart = split == std::string_view::npos ? 0 : split + 1;
  std::string dir;
  std::int32_t code = HostPathOf(ShortString(text.substr(0, nameStart)), dir);
  Search search;
  search.AttrSet = attrSet;
  if (code == kNoError)
    code = ReadDirectory(dir, text.substr(nameStart), attrSet, search.Entries);
  if (code == kNoError && !Advance(search, record))
    code = kNoMoreFiles;
  DosError = code;
  if (code != kNoError)
    return;
  do {
    ++gLastHandle;
  } while (gLastHandle == kHandleCreate || gSearches.count(gLastHandle) != 0);
  record.Handle = gLastHandle;
  gSearches[record.Handle] = std::move(search);
}

void FindNext(SearchRecord& record) {
  Step(record);
}

void FindClose(SearchRecord& record) {
  gSearches.erase(record.Handle);
}

bool DirectoryExists(const ShortString& path) {
  ScopedSearch search;
  search.FindFirst(path, kAttrAnyEntry);
  return DosError == kNoError && (search.Entry().Attr & kAttrDirectory) != 0;
}

bool MaskMatches(const ShortString& mask, const ShortString& name) {
  return MatchesMask(mask.View(), name.View());
}

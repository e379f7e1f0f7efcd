// The directory search: entries matching a DOS mask, filtered by OS/2's may-have attribute rule,
// sorted by name ignoring a-z case. Results go to DosError: 0 found, 18 no (more) entries, any
// other code a failure of the search itself, which leaves the record as it was.
#pragma once

#include <cstdint>

#include "os2/os2_types.h"
#include "support/short_string.h"

struct SearchRecord {
  std::uint32_t Handle = 0;
  std::uint8_t Attr = 0;
  PackedFileTime Time = 0;
  std::uint32_t Size = 0;
  ShortString Name;
};

// Starts a search for mask with attribute set attrSet and fills record with the first entry.
void FindFirst(const ShortString& mask, std::uint8_t attrSet, SearchRecord& record);
// Fills record with the next entry of its search.
void FindNext(SearchRecord& record);
// Ends the search of record before its end and frees what it holds; DosError stays as it is. A
// search that has run to its end (18) needs none.
void FindClose(SearchRecord& record);

// A search that ends with its scope: the same FindFirst and FindNext on a record of its own, with
// DosError set as they set it, and FindClose for a search still in progress when the scope is left
// or a new one begins, so that leaving a loop early never keeps a listing.
class ScopedSearch {
 public:
  ScopedSearch() = default;
  ScopedSearch(const ScopedSearch&) = delete;
  ScopedSearch& operator=(const ScopedSearch&) = delete;
  ~ScopedSearch() { ::FindClose(record_); }
  void FindFirst(const ShortString& mask, std::uint8_t attrSet) {
    ::FindClose(record_);
    ::FindFirst(mask, attrSet, record_);
  }
  void FindNext() { ::FindNext(record_); }
  // The entry found last; what FindFirst or FindNext left when it failed.
  const SearchRecord& Entry() const { return record_; }

 private:
  SearchRecord record_;
};

// True when a search for path finds a directory there (DosError as the search sets it).
bool DirectoryExists(const ShortString& path);

// True when name matches the DOS mask: a-z case ignored, "*" any run (dots included), "?" one
// character, "*.*" every name.
bool MaskMatches(const ShortString& mask, const ShortString& name);

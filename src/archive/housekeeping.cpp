#include "archive/housekeeping.h"

#include <vector>

#include "os2/directory_search.h"
#include "os2/dos_error.h"
#include "os2/dos_path.h"
#include "os2/file_ref.h"
#include "os2/io_error.h"

namespace {

// True when text + tail keeps all of tail. A path that would be cut at 255 characters names some
// other entry (a shorter name, or "." and ".." made of a name's first dots), so it is never used.
bool Fits(const ShortString& text, const ShortString& tail) {
  return text.Length() + tail.Length() <= ShortString::kCapacity;
}

}  // namespace

int DeleteFiles(const ShortString& mask) {
  std::vector<ShortString> names;
  ScopedSearch search;
  search.FindFirst(mask, kAttrAnyFile);
  while (DosError == 0) {
    names.push_back(search.Entry().Name);
    search.FindNext();
  }
  if (names.size() > 1 && !HoldsWildcard(mask.View()))
    return static_cast<int>(names.size());
  ShortString dir;
  ShortString name;
  ShortString ext;
  SplitPath(mask, dir, name, ext);
  for (const ShortString& found : names) {
    if (!Fits(dir, found))
      continue;
    FileRef file;
    AssignFile(file, dir + found);
    SetFileAttr(file, kAttrArchive);
    EraseFile(file);
    TakeIoError();
  }
  return static_cast<int>(names.size());
}

std::int32_t GetFileTime(PackedFileTime& time, const ShortString& path) {
  FileRef file;
  AssignFile(file, path);
  OpenFile(file);
  std::int32_t code = TakeIoError();
  if (code != 0)
    return code;
  const PackedFileTime value = GetOpenFileTime(file);
  CloseFile(file);
  code = TakeIoError();
  if (code == 0)
    time = value;
  return code;
}

std::int32_t SetFileTime(PackedFileTime time, const ShortString& path) {
  FileRef file;
  AssignFile(file, path);
  OpenFile(file);
  const std::int32_t code = TakeIoError();
  if (code != 0)
    return code;
  SetOpenFileTime(file, time);
  CloseFile(file);
  return TakeIoError();
}

#include "archive/housekeeping.h"

#include <vector>

#include "support/platform/directory.h"
#include "support/platform/directory_search.h"
#include "support/platform/dos_error.h"
#include "support/platform/dos_path.h"
#include "support/platform/file_ref.h"
#include "support/platform/io_error.h"

namespace {

// True when text + tail keeps all of tail. A path that would be cut at 255 characters names some
// other entry (a shorter name, or "." and ".." made of a name's first dots), so it is never used.
bool Fits(const ShortString& text, const ShortString& tail) {
  return text.Length() + tail.Length() <= ShortString::kCapacity;
}

// "C:\..." is already absolute; anything else is resolved once, against the directory current
// now, so that the steps below, which change that directory, all mean the same place.
bool IsDriveAbsolute(const ShortString& path) {
  return path.Length() >= 3 && path.At(2) == ':' && path.At(3) == '\\';
}

}  // namespace

void RemoveDirTree(const ShortString& dir) {
  // An empty path would make ClearDirTree work on the current directory itself.
  if (dir.Empty())
    return;
  const ShortString target = IsDriveAbsolute(dir) ? dir : ExpandPath(dir);
  const ShortString saved = CurrentDir(0);
  ChangeDir(target);
  if (TakeIoError() == 0) {
    ClearDirTree(target);
    // Out of the directory first: one that is current cannot be removed.
    ChangeDir("..");
    TakeIoError();
    RemoveDir(target);
    TakeIoError();
  }
  ChangeDir(saved);
  TakeIoError();
}

void ClearDirTree(ShortString dir) {
  if (dir.Empty() || dir.At(dir.Length()) != '\\') {
    if (!Fits(dir, "\\"))
      return;
    dir += "\\";
  }
  if (!Fits(dir, "*.*"))
    return;
  SearchRecord entry;
  FindFirst(dir + "*.*", kAttrAnyEntry, entry);
  while (DosError == 0) {
    const bool dotEntry = entry.Name == "." || entry.Name == "..";
    if (!dotEntry && Fits(dir, entry.Name)) {
      const ShortString path = dir + entry.Name;
      if ((entry.Attr & kAttrDirectory) != 0) {
        // The current directory follows the recursion, so that no directory is current when the
        // pass over its parent removes it. It goes back up only after it went down: one ".." too
        // many leaves the caller above dir, where a conversion would then run its archivers.
        ChangeDir(entry.Name);
        const bool entered = TakeIoError() == 0;
        ClearDirTree(path);
        if (entered) {
          ChangeDir("..");
          TakeIoError();
        }
        RemoveDir(path);
        TakeIoError();
      } else {
        // Symbolic links arrive here too: the search reports them as files, so a link to a
        // directory outside is erased as itself and its target is never entered.
        FileRef file;
        AssignFile(file, path);
        SetFileAttr(file, 0x00);
        EraseFile(file);
        TakeIoError();
      }
    }
    FindNext(entry);
  }
}

int DeleteFiles(const ShortString& mask) {
  std::vector<ShortString> names;
  SearchRecord entry;
  FindFirst(mask, kAttrAnyFile, entry);
  while (DosError == 0) {
    names.push_back(entry.Name);
    FindNext(entry);
  }
  if (names.size() > 1 && !HoldsWildcard(mask))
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

void GetFileTime(PackedFileTime& time, const ShortString& path) {
  FileRef file;
  AssignFile(file, path);
  OpenFile(file);
  CheckIo();
  const PackedFileTime value = GetOpenFileTime(file);
  CloseFile(file);
  CheckIo();
  time = value;
}

void SetFileTime(PackedFileTime time, const ShortString& path) {
  FileRef file;
  AssignFile(file, path);
  OpenFile(file);
  CheckIo();
  SetOpenFileTime(file, time);
  CloseFile(file);
  CheckIo();
}

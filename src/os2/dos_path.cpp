#include "os2/dos_path.h"

#include "os2/drive_table.h"

namespace {

bool EndsWith(const ShortString& text, std::string_view tail) {
  return text.View().size() >= tail.size() &&
         text.View().substr(text.View().size() - tail.size()) == tail;
}

// Drops a trailing "\." or a trailing "\.." together with the component before it (unless that
// would take the drive's colon).
void TidyEnd(ShortString& result) {
  if (EndsWith(result, "\\.")) {
    DeleteStr(result, result.Length() - 1, 2);
  } else if (EndsWith(result, "\\..")) {
    DeleteStr(result, result.Length() - 2, 3);
    if (!EndsWith(result, ":")) {
      int cut = result.Length();
      while (cut > 0 && result.At(cut) != '\\')
        --cut;
      DeleteStr(result, cut, result.Length() - cut + 1);
    }
  }
}

ShortString WithTrailingBackslash(ShortString dir) {
  if (dir.Length() > 3)
    dir += "\\";
  return dir;
}

}  // namespace

ShortString ExpandPath(const ShortString& path) {
  ShortString absolute;
  if (path.Length() >= 2 && path.At(2) == ':') {
    if (path.Length() >= 3 && path.At(3) == '\\') {
      absolute = path;
    } else {
      const int drive = UpCaseChar(path.At(1)) - 'A' + 1;
      absolute =
          WithTrailingBackslash(DriveCurrentDir(drive)) + CopyStr(path, 3, ShortString::kCapacity);
    }
  } else {
    const ShortString dir = WithTrailingBackslash(DriveCurrentDir(CurrentDrive()));
    absolute = !path.Empty() && path.At(1) == '\\' ? CopyStr(dir, 1, 2) + path : dir + path;
  }

  ShortString result;
  for (int i = 1; i <= absolute.Length(); ++i) {
    const char c = UpCaseChar(absolute.At(i));
    if (c == '\\')
      TidyEnd(result);
    result += ShortString(c);
  }
  TidyEnd(result);
  if (EndsWith(result, ":"))
    result += "\\";
  return result;
}

void SplitPath(const ShortString& whole, ShortString& dir, ShortString& name, ShortString& ext) {
  const ShortString path = whole;  // dir, name or ext may be the very text that is split
  int dirEnd = 0;
  for (int i = 1; i <= path.Length(); ++i) {
    if (path.At(i) == '\\' || path.At(i) == ':')
      dirEnd = i;
  }
  int dot = 0;
  for (int i = dirEnd + 1; i <= path.Length(); ++i) {
    if (path.At(i) == '.')
      dot = i;
  }
  dir = CopyStr(path, 1, dirEnd);
  if (dot == 0) {
    name = CopyStr(path, dirEnd + 1, ShortString::kCapacity);
    ext = ShortString();
  } else {
    name = CopyStr(path, dirEnd + 1, dot - dirEnd - 1);
    ext = CopyStr(path, dot, ShortString::kCapacity);
  }
}

bool HoldsWildcard(std::string_view path) {
  return path.find_first_of("*?") != std::string_view::npos;
}

#include "archive/housekeeping.h"

#include "os2/file_ref.h"
#include "os2/io_error.h"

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

#include "os2/file_info.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "host/host_path.h"
#include "host/os2_error.h"

namespace {

// Hidden, system and archive live in this extended attribute as "0x" and hex digits, the form
// that Wine and Samba read and write too.
constexpr const char* kDosAttributeName = "user.DOSATTRIB";
constexpr std::uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// False when the entry has no readable attribute, or one that does not start with "0x" and a digit.
bool ReadStoredBits(const std::string& host, std::uint8_t& bits) {
  char text[64];
  const ssize_t length = lgetxattr(host.c_str(), kDosAttributeName, text, sizeof text);
  if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || HexValue(text[2]) < 0) {
    return false;
  }
  unsigned value = 0;
  for (ssize_t i = 2; i < length && HexValue(text[i]) >= 0 && value <= 0xFFFF; ++i) {
    value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
  }
  bits = static_cast<std::uint8_t>(value & kStoredBits);
  return true;
}

// What an entry without the attribute shows: files carry archive, dot-names are hidden.
std::uint8_t DefaultBits(bool directory, std::string_view name) {
  std::uint8_t bits = directory ? 0 : kAttrArchive;
  if (!name.empty() && name[0] == '.')
    bits |= kAttrHidden;
  return bits;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::int32_t ReadHostEntry(const std::string& host, HostEntry& entry) {
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0)
    return Os2CodeFromErrnoAt(errno, host);
  const bool directory = S_ISDIR(info.st_mode);
  std::uint8_t bits = 0;
  if (!ReadStoredBits(host, bits))
    bits = DefaultBits(directory, HostBaseName(host));
  entry.Attr = bits;
  if (directory)
    entry.Attr |= kAttrDirectory;
  // A symbolic link has no write bits of its own to clear, so it is never read-only.
  if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
    entry.Attr |= kAttrReadOnly;
  entry.Time = PackFileTime(info.st_mtim.tv_sec);
  entry.Size = directory ? 0
               : static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFU
                   ? 0xFFFFFFFFU
                   : static_cast<std::uint32_t>(info.st_size);
  return kNoError;
}

std::int32_t WriteHostAttributes(const std::string& host, const struct stat& info,
                                 std::uint8_t attrs) {
  const bool link = S_ISLNK(info.st_mode);
  const bool directory = S_ISDIR(info.st_mode);
  const bool readOnly = (attrs & kAttrReadOnly) != 0;
  if (link && readOnly)
    return kAccessDenied;

  mode_t mode = info.st_mode & 07777;
  const mode_t wanted = readOnly ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)
                        : (mode & S_IWUSR) != 0 ? mode
                                                : mode | S_IWUSR;

  const std::uint8_t bits = attrs & kStoredBits;
  std::uint8_t shown = DefaultBits(directory, HostBaseName(host));
  bool known = false;  // shown is what the entry shows now, not only what it shows by default
  const auto readShown = [&] {
    std::uint8_t stored = 0;
    if (ReadStoredBits(host, stored))
      shown = stored;
    known = true;
  };
  // Clearing a tree clears every file's bits before it erases the file. Reading the stored bits
  // only to learn that they must be written would cost a call per file; where the write needs no
  // change of permissions and differs from what the entry shows by default, writing at once
  // leaves the same result.
  if (bits == shown || (!link && (mode & S_IWUSR) == 0))
    readShown();
  if (!known || bits != shown) {
    // Writing an extended attribute needs write permission on the file itself.
    if (!link && (mode & S_IWUSR) == 0) {
      if (chmod(host.c_str(), mode | S_IWUSR) != 0)
        return Os2CodeFromErrno(errno);
      mode |= S_IWUSR;
    }
    char text[8];
    const int length =
        std::snprintf(text, sizeof text, "0x%X", bits | (directory ? kAttrDirectory : 0));
    if (lsetxattr(host.c_str(), kDosAttributeName, text, static_cast<std::size_t>(length), 0) !=
        0) {
      const int error = errno;
      if (!known)
        readShown();
      // Where the entry cannot carry the attribute, only a bit it would not show anyway may go.
      const bool refused = error == ENOTSUP || error == EPERM;
      if (!refused || (bits & ~shown) != 0) {
        if (mode != (info.st_mode & 07777))
          chmod(host.c_str(), info.st_mode & 07777);
        return refused ? kAccessDenied : Os2CodeFromErrno(error);
      }
    }
  }
  if (!link && mode != wanted && chmod(host.c_str(), wanted) != 0)
    return Os2CodeFromErrno(errno);
  return kNoError;
}

PackedFileTime PackFileTime(std::int64_t seconds) {
  const auto host = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&host, &local) == nullptr || local.tm_year < 80)
    return 0x00210000;  // 1980-01-01
  if (local.tm_year > 207)
    return 0xFF9FBF7D;  // 2107-12-31 23:59:58
  const auto date = static_cast<std::uint32_t>(((local.tm_year - 80) << 9) |
                                               ((local.tm_mon + 1) << 5) | local.tm_mday);
  const auto time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | time;
}

bool UnpackFileTime(PackedFileTime packed, std::int64_t& seconds) {
  const int second = static_cast<int>(packed & 31) * 2;
  const int minute = static_cast<int>(packed >> 5 & 63);
  const int hour = static_cast<int>(packed >> 11 & 31);
  const int day = static_cast<int>(packed >> 16 & 31);
  const int month = static_cast<int>(packed >> 21 & 15);
  const int year = static_cast<int>(packed >> 25) + 1980;
  if (second > 58 || minute > 59 || hour > 23 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(month, year)) {
    return false;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t host = std::mktime(&local);
  if (host == static_cast<std::time_t>(-1))
    return false;
  seconds = host;
  return true;
}

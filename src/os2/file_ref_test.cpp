#include "os2/file_ref.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "drive_sandbox.h"
#include "os2/directory.h"
#include "os2/directory_search.h"
#include "os2/dos_error.h"
#include "os2/io_error.h"

namespace {

using FileServices = DriveSandbox;

FileRef Named(const char* name) {
  FileRef file;
  AssignFile(file, name);
  return file;
}

mode_t ModeOf(const std::string& host) {
  struct stat info {};
  EXPECT_EQ(lstat(host.c_str(), &info), 0) << host;
  return info.st_mode & 07777;
}

std::string StoredAttributes(const std::string& host) {
  char text[32] = {};
  const ssize_t length = lgetxattr(host.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  return length < 0 ? "" : std::string(text, static_cast<std::size_t>(length));
}

std::string Contents(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void SetTimes(const std::string& host, std::time_t access, std::time_t modification) {
  timespec times[2] = {};
  times[0].tv_sec = access;
  times[1].tv_sec = modification;
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(FileServices, ReadOnlyRefusesOpenAndEraseUntilCleared) {
  Write(C("WORK/DATA.ARJ"));
  FileRef file = Named("data.arj");
  SetFileAttr(file, 0x21);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(ModeOf(C("WORK/DATA.ARJ")) & 0222, 0U);

  // Also for root, whom the mode alone would not stop.
  OpenFile(file);
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_FALSE(file.Open);
  EraseFile(file);
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_TRUE(Exists(C("WORK/DATA.ARJ")));

  SetFileAttr(file, 0x20);
  EXPECT_EQ(DosError, 0);
  EXPECT_NE(ModeOf(C("WORK/DATA.ARJ")) & S_IWUSR, 0U);
  OpenFile(file);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_TRUE(file.Open);
  OpenFile(file);  // an open file is closed first
  EXPECT_EQ(TakeIoError(), 0);
  CloseFile(file);
  EXPECT_EQ(TakeIoError(), 0);
  CloseFile(file);
  EXPECT_EQ(TakeIoError(), 103);
  EraseFile(file);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_FALSE(Exists(C("WORK/DATA.ARJ")));
}

TEST_F(FileServices, MissingFilesAndDirectories) {
  std::filesystem::create_directories(C("WORK/DIR"));
  const struct {
    const char* Name;
    std::int32_t Code;
  } cases[] = {{"GONE", 2}, {"NO\\GONE", 3}, {"Q:\\GONE", 15}, {"DIR", 5}};
  for (const auto& c : cases) {
    FileRef file = Named(c.Name);
    EraseFile(file);
    EXPECT_EQ(TakeIoError(), c.Code) << c.Name;
    OpenFile(file);
    EXPECT_EQ(TakeIoError(), c.Code) << c.Name;
    EXPECT_FALSE(file.Open);
    if (c.Code != 5) {
      PendingIoError = 7;  // reports only through DosError: the pending code stays as it was
      SetFileAttr(file, 0x20);
      EXPECT_EQ(DosError, c.Code) << c.Name;
      EXPECT_EQ(TakeIoError(), 7) << c.Name;
    }
  }
  EXPECT_TRUE(Exists(C("WORK/DIR")));
}

TEST_F(FileServices, AttributesLiveInTheModeAndAnExtendedAttribute) {
  if (!KeepsExtendedAttributes())
    GTEST_SKIP() << "the temporary directory keeps no user xattrs";
  Write(C("WORK/F"));
  chmod(C("WORK/F").c_str(), 0666);
  FileRef file = Named("F");
  SetFileAttr(file, 0x27);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(ModeOf(C("WORK/F")), 0444U);
  EXPECT_EQ(StoredAttributes(C("WORK/F")), "0x26");
  SearchRecord record;
  FindFirst("F", 0x27, record);
  EXPECT_EQ(record.Attr, 0x27);

  SetFileAttr(file, 0x00);  // clearing read-only gives the owner write, nobody else
  EXPECT_EQ(ModeOf(C("WORK/F")), 0644U);
  EXPECT_EQ(StoredAttributes(C("WORK/F")), "0x0");
  FindFirst("F", 0x27, record);
  EXPECT_EQ(record.Attr, 0x00);

  std::filesystem::create_directories(C("WORK/DIR"));
  FileRef dir = Named("DIR");
  SetFileAttr(dir, 0x02);
  EXPECT_EQ(DosError, 0);
  FindFirst("DIR", 0x37, record);
  EXPECT_EQ(record.Attr, 0x12);
  FindFirst("DIR", 0x27, record);
  EXPECT_EQ(DosError, 18);
}

TEST_F(FileServices, TimeStampsInTwoSecondStepsChangeOnlyTheModificationTime) {
  Write(C("WORK/OLD.ARJ"), "old");
  Write(C("WORK/NEW.ZIP"), "new contents");
  const std::time_t written = LocalTime(1996, 3, 15, 10, 20, 31);
  const std::time_t accessed = LocalTime(2001, 2, 3, 4, 5, 6);
  SetTimes(C("WORK/OLD.ARJ"), accessed, written);
  SetTimes(C("WORK/NEW.ZIP"), accessed, accessed);

  FileRef old = Named("OLD.ARJ");
  OpenFile(old);
  ASSERT_EQ(TakeIoError(), 0);
  const PackedFileTime time = GetOpenFileTime(old);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(time, 0x206F528FU);
  CloseFile(old);

  FileRef fresh = Named("NEW.ZIP");
  OpenFile(fresh);
  ASSERT_EQ(TakeIoError(), 0);
  SetOpenFileTime(fresh, time);
  EXPECT_EQ(DosError, 0);
  for (const PackedFileTime invalid : {0x21A00000U, 0x205E0000U, 0x206F5F80U, 0x206F529EU}) {
    SetOpenFileTime(fresh, invalid);  // month 13, 30 February, minute 60, second 60
    EXPECT_EQ(DosError, 87) << std::hex << invalid;
  }
  CloseFile(fresh);
  struct stat info {};
  ASSERT_EQ(stat(C("WORK/NEW.ZIP").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, written - 1);
  EXPECT_EQ(info.st_atim.tv_sec, accessed);
  EXPECT_EQ(Contents(C("WORK/NEW.ZIP")), "new contents");

  EXPECT_EQ(GetOpenFileTime(fresh), 0U);  // closed
  EXPECT_EQ(DosError, 6);
}

TEST_F(FileServices, DirectoryPermissionsNeverProtectTheirEntries) {
  Write(C("WORK/LOCKED/F"));
  std::filesystem::create_directories(C("WORK/LOCKED/SUB"));
  Write(C("WORK/SHUT/G"));
  Write(C("WORK/LISTED/H"));
  chmod(C("WORK/LOCKED").c_str(), 0500);
  chmod(C("WORK/SHUT").c_str(), 0000);
  chmod(C("WORK/LISTED").c_str(), 0400);  // its names can be read, but not examined

  FileRef file = Named("LOCKED\\F");
  EraseFile(file);
  EXPECT_EQ(TakeIoError(), 0);
  RemoveDir("LOCKED\\SUB");
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_FALSE(Exists(C("WORK/LOCKED/F")));
  EXPECT_FALSE(Exists(C("WORK/LOCKED/SUB")));

  ChangeDir("SHUT");
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK\\SHUT");
  SearchRecord record;
  FindFirst("*.*", 0x27, record);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(record.Name.Str(), "G");
  FindFirst("C:\\WORK\\LISTED\\*.*", 0x27, record);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(record.Name.Str(), "H");
}

}  // namespace

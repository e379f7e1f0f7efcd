#include "os2/directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drive_sandbox.h"
#include "host/host_tree.h"
#include "os2/drive_table.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"
#include "os2/process_environment.h"

namespace {

using Directories = DriveSandbox;

TEST_F(Directories, ChangeDirKeepsOneCurrentDirectoryPerDrive) {
  std::filesystem::create_directories(D("ARC/SUB"));
  std::filesystem::create_directories(C("WORK/Sub"));

  ChangeDir("");
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK");

  ChangeDir("d:\\arc\\sub");
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "D:\\ARC\\SUB");
  EXPECT_EQ(CurrentDir(3).Str(), "C:\\WORK");
  EXPECT_EQ(HostCwd(), D("ARC/SUB"));

  ChangeDir("C:");  // the drive only: its directory stays
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK");
  EXPECT_EQ(HostCwd(), C("WORK"));

  ChangeDir("D:");
  EXPECT_EQ(CurrentDir(0).Str(), "D:\\ARC\\SUB");
  ChangeDir("..\\..\\..");
  EXPECT_EQ(CurrentDir(0).Str(), "D:\\");
  EXPECT_EQ(HostCwd(), D());

  ChangeDir("c:sub");  // relative to C:'s own directory; the name as it is on disk
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK\\Sub");

  ChangeDir("d:/arc");  // "/" after a drive separates like "\", never starts a host path
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "D:\\ARC");
  EXPECT_EQ(HostCwd(), D("ARC"));

  ChangeDir("D:");
  ChangeDir(ShortString(C("WORK").c_str()));  // a host path makes its drive current
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK");
  EXPECT_EQ(HostCwd(), C("WORK"));
  ChangeDir("/usr");  // on no drive
  EXPECT_EQ(TakeIoError(), 15);
  EXPECT_EQ(HostCwd(), C("WORK"));
}

TEST_F(Directories, FreshDrivesSeeOnlyTheHostDirectoryAndAreGivenBack) {
  std::filesystem::create_directories(D("ARC"));
  ChangeDir("d:\\arc");
  ChangeDir("c:\\work");
  ASSERT_EQ(TakeIoError(), 0);
  ASSERT_EQ(CurrentDir(4).Str(), "D:\\ARC");
  std::string inside;
  WithFreshDrives([&] { inside = CurrentDir(0).Str() + " " + CurrentDir(4).Str(); });
  // A program started now knows only the host's current directory: D: is at its root.
  EXPECT_EQ(inside, "C:\\WORK D:\\");
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK");
  EXPECT_EQ(CurrentDir(4).Str(), "D:\\ARC");
}

TEST_F(Directories, ChangeDirFailures) {
  Write(C("WORK/FILE"));
  struct Case {
    const char* Path;
    std::int32_t Code;
  };
  const Case cases[] = {
      {"Q:", 15}, {"q:\\x", 15}, {"[:", 15}, {"MISSING", 3}, {"FILE", 3}, {"\\NO\\SUCH", 3},
  };
  for (const Case& c : cases) {
    ChangeDir(c.Path);
    EXPECT_EQ(TakeIoError(), c.Code) << c.Path;
    EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK") << c.Path;
    EXPECT_EQ(HostCwd(), C("WORK")) << c.Path;
  }
  ChangeDir("D:\\MISSING");  // the drive changes before the directory fails
  EXPECT_EQ(TakeIoError(), 3);
  EXPECT_EQ(CurrentDir(0).Str(), "D:\\");
}

TEST_F(Directories, MakeAndRemove) {
  Write(C("WORK/FULL/x"));
  Write(C("WORK/FILE"));
  MakeDir("NEW");
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(C("WORK/NEW")));
  const struct {
    void (*Service)(const ShortString&);
    const char* Path;
    std::int32_t Code;
  } cases[] = {
      {MakeDir, "new", 5},       {MakeDir, "NO\\SUCH", 3}, {MakeDir, "Q:\\X", 15},
      {RemoveDir, "MISSING", 3}, {RemoveDir, "FULL", 5},   {RemoveDir, "C:\\WORK", 16},
      {RemoveDir, "D:\\", 16},   {RemoveDir, "FILE", 3},   {RemoveDir, "new", 0},
  };
  for (const auto& c : cases) {
    c.Service(c.Path);
    EXPECT_EQ(TakeIoError(), c.Code) << c.Path;
  }
  EXPECT_FALSE(Exists(C("WORK/NEW")));

  // Any drive's current directory is protected, not only the current drive's.
  std::filesystem::create_directories(D("HELD"));
  ChangeDir("D:\\HELD");
  ChangeDir("C:");
  RemoveDir("D:\\HELD");
  EXPECT_EQ(TakeIoError(), 16);
  EXPECT_TRUE(Exists(D("HELD")));

  // The same when its device and inode are known, as a descriptor of it shows them.
  DrivePath held;
  ASSERT_EQ(MapDrivePath("D:\\HELD", held), 0);
  struct stat info {};
  ASSERT_EQ(stat(D("HELD").c_str(), &info), 0);
  const HostDirIdentity known{info.st_dev, info.st_ino};
  RemoveDir(held, known);
  EXPECT_EQ(TakeIoError(), 16);
  EXPECT_TRUE(Exists(D("HELD")));
  ChangeDir("D:\\");
  ChangeDir("C:");
  RemoveDir(held, known);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_FALSE(Exists(D("HELD")));
}

TEST_F(Directories, SearchFileTakesFilesOnly) {
  Write(C("WORK/HERE.CTL"));
  Write(D("TOOLS/There.Ctl"));
  std::filesystem::create_directories(C("WORK/DIR.CTL"));
  Write(D("TOOLS/DIR.CTL"));
  EXPECT_EQ(SearchFile("here.ctl").Str(), "C:\\WORK\\HERE.CTL");
  EXPECT_EQ(SearchFile("D:\\TOOLS\\there.ctl").Str(), "D:\\TOOLS\\THERE.CTL");
  // A directory does not count as found.
  EXPECT_EQ(SearchFile("DIR.CTL").Str(), "");
  EXPECT_EQ(SearchFile("D:\\TOOLS\\DIR.CTL").Str(), "D:\\TOOLS\\DIR.CTL");
  EXPECT_TRUE(FileExists("C:\\WORK\\here.ctl"));
  EXPECT_FALSE(FileExists("C:\\WORK\\MISSING.CTL"));
  EXPECT_FALSE(FileExists("Q:\\HERE.CTL"));
}

TEST_F(Directories, ExeDirIsTheProgramsDirectory) {
  // The test program itself lies outside the sandbox, so the host root is C: here.
  std::filesystem::current_path("/");
  unsetenv("DUV2_DRIVES");
  EXPECT_FALSE(StartDrives());
  char name[] = "duv2_unit_tests";
  char* argv[] = {name, nullptr};
  EXPECT_FALSE(StartProcess(1, argv));
  std::string expected =
      "C:" + std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  for (char& ch : expected) {
    if (ch == '/')
      ch = '\\';
  }
  EXPECT_EQ(ExeDir().Str(), ShortString(expected).Str());
}

}  // namespace

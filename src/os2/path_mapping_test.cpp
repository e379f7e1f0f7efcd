#include "os2/path_mapping.h"
#include "os2/drive_table.h"
#include "os2/os2_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "drive_sandbox.h"
#include "os2/directory.h"
#include "os2/end_program.h"
#include "os2/io_error.h"

namespace {

using Drives = DriveSandbox;

// Starts the drives as MapDrives does, and ends as a program ends on what StartDrives returns.
[[noreturn]] void StartDrivesOrEnd(const std::string& drives, const std::string& cwd) {
  setenv("DUV2_DRIVES", drives.c_str(), 1);
  std::filesystem::current_path(cwd);
  EndProgram(StartDrives());
}

std::string Host(const ShortString& path) {
  std::string host;
  EXPECT_EQ(HostPathOf(path, host), 0) << path.Str();
  return host;
}

TEST_F(Drives, MapsPathsInsideTheirDrive) {
  std::filesystem::create_directories(C("WORK/SUB"));
  struct Case {
    const char* Path;
    std::string Host;
  };
  const Case cases[] = {
      {"data.arj", C("WORK/data.arj")},
      {"SUB\\x", C("WORK/SUB/x")},
      {"C:\\WORK\\.\\SUB\\..\\y", C("WORK/y")},
      {"\\..\\..\\x", C("x")},
      {"C:..\\..\\..", C()},
      {"a/../../../../etc", C("etc")},
      {"D:x.zip", D("x.zip")},
      {"d:\\", D()},
      {"C:\\WORK\\\\SUB\\", C("WORK/SUB")},
      {"", C("WORK")},
      {"/etc/passwd", "/etc/passwd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Host(c.Path), c.Host) << c.Path;

  std::string host = "unchanged";
  EXPECT_EQ(HostPathOf("Q:\\x", host), 15);
  EXPECT_EQ(HostPathOf("1:x", host), 15);
  EXPECT_EQ(host, "unchanged");
}

TEST_F(Drives, LooksUpNamesIgnoringCaseAndTakesTheFirstInByteOrder) {
  Write(C("WORK/ReadMe"));
  Write(C("WORK/README"));
  Write(C("WORK/Dir/File.Txt"));
  Write(C("WORK/a|b"));
  // Exact spelling first; otherwise the first of "README" < "ReadMe" in byte order.
  EXPECT_EQ(Host("ReadMe"), C("WORK/ReadMe"));
  EXPECT_EQ(Host("readme"), C("WORK/README"));
  EXPECT_EQ(Host("C:\\WORK\\DIR\\FILE.TXT"), C("WORK/Dir/File.Txt"));
  // A missing name keeps its spelling, also below a directory found by case.
  EXPECT_EQ(Host("DIR\\NEW\\X"), C("WORK/Dir/NEW/X"));
  // A host name that OS/2 cannot hold is never matched.
  EXPECT_EQ(Host("A|B"), C("WORK/A|B"));
}

// A directory whose names the program was told is not read while it is told: a name that it holds
// in another case as told is found, one put there without telling is not, until the scope ends.
TEST_F(Drives, TakesTheNamesItWasToldOfADirectory) {
  Write(C("WORK/New.Tar"));
  {
    const ScopedKnownNames told(C("WORK"), {"Data.Tar", "a|b"});
    EXPECT_EQ(Host("DATA.TAR"), C("WORK/Data.Tar"));
    EXPECT_EQ(Host("NEW.TAR"), C("WORK/NEW.TAR"));
    EXPECT_EQ(Host("A|B"), C("WORK/A|B"));
    EXPECT_EQ(Host("C:\\WORK\\NEW.TAR\\X"), C("WORK/NEW.TAR/X"));
  }
  EXPECT_EQ(Host("NEW.TAR"), C("WORK/New.Tar"));
}

// Several paths mapped at one moment map as each alone would, found or new, in any case and on
// any drive; a code for each, also for a drive that is not there.
TEST_F(Drives, MapsSeveralPathsAtOnceAsEachAlone) {
  std::filesystem::create_directories(C("WORK/Swap.2"));
  Write(C("WORK/swap.3.chk"));
  Write(C("WORK/Swap.3.CHK"));
  std::filesystem::create_directories(D("IN"));
  const std::vector<ShortString> paths = {"C:\\WORK\\SWAP.2",
                                          "C:\\WORK\\SWAP.2.CHK",
                                          "C:\\WORK\\SWAP.3.CHK",
                                          "SWAP.4",
                                          "D:\\in",
                                          "Q:\\x"};
  std::vector<DrivePath> mapped;
  const std::vector<std::int32_t> codes = MapDrivePaths(paths, mapped);
  ASSERT_EQ(codes.size(), paths.size());
  ASSERT_EQ(mapped.size(), paths.size());
  for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
    DrivePath alone;
    ASSERT_EQ(MapDrivePath(paths[i], alone), 0) << paths[i].Str();
    EXPECT_EQ(codes[i], 0) << paths[i].Str();
    EXPECT_EQ(mapped[i].Host, alone.Host) << paths[i].Str();
    EXPECT_EQ(mapped[i].Found, alone.Found) << paths[i].Str();
    EXPECT_EQ(mapped[i].Drive, alone.Drive) << paths[i].Str();
    EXPECT_EQ(mapped[i].Parts, alone.Parts) << paths[i].Str();
  }
  EXPECT_EQ(mapped[1].Host, C("WORK/SWAP.2.CHK"));
  EXPECT_FALSE(mapped[1].Found);
  EXPECT_EQ(mapped[2].Host, C("WORK/Swap.3.CHK"));
  EXPECT_TRUE(mapped[2].Found);
  EXPECT_EQ(codes.back(), 15);
}

// A path mapped once is entered later as ChangeDir would enter it, on its own drive, also after
// the name was removed and made again: no lookup, so the spelling found at the mapping stays.
TEST_F(Drives, EntersAPathMappedBefore) {
  std::filesystem::create_directories(C("WORK/Swap"));
  std::filesystem::create_directories(D("IN"));
  DrivePath swap;
  ASSERT_EQ(MapDrivePath("C:\\WORK\\SWAP", swap), 0);
  EXPECT_EQ(swap.Host, C("WORK/Swap"));
  EXPECT_TRUE(swap.Found);
  DrivePath missing;
  ASSERT_EQ(MapDrivePath("C:\\WORK\\NEW", missing), 0);
  EXPECT_EQ(missing.Host, C("WORK/NEW"));
  EXPECT_FALSE(missing.Found);
  DrivePath in;
  ASSERT_EQ(MapDrivePath("D:\\in", in), 0);
  EXPECT_EQ(in.Host, D("IN"));
  EXPECT_EQ(in.Drive, 4);

  ASSERT_EQ(EnterDirectory(in), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "D:\\IN");
  std::filesystem::remove(C("WORK/Swap"));
  EXPECT_EQ(EnterDirectory(swap), 3);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK");
  std::filesystem::create_directories(C("WORK/Swap"));
  ASSERT_EQ(EnterDirectory(swap), 0);
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\WORK\\Swap");
  EXPECT_EQ(CurrentDir(4).Str(), "D:\\IN");
  EXPECT_EQ(std::filesystem::current_path(), C("WORK/Swap"));
  DrivePath unmapped;
  EXPECT_EQ(MapDrivePath("Q:\\x", unmapped), 15);
}

TEST_F(Drives, TranslatesHostPathsBack) {
  ShortString path;
  ASSERT_TRUE(Os2PathOf(C("WORK/Sub/x.Zip"), path));
  EXPECT_EQ(path.Str(), "C:\\WORK\\Sub\\x.Zip");
  ASSERT_TRUE(Os2PathOf(D(), path));
  EXPECT_EQ(path.Str(), "D:\\");
  ASSERT_TRUE(Os2PathOf("x", path));
  EXPECT_EQ(path.Str(), "C:\\WORK\\x");
  EXPECT_FALSE(Os2PathOf("/usr/bin", path));
  EXPECT_FALSE(Os2PathOf(C(std::string(250, 'x') + "/" + std::string(10, 'y')), path));
}

TEST_F(Drives, ShowsPathsInHostTermsRelativeToTheStartDirectory) {
  Write(C("WORK/Sub/a b.Zip"));
  // At or below the start directory, relative, in the case of the names on disk.
  EXPECT_EQ(ShownPath("C:\\WORK\\SUB\\A B.ZIP"), "Sub/a b.Zip");
  EXPECT_EQ(ShownPath("sub\\NEW.7z"), "Sub/NEW.7z");
  EXPECT_EQ(ShownPath("C:\\WORK\\"), ".");
  // Elsewhere, absolute; a sibling whose name begins alike is not below it.
  EXPECT_EQ(ShownPath("D:\\x.zip"), D("x.zip"));
  EXPECT_EQ(ShownPath("C:\\WORKS\\x"), C("WORKS/x"));
  // No name breaks the line, and what no drive holds is shown as given.
  EXPECT_EQ(ShownHostPath(C("WORK/a\nb\\c")), "a\\x0Ab\\\\c");
  EXPECT_EQ(ShownPath("Q:\\x"), "Q:\\x");
  EXPECT_EQ(ShownPath("Q:\\x\ny"), "Q:\\\\x\\x0Ay");
}

TEST_F(Drives, StartOnTheDriveWithTheLongestPrefix) {
  std::filesystem::create_directories(C("WORK/IN"));
  MapDrives("c=" + c_ + ";;e=" + C("WORK") + ";", C("WORK/IN"));
  EXPECT_EQ(CurrentDir(0).Str(), "E:\\IN");
  EXPECT_EQ(CurrentDir(3).Str(), "C:\\");
  EXPECT_EQ(CurrentDir(4).Str(), "D:\\");  // no longer mapped: nothing after the root
  std::string host;
  EXPECT_EQ(HostPathOf("D:\\x", host), 15);
  EXPECT_EQ(HostPathOf("H:\\x", host), 15);  // a drive table gives no home drive
}

// text as a literal part of a death test's extended regular expression.
std::string Literal(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos)
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

TEST_F(Drives, AnUnusableEntryEndsTheProgramNamingIt) {
  const std::string file = C("WORK/FILE");
  std::ofstream(file) << "x";
  const std::string entries[] = {
      "C",         "C=",  "CC=/",  "1=/",      "=/",
      " C=/",      "C:/", "C=tmp", "C=./WORK", "C=" + C("MISSING"),
      "C=" + file,
  };
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    // Reported whole, also after a usable entry.
    EXPECT_EXIT(StartDrivesOrEnd("D=" + d_ + ";" + entry + ";Z=/", C("WORK")),
                ::testing::ExitedWithCode(78),
                "^duv2: DUV2_DRIVES entry \"" + Literal(entry) + "\" [^\n]+\n$");
  }
}

TEST_F(Drives, WithoutADriveTableHIsTheHomeDirectory) {
  std::filesystem::create_directories(C("HOME/ME/IN"));
  std::filesystem::create_symlink(C("HOME/ME"), C("LINK"));
  const char* saved = std::getenv("HOME");
  const std::string savedHome = saved != nullptr ? saved : "";
  struct Case {
    std::string Home;
    bool Mapped;
  };
  const Case cases[] = {
      {C("HOME/ME"), true},    {C("LINK"), true},  // made canonical
      {C("HOME/NONE"), false}, {"HOME/ME", false}, {"", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Home);
    setenv("HOME", test.Home.c_str(), 1);
    unsetenv("DUV2_DRIVES");
    std::filesystem::current_path(C("HOME/ME/IN"));
    EXPECT_FALSE(StartDrives());
    std::string host;
    if (test.Mapped) {
      EXPECT_EQ(CurrentDir(0).Str(), "H:\\IN");  // the longest prefix is the home
      EXPECT_EQ(HostPathOf("H:\\x", host), 0);
      EXPECT_EQ(host, C("HOME/ME/x"));
    } else {
      EXPECT_EQ(HostPathOf("H:\\x", host), 15);
    }
    EXPECT_EQ(HostPathOf("C:\\x", host), 0);
    EXPECT_EQ(host, "/x");
  }
  if (saved != nullptr)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(Drives, CIsTheHostRootUnlessMapped) {
  MapDrives("D=" + d_, C("WORK"));
  std::string expected = "C:" + C("WORK");
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(CurrentDir(0).Str(), expected);
}

TEST_F(Drives, ACurrentDirectoryOnNoDriveIsRuntimeError15) {
  EXPECT_EXIT(StartDrivesOrEnd("D=" + d_ + ";C=" + c_, root_), ::testing::ExitedWithCode(15),
              "Runtime error 15 at");
}

}  // namespace

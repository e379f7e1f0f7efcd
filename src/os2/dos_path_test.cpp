#include "os2/dos_path.h"

#include <gtest/gtest.h>

#include <string>

#include "drive_sandbox.h"
#include "os2/directory.h"

namespace {

using PathTexts = DriveSandbox;

TEST_F(PathTexts, ExpandPathAgainstTheCurrentDriveAndDirectory) {
  struct Case {
    const char* Path;
    const char* Expanded;
  };
  const Case cases[] = {
      {"data.arj", "C:\\WORK\\DATA.ARJ"},
      {"..\\x.zip", "C:\\X.ZIP"},
      {"\\arc\\*.zip", "C:\\ARC\\*.ZIP"},
      {"d:x.zip", "D:\\X.ZIP"},
      {"c:\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"C:\\..", "C:\\"},
      {"C:\\A\\", "C:\\A\\"},
      {"C:\\A\\.", "C:\\A"},
      {"C:\\A\\..", "C:\\"},
      {"C:", "C:\\WORK\\"},
      {"d:", "D:\\"},
      {"C:\\A\\\\B", "C:\\A\\\\B"},
      {"\\\\server\\share", "C:\\\\SERVER\\SHARE"},
      {"a?b/..\\c", "C:\\WORK\\A?B/..\\C"},
      {"\xe4x", "C:\\WORK\\\xe4X"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandPath(c.Path).Str(), c.Expanded) << c.Path;

  ChangeDir("\\");
  EXPECT_EQ(CurrentDir(0).Str(), "C:\\");
  EXPECT_EQ(ExpandPath("x").Str(), "C:\\X");
  EXPECT_EQ(ExpandPath("..").Str(), "C:\\");

  // The text is cut at 255 characters before it is tidied.
  const std::string longName(300, 'n');
  EXPECT_EQ(ExpandPath(ShortString(longName)).Str(), "C:\\" + std::string(252, 'N'));
}

TEST(SplitPath, GivesDirectoryNameAndExtension) {
  struct Case {
    const char* Path;
    const char* Dir;
    const char* Name;
    const char* Ext;
  };
  const Case cases[] = {
      {"C:\\ARC\\DATA.ARJ", "C:\\ARC\\", "DATA", ".ARJ"},
      {"A.B.C", "", "A.B", ".C"},
      {"C:\\X.Y\\DATA", "C:\\X.Y\\", "DATA", ""},
      {"C:DATA.ZIP", "C:", "DATA", ".ZIP"},
      {".ZIP", "", "", ".ZIP"},
      {"DATA.", "", "DATA", "."},
      {"C:\\ARC\\", "C:\\ARC\\", "", ""},
      {"", "", "", ""},
      {"a/b.c/d", "", "a/b", ".c/d"},
  };
  for (const Case& c : cases) {
    ShortString dir = "old";
    ShortString name = "old";
    ShortString ext = "old";
    SplitPath(c.Path, dir, name, ext);
    EXPECT_EQ(dir.Str(), c.Dir) << c.Path;
    EXPECT_EQ(name.Str(), c.Name) << c.Path;
    EXPECT_EQ(ext.Str(), c.Ext) << c.Path;
  }
  ShortString text = "C:\\ARC\\DATA.ARJ";
  ShortString name;
  ShortString ext;
  SplitPath(text, text, name, ext);
  EXPECT_EQ(text.Str(), "C:\\ARC\\");
  EXPECT_EQ(name.Str(), "DATA");
}

}  // namespace

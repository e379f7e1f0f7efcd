#include "os2/file_move.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os2/io_error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FileMove, GivesTheNewNameButNeverReplaces) {
  const ScratchDir scratch("duv2-move");
  const fs::path dir = scratch.Path();
  const auto name = [&](const char* leaf) { return ShortString((dir / leaf).string()); };
  std::ofstream(dir / "part") << "new";
  std::ofstream(dir / "taken") << "old";
  fs::create_directory(dir / "folder");
  PendingIoError = 0;

  MoveFile(name("part"), name("taken"));
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_EQ(Contents(dir / "taken"), "old");
  MoveFile(name("part"), name("folder"));
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  MoveFile(name("missing"), name("free"));
  EXPECT_EQ(TakeIoError(), 2);

  MoveFile(name("part"), name("free"));
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_FALSE(fs::exists(dir / "part"));
  EXPECT_EQ(Contents(dir / "free"), "new");
}

TEST(FileMove, PrivateNameStaysBesideAndWithinTheLimit) {
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(PrivateNameBeside("C:\\TOOLS\\DUV2.CTL").Str(), "C:\\TOOLS\\DUV2.CTL$" + pid);
  const ShortString full(std::string(255, 'x'));
  const ShortString beside = PrivateNameBeside(full);
  EXPECT_EQ(beside.Length(), 255);
  EXPECT_EQ(beside.Str(), std::string(255 - pid.size() - 1, 'x') + "$" + pid);
}

}  // namespace

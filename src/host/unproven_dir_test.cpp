#include "host/unproven_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace {

constexpr std::uint64_t kArchiveDevice = 1;
constexpr std::uint64_t kArchiveInode = 2;

void Write(const std::filesystem::path& path) {
  std::ofstream(path) << "x";
}

// Remove takes what the program wrote by its name, and whatever else an archiver left in the
// directory (a packer's temporary file, a directory) by listing it; with or without the private
// directory inside, and whether the new archive is still there or was moved out.
TEST(UnprovenDir, RemoveLeavesNothingWhateverIsLeftInIt) {
  struct Case {
    bool Inner;
    bool Written;
    bool Others;
  };
  const Case cases[] = {
      {false, false, false}, {false, true, false}, {false, true, true},
      {true, false, false},  {true, true, false},  {true, true, true},
  };
  for (const Case& c : cases) {
    const ScratchDir scratch;
    const std::string path = scratch.Path() + "/.A.ZIP.duv2";
    UnprovenDir dir;
    ASSERT_EQ(dir.Make(path, "A.TAR", kArchiveDevice, kArchiveInode, c.Inner), UnprovenMade::kMade);
    const std::filesystem::path work =
        c.Inner ? std::filesystem::path(path) / dir.InnerName() : std::filesystem::path(path);
    if (c.Written) {
      Write(work / "A.TAR");
      ASSERT_EQ(dir.NoteWritten(), WrittenNote::kNoted);
      EXPECT_TRUE(dir.StillWritten());
    }
    if (c.Others) {
      Write(work / "zi123456");
      std::filesystem::create_directories(work / "sub" / "deeper");
      Write(work / "sub" / "deeper" / "x");
      Write(std::filesystem::path(path) / "beside");
    }
    dir.Remove();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)))
        << c.Inner << c.Written << c.Others;
  }
}

// A directory put at the name in place of the one made is never removed, nor emptied by name.
TEST(UnprovenDir, RemoveLeavesADirectoryThatTookTheName) {
  const ScratchDir scratch;
  const std::string path = scratch.Path() + "/.A.ZIP.duv2";
  UnprovenDir dir;
  ASSERT_EQ(dir.Make(path, "A.TAR", kArchiveDevice, kArchiveInode, false), UnprovenMade::kMade);
  std::filesystem::rename(path, scratch.Path() + "/moved");
  std::filesystem::create_directory(path);
  Write(std::filesystem::path(path) / "A.TAR");
  dir.Remove();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path) / "A.TAR"));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path() + "/moved"));
}

}  // namespace

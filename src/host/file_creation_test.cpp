#include "host/file_creation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "os2/process.h"
#include "scratch_dir.h"

namespace {

const std::string kChild = std::string(DUV2_TEST_PROGRAMS_DIR) + "/child_status";

// Files and directories of the program and of the programs it starts are its user's alone while
// the scope lasts; after it, the permissions the process started with come back.
TEST(ScopedFileCreation, PrivateMasksGroupAndOthersForTheProcessAndItsChildren) {
  const ScratchDir scratch("duv2-process");
  const std::string& dir = scratch.Path();
  const mode_t outside = umask(027);
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
  };
  {
    const ScopedFileCreation creation(FileCreation::kPrivate);
    std::ofstream(dir + "/own") << "x";
    mkdir((dir + "/sub").c_str(), 0777);
    ExecProgram(kChild.c_str(), ShortString(std::string_view("record " + dir + "/child")));
  }
  std::ofstream(dir + "/after") << "x";
  EXPECT_EQ(modeOf(dir + "/own"), 0600u);
  EXPECT_EQ(modeOf(dir + "/sub"), 0700u);
  EXPECT_EQ(modeOf(dir + "/child"), 0600u);
  EXPECT_EQ(modeOf(dir + "/after"), 0640u);
  umask(outside);
}

// An archiver that masks the modes it restores gives back a group-writable file only with no umask
// at all; scopes inside scopes give back the mode of the scope around them, and the start umask
// comes back at the end.
TEST(ScopedFileCreation, NestedScopesGiveBackTheModeAroundThem) {
  const ScratchDir scratch("duv2-process");
  const std::string& dir = scratch.Path();
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  const mode_t outside = umask(027);
  {
    const ScopedFileCreation creation(FileCreation::kPrivate);
    {
      const ScopedFileCreation unmasked(FileCreation::kUnmasked);
      mkdir((dir + "/shared").c_str(), 0777);
      ExecProgram(kChild.c_str(), ShortString(std::string_view("record " + dir + "/child")));
      {
        const ScopedFileCreation asStarted(FileCreation::kAsStarted);
        std::ofstream(dir + "/started") << "x";
      }
      std::ofstream(dir + "/unmasked") << "x";
    }
    std::ofstream(dir + "/private") << "x";
  }
  std::ofstream(dir + "/after") << "x";
  EXPECT_EQ(modeOf(dir + "/shared"), 0777u);
  EXPECT_EQ(modeOf(dir + "/child"), 0666u);
  EXPECT_EQ(modeOf(dir + "/started"), 0640u);
  EXPECT_EQ(modeOf(dir + "/unmasked"), 0666u);
  EXPECT_EQ(modeOf(dir + "/private"), 0600u);
  EXPECT_EQ(modeOf(dir + "/after"), 0640u);
  umask(outside);
}

}  // namespace

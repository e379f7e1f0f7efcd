#include "host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace {

// The run directory holds the logs of archives passed over: it must be new, the user's alone
// whatever the umask, and a failure must leave no path that a caller could write into.
TEST(MakeRunDirectory, MakesANewPrivateDirectoryOrGivesTheCode) {
  const ScratchDir scratch("duv2-host-files");
  const std::string prefix = scratch.Path() + "/RUN.LOG-";
  const mode_t outside = umask(0);
  int code = -1;
  const std::string first = MakeRunDirectory(prefix, code);
  EXPECT_EQ(code, 0);
  const std::string second = MakeRunDirectory(prefix, code);
  umask(outside);
  EXPECT_EQ(code, 0);
  EXPECT_NE(first, second);
  for (const std::string& made : {first, second}) {
    EXPECT_EQ(made.substr(0, prefix.size()), prefix);
    EXPECT_EQ(made.size(), prefix.size() + 6);
    struct stat info {};
    ASSERT_EQ(lstat(made.c_str(), &info), 0) << made;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  code = 0;
  EXPECT_EQ(MakeRunDirectory(scratch.Path() + "/missing/RUN.LOG-", code), "");
  EXPECT_NE(code, 0);
}

// A link is removed as itself, never its target; a directory that still holds a file stays.
TEST(RemoveHostFile, RemovesTheLinkAndLeavesAFullDirectory) {
  const ScratchDir scratch("duv2-host-files");
  const std::string dir = scratch.Path() + "/dir";
  const std::string target = scratch.Path() + "/target";
  const std::string link = scratch.Path() + "/link";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::ofstream(dir + "/kept") << "x";
  std::ofstream(target) << "x";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(RemoveHostFile(link), 0);
  EXPECT_NE(access(link.c_str(), F_OK), 0);
  EXPECT_EQ(access(target.c_str(), F_OK), 0);
  EXPECT_NE(RemoveHostFile(scratch.Path() + "/missing"), 0);
  EXPECT_NE(RemoveEmptyHostDirectory(dir), 0);
  EXPECT_EQ(access((dir + "/kept").c_str(), F_OK), 0);
  EXPECT_EQ(RemoveHostFile(dir + "/kept"), 0);
  EXPECT_EQ(RemoveEmptyHostDirectory(dir), 0);
  EXPECT_NE(access(dir.c_str(), F_OK), 0);
}

}  // namespace

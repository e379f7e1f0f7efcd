#include "host/tree_cursor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "scratch_dir.h"

namespace {

bool SameDirectory(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// A chain of directories "d" levels deep below top, walked to its bottom, whose bottom is then
// moved elsewhere: going up leads back to the directory the walk came from, near the top by the
// descriptor the walk kept, deep down by ".." checked against it, which now refuses.
TEST(TreeCursor, GoingUpLeadsBackToTheDirectoryTheWalkCameFrom) {
  for (const int levels : {3, 30}) {
    const ScratchDir scratch("duv2-cursor");
    const std::string& top = scratch.Path();
    ASSERT_EQ(mkdir((top + "/elsewhere").c_str(), 0700), 0);
    std::string parent = top;
    for (int i = 0; i < levels - 1; ++i) {
      parent += "/d";
      ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
    }
    ASSERT_EQ(mkdir((parent + "/d").c_str(), 0700), 0);
    TreeCursor cursor;
    ASSERT_EQ(cursor.Open(top, TreeCursor::Top::kRefuseLink), 0);
    for (int i = 0; i < levels; ++i)
      ASSERT_EQ(cursor.Enter("d"), 0) << i;
    ASSERT_EQ(rename((parent + "/d").c_str(), (top + "/elsewhere/d").c_str()), 0);
    const int left = cursor.Leave();
    if (levels == 3) {
      ASSERT_EQ(left, 0);
      EXPECT_TRUE(SameDirectory(cursor.Fd(), parent));
      for (int i = 0; i < levels - 1; ++i)
        ASSERT_EQ(cursor.Leave(), 0) << i;
      EXPECT_TRUE(SameDirectory(cursor.Fd(), top));
    } else {
      EXPECT_EQ(left, ESTALE);
    }
  }
}

}  // namespace

#include "host/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostPath, ResolvingStopsAtTheTop) {
  struct Case {
    const char* Text;
    const char* Joined;  // JoinHostPath("/", components) after AppendResolved
  };
  const Case cases[] = {
      {"", "/"},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/../b", "/b"},
      {"/../../a", "/a"},
      {"a/../../..", "/"},
      {"/a/b/..", "/a"},
      {"/a/.b/..c", "/a/.b/..c"},
  };
  for (const Case& c : cases) {
    HostComponents parts;
    AppendResolved(c.Text, parts);
    EXPECT_EQ(JoinHostPath("/", parts), c.Joined) << c.Text;
  }
  // Appending goes on from what is there, and ".." takes back what was there before.
  HostComponents parts = {"srv", "c"};
  AppendResolved("../d/e", parts);
  EXPECT_EQ(JoinHostPath("/root", parts), "/root/srv/d/e");
}

TEST(HostPath, SplittingKeepsDotsAndJoiningAddsOneSlash) {
  EXPECT_EQ(SplitHostPath("//a/./../b/"), (HostComponents{"a", ".", "..", "b"}));
  EXPECT_EQ(SplitHostPath(""), HostComponents{});
  EXPECT_EQ(JoinHostPath("/srv/", {"a", "b"}), "/srv/a/b");
  EXPECT_EQ(JoinHostPath("/srv", {}), "/srv");
  EXPECT_EQ(HostChild("/", "a"), "/a");
  EXPECT_EQ(HostChild("/srv/", "a"), "/srv/a");
  EXPECT_EQ(HostChild("/srv", "a b"), "/srv/a b");
}

TEST(HostPath, ParentBaseNameAndTrailingSlashes) {
  struct Case {
    const char* Host;
    const char* Parent;
    const char* BaseName;
    const char* Trimmed;
  };
  const Case cases[] = {
      {"/a/b", "/a", "b", "/a/b"},   {"/a", "/", "a", "/a"}, {"a", ".", "a", "a"},
      {"/a/b/", "/a/b", "", "/a/b"}, {"/", "/", "", "/"},    {"//", "/", "", "/"},
      {"a/b//", "a/b/", "", "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostParent(c.Host), c.Parent) << c.Host;
    EXPECT_EQ(HostBaseName(c.Host), c.BaseName) << c.Host;
    EXPECT_EQ(WithoutTrailingSlashes(c.Host), c.Trimmed) << c.Host;
  }
}

}  // namespace

TEST(HostPathWithin, ComponentsNotPrefixes) {
  struct Case {
    const char* Inner;
    const char* Outer;
    bool Within;
  };
  const Case cases[] = {
      {"/srv/c/SWP", "/srv/c/SWP", true},
      {"/srv/c/SWP/WORK", "/srv/c/SWP", true},
      {"/srv/c/SWPX", "/srv/c/SWP", false},
      {"/srv/c", "/srv/c/SWP", false},
      {"/anything", "/", true},
      {"/anything", "", false},
      {"/srv/c/WORK", "/srv/c/SWP", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostPathWithin(c.Inner, c.Outer), c.Within) << c.Inner << " in " << c.Outer;
}

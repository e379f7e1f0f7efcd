#include "host/host_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/host_lookup.h"
#include "host/owner_access.h"
#include "proof/archive_inventory.h"
#include "proof/tree_comparison.h"
#include "scratch_dir.h"

namespace {

constexpr uid_t kNobodyId = 65534;
constexpr time_t kFileTime = 1700000000;

void SetTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void WriteFile(const std::string& path, const std::string& contents) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  ASSERT_EQ(close(fd), 0);
  SetTime(path, kFileTime);
}

void MakeDir(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void MakeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Directories named name, levels deep below top, with the file leaf holding contents at the
// bottom. Built relative to descriptors, since the whole path may be too long for the host.
void MakeChain(const std::string& top, int levels, const std::string& name,
               const std::string& contents) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0) << i;
    const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(child, 0) << i;
    fd = child;
  }
  const int leaf = openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(leaf, 0);
  ASSERT_EQ(write(leaf, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  const timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
  ASSERT_EQ(futimens(leaf, times), 0);
  close(leaf);
  close(fd);
}

enum class User { kSelf, kOrdinary };

// Runs body in a child process, as user 65534 when asked (and when this process may become it),
// and gives body's result, or -1 when the child could not run it.
int RunInChild(User user, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    if (user == User::kOrdinary && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobodyId) != 0 || setuid(kNobodyId) != 0))
      _exit(255);
    _exit(body() & 0xff);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

class HostTreeTest : public ::testing::Test {
 protected:
  // Hands the whole sandbox to user 65534 when this process is root, so that an ordinary user's
  // limits apply to it.
  void GiveToNobody() {
    if (geteuid() != 0)
      return;
    const std::string command = "chown -hR 65534:65534 '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  const ScratchDir scratch_{"duv2-tree"};
  const std::string dir_ = scratch_.Path();
};

// Names that the OS/2 services cannot see, or that a shell or option parser would misread.
const char* const kHostileNames[] = {
    "what?.txt", "star*.txt", "a:b.txt", "x|y.txt", "q\"uote.txt", "back\\slash",
    "new\nline", "\x01start", "-rf",     ".hidden", "..dots",      "\xC4\x8D\xC5\xA1\xC5\xBE.txt",
    "<>",
};

// Everything an archive may extract: every name, a path past the host's limit, links to
// directories outside and to nothing, directories its owner may not change or enter.
void BuildHostileTree(const std::string& tree, const std::string& outside) {
  MakeDir(tree);
  for (const char* name : kHostileNames) {
    WriteFile(tree + "/" + name, name);
    MakeDir(tree + "/dir " + name);
    WriteFile(tree + "/dir " + name + "/" + name, name);
  }
  // 25 names of 200 bytes: more than 5000 bytes of path.
  MakeChain(tree, 25, std::string(200, 'n'), "deep");
  MakeDir(outside);
  WriteFile(outside + "/keep.txt", "keep");
  MakeLink(outside, tree + "/to outside");
  MakeLink("../../outside", tree + "/dir -rf/relative to outside");
  MakeLink(tree + "/nowhere", tree + "/dangling");
  // OS/2's read-only, hidden and system attributes protect nothing in a tree being cleared.
  WriteFile(tree + "/attributes.txt", "a");
  ASSERT_EQ(chmod((tree + "/attributes.txt").c_str(), 0444), 0);
  if (lsetxattr((tree + "/attributes.txt").c_str(), "user.DOSATTRIB", "0x7", 3, 0) != 0) {
    ASSERT_EQ(errno, ENOTSUP) << "DOS attributes on " << tree;
  }
  MakeDir(tree + "/read-only");
  WriteFile(tree + "/read-only/file", "r");
  MakeDir(tree + "/read-only/inner");
  ASSERT_EQ(chmod((tree + "/read-only").c_str(), 0555), 0);
  MakeDir(tree + "/no access");
  WriteFile(tree + "/no access/file", "x");
  MakeDir(tree + "/no access/inner");
  WriteFile(tree + "/no access/inner/file", "x");
  ASSERT_EQ(chmod((tree + "/no access/inner").c_str(), 0), 0);
  ASSERT_EQ(chmod((tree + "/no access").c_str(), 0), 0);
  const int fifo = mkfifo((tree + "/pipe").c_str(), 0644);
  ASSERT_EQ(fifo, 0);
}

// As root nothing limits the clearing; as an ordinary user the directories that lack the owner's
// permissions must be opened first.
TEST_F(HostTreeTest, ClearingRemovesEveryEntryAndNothingOutside) {
  for (const User user : {User::kSelf, User::kOrdinary}) {
    SCOPED_TRACE(user == User::kSelf ? "as this user" : "as an ordinary user");
    const std::string tree = dir_ + "/tree";
    const std::string outside = dir_ + "/outside";
    BuildHostileTree(tree, outside);
    if (user == User::kOrdinary)
      GiveToNobody();
    EXPECT_EQ(RunInChild(user, [&] { return ClearHostTree(tree); }), 0);
    EXPECT_TRUE(Exists(tree));
    EXPECT_EQ(HostDirectoryNames(tree), std::vector<std::string>());
    EXPECT_TRUE(Exists(outside + "/keep.txt"));
    EXPECT_FALSE(Exists(tree + "/nowhere"));
    // What is left may be removed by its owner: no permission taken from it stays.
    EXPECT_EQ(RunInChild(user, [&] { return rmdir(tree.c_str()); }), 0);
    std::filesystem::remove_all(outside);
  }
}

// An entry that cannot be deleted is reported, and everything else still goes.
TEST_F(HostTreeTest, ClearingGoesOnPastWhatItMayNotDelete) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give a directory to another user";
  const std::string tree = dir_ + "/tree";
  MakeDir(tree);
  WriteFile(tree + "/a.txt", "a");
  MakeDir(tree + "/b");
  WriteFile(tree + "/b/inside", "b");
  // Readable but not searchable: it can be listed, but the walk could not come back out of it.
  MakeDir(tree + "/m");
  WriteFile(tree + "/m/inside", "m");
  WriteFile(tree + "/z.txt", "z");
  // Another user's empty directory that may not be entered: its name may still go.
  MakeDir(tree + "/foreign", 0);
  GiveToNobody();
  for (const char* path : {"/b", "/b/inside", "/m", "/m/inside", "/foreign"})
    ASSERT_EQ(lchown((tree + path).c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((tree + "/m").c_str(), 0444), 0);
  EXPECT_EQ(RunInChild(User::kOrdinary, [&] { return ClearHostTree(tree); }), 5);
  std::vector<std::string> left = HostDirectoryNames(tree);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b", "m"}));
  EXPECT_TRUE(Exists(tree + "/b/inside"));
}

// A subdirectory is listed with one read and removed; one whose names did not all fit in that read
// is listed once more, so that it still goes whole.
// A removal that the directory holding the entry refuses for want of its owner's write or search
// permission is tried once more with that permission; one that the permission does not explain
// (another user's directory) is refused as it is.
TEST_F(HostTreeTest, ARefusedRemovalIsTriedOnceMoreWithTheOwnersAccess) {
  MakeDir(dir_ + "/mine");
  WriteFile(dir_ + "/mine/file", "x");
  MakeDir(dir_ + "/mine/sub");
  MakeDir(dir_ + "/theirs");
  WriteFile(dir_ + "/theirs/file", "x");
  GiveToNobody();
  ASSERT_EQ(chmod((dir_ + "/mine").c_str(), 0555), 0);
  ASSERT_EQ(lchown((dir_ + "/theirs").c_str(), 0, 0), 0);
  const auto removed = [&](const char* path, int (*remove)(const char*)) {
    return RunInChild(User::kOrdinary,
                      [&] { return RemoveGrantingParentAccess(dir_ + path, remove); });
  };
  EXPECT_EQ(removed("/mine/file", unlink), 0);
  EXPECT_EQ(removed("/mine/sub", rmdir), 0);
  EXPECT_EQ(HostDirectoryNames(dir_ + "/mine"), std::vector<std::string>{});
  if (geteuid() == 0) {
    EXPECT_EQ(removed("/theirs/file", unlink), EACCES);
    EXPECT_EQ(HostDirectoryNames(dir_ + "/theirs"), std::vector<std::string>{"file"});
  }
}

TEST_F(HostTreeTest, ClearingRemovesSubdirectoriesLargerThanOneRead) {
  const std::string tree = dir_ + "/tree";
  MakeDir(tree);
  MakeDir(tree + "/big");
  MakeDir(tree + "/big/inner");
  for (int i = 0; i < 2000; ++i)
    WriteFile(tree + "/big/inner/" + std::string(60, 'n') + std::to_string(i), "");
  WriteFile(tree + "/big/last", "");
  EXPECT_EQ(ClearHostTree(tree), 0);
  EXPECT_EQ(HostDirectoryNames(tree), std::vector<std::string>());

  // A top that is removed next is listed with one read too, and says whether that was all.
  const auto fill = [&](int count) {
    for (int i = 0; i < count; ++i)
      WriteFile(tree + "/" + std::string(60, 't') + std::to_string(i), "");
  };
  fill(3);
  EXPECT_EQ(ClearHostTree(tree, ClearTop::kRemovedNext).Code, 0);
  EXPECT_TRUE(HostDirectoryNames(tree).empty());
  fill(2000);
  const TreeClearing cleared = ClearHostTree(tree, ClearTop::kRemovedNext);
  EXPECT_EQ(cleared.Code, 0);
  EXPECT_FALSE(cleared.Complete);
  EXPECT_FALSE(HostDirectoryNames(tree).empty());
  EXPECT_EQ(ClearHostTree(tree), 0);
  EXPECT_TRUE(HostDirectoryNames(tree).empty());
}

TEST_F(HostTreeTest, ALinkAsTheTopIsRefusedAndAMissingTopIsEmpty) {
  MakeDir(dir_ + "/real");
  WriteFile(dir_ + "/real/file", "f");
  MakeLink(dir_ + "/real", dir_ + "/link");
  for (const std::string& top : {dir_ + "/link", dir_ + "/link/"})
    EXPECT_EQ(ClearHostTree(top), 5) << top;
  EXPECT_TRUE(Exists(dir_ + "/real/file"));
  EXPECT_TRUE(Exists(dir_ + "/link"));
  EXPECT_EQ(ClearHostTree(dir_ + "/missing"), 0);
}

// A tree far deeper than any stack of descriptors or of calls would allow, walked with few
// descriptors to spare.
TEST_F(HostTreeTest, DeepTreesAreComparedAndClearedWithFewDescriptors) {
  constexpr int kLevels = 5000;
  MakeDir(dir_ + "/a");
  MakeDir(dir_ + "/b");
  MakeChain(dir_ + "/a", kLevels, "d", "1");
  MakeChain(dir_ + "/b", kLevels, "d", "2");
  std::string deepest;
  for (int i = 0; i < kLevels; ++i)
    deepest += "d/";
  const int result = RunInChild(User::kSelf, [&] {
    const rlimit few = {32, 32};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0)
      return 1;
    std::size_t total = 0;
    const std::vector<std::string> differences =
        CompareHostTrees(dir_ + "/a", dir_ + "/b", 022, 5, total);
    if (total != 1 ||
        differences != std::vector<std::string>{"contents differ: " + deepest + "leaf"})
      return 2;
    return ClearHostTree(dir_ + "/a") != 0 || HostTreeHoldsEntries(dir_ + "/a") ? 3 : 0;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(HostTreeTest, EntriesAreSeenWhateverTheirNames) {
  struct Case {
    const char* What;
    std::function<void(const std::string&)> Make;
    bool Holds;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, false},
      {"empty", [](const std::string& d) { MakeDir(d); }, false},
      {"a name with a newline",
       [](const std::string& d) {
         MakeDir(d);
         WriteFile(d + "/a\nb", "");
       },
       true},
      {"a dangling link",
       [](const std::string& d) {
         MakeDir(d);
         MakeLink(d + "/nowhere", d + "/dangling");
       },
       true},
      {"a file, not a directory", [](const std::string& d) { WriteFile(d, ""); }, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string d = dir_ + "/case" + std::to_string(index++);
    c.Make(d);
    EXPECT_EQ(HostTreeHoldsEntries(d), c.Holds) << c.What;
  }
  // Nothing says that a directory its reader may not list is empty.
  const std::string locked = dir_ + "/locked";
  MakeDir(locked, 0);
  GiveToNobody();
  EXPECT_EQ(RunInChild(User::kOrdinary, [&] { return HostTreeHoldsEntries(locked) ? 1 : 0; }), 1);
}

// The tree both sides start from: a file of several chunks, a directory of each depth, links,
// a special file and names that must come through escaped.
void BuildComparedTree(const std::string& top) {
  MakeDir(top);
  WriteFile(top + "/a.txt", "alpha");
  WriteFile(top + "/old.txt", "old");
  WriteFile(top + "/f.txt", "f");
  std::string big(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 % 251);
  WriteFile(top + "/big.bin", big);
  MakeDir(top + "/sub");
  MakeDir(top + "/sub/empty dir");
  WriteFile(top + "/sub/new\nline", "n");
  MakeDir(top + "/d");
  WriteFile(top + "/d/inner", "i");
  MakeLink("../etc", top + "/etc");
  MakeLink("..", top + "/up");
  ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(chmod((top + "/pipe").c_str(), 0644), 0);
  // Modes that an umask or an extractor would take; the test's own umask must not.
  ASSERT_EQ(chmod((top + "/a.txt").c_str(), 0664), 0);
  WriteFile(top + "/run", "#!/bin/sh\n");
  ASSERT_EQ(chmod((top + "/run").c_str(), 06755), 0);
  ASSERT_EQ(chmod((top + "/d").c_str(), 02775), 0);
  ASSERT_EQ(chmod((top + "/sub/empty dir").c_str(), 01777), 0);
}

// What an archive of the tree at top would hold, each entry a member.
ArchiveInventory InventoryOf(const std::string& top) {
  namespace fs = std::filesystem;
  ArchiveInventory inventory;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
    ArchiveMember member;
    member.Path = entry.path().lexically_relative(top).string();
    const fs::file_type type = entry.symlink_status().type();
    if (type == fs::file_type::directory) {
      member.Kind = MemberKind::kDirectory;
    } else if (type == fs::file_type::symlink) {
      member.Kind = MemberKind::kSymbolicLink;
      member.LinkTarget = fs::read_symlink(entry.path()).string();
    } else if (type == fs::file_type::regular) {
      member.Size = static_cast<std::int64_t>(entry.file_size());
    } else {
      member.Kind = MemberKind::kOther;
    }
    inventory.Members.push_back(member);
  }
  return inventory;
}

// The listing that the check of a conversion makes of its check tree.
TreeListing ListingOf(const std::string& tree) {
  TreeListing listing;
  std::size_t total = 0;
  static_cast<void>(CompareHostTrees(tree, tree, 022, 10, total, nullptr, &listing));
  return listing;
}

// The names a listing holds are removed as the walk of the whole tree removes them: whatever the
// names and the depth, links as themselves, directories that lack the owner's permissions after
// they are given them, nothing outside. A top removed next is left to its removal.
TEST_F(HostTreeTest, ClearingByAListingRemovesEveryEntryAndNothingOutside) {
  for (const User user : {User::kSelf, User::kOrdinary}) {
    for (const ClearTop top : {ClearTop::kKept, ClearTop::kRemovedNext}) {
      SCOPED_TRACE(user == User::kSelf ? "as this user" : "as an ordinary user");
      SCOPED_TRACE(top == ClearTop::kKept ? "kept" : "removed next");
      const std::string tree = dir_ + "/tree";
      const std::string outside = dir_ + "/outside";
      BuildHostileTree(tree, outside);
      MakeLink(outside + "/keep.txt", tree + "/dir -rf/to a file outside");
      if (user == User::kOrdinary)
        GiveToNobody();
      EXPECT_EQ(RunInChild(user,
                           [&] {
                             const TreeListing listing = ListingOf(tree);
                             struct stat info {};
                             if (listing.count("") == 0 || lstat(tree.c_str(), &info) != 0)
                               return 9;
                             const TreeClearing cleared = ClearHostTree(tree, top, &listing);
                             if (cleared.Code != 0)
                               return 1;
                             if (!cleared.Top || cleared.Top->Inode != info.st_ino ||
                                 cleared.Top->Device != info.st_dev)
                               return 2;
                             return cleared.Complete == (top == ClearTop::kKept) ? 0 : 3;
                           }),
                0);
      EXPECT_EQ(HostDirectoryNames(tree), std::vector<std::string>());
      EXPECT_TRUE(Exists(outside + "/keep.txt"));
      EXPECT_EQ(RunInChild(user, [&] { return rmdir(tree.c_str()); }), 0);
      std::filesystem::remove_all(outside);
    }
  }
}

// Whatever changed in the tree since it was listed is still removed, by the walk of the directory
// where the listing falls short, which never goes where a link or a move leads. A top removed next
// keeps only the names that its listing did not hold, for its removal to show.
TEST_F(HostTreeTest, ClearingByAListingRemovesWhatChangedSinceTheListing) {
  namespace fs = std::filesystem;
  const std::string tree = dir_ + "/tree";
  const std::string outside = dir_ + "/outside";
  const struct Case {
    const char* What;
    std::function<void()> Change;
    std::vector<std::string> LeftInTop;
  } cases[] = {
      {"a file added to the top", [&] { WriteFile(tree + "/added", "a"); }, {"added"}},
      {"a subdirectory with files added to a listed directory",
       [&] {
         MakeDir(tree + "/sub/added");
         WriteFile(tree + "/sub/added/x", "x");
         MakeDir(tree + "/sub/added/deeper");
         WriteFile(tree + "/sub/added/deeper/y", "y");
       },
       {}},
      {"a file replaced by a directory of the same name",
       [&] {
         ASSERT_EQ(unlink((tree + "/sub/file").c_str()), 0);
         MakeDir(tree + "/sub/file");
         WriteFile(tree + "/sub/file/inside", "i");
       },
       {}},
      {"a file at the top replaced by a directory of the same name",
       [&] {
         ASSERT_EQ(unlink((tree + "/top.txt").c_str()), 0);
         MakeDir(tree + "/top.txt");
         WriteFile(tree + "/top.txt/inside", "i");
       },
       {}},
      {"a directory replaced by a file of the same name",
       [&] {
         fs::remove_all(tree + "/sub/inner");
         WriteFile(tree + "/sub/inner", "f");
       },
       {}},
      {"a directory replaced by a link to a directory outside",
       [&] {
         fs::remove_all(tree + "/sub/inner");
         MakeLink(outside, tree + "/sub/inner");
       },
       {}},
      {"a listed name removed", [&] { ASSERT_EQ(unlink((tree + "/sub/file").c_str()), 0); }, {}},
      {"a listed name renamed in its directory",
       [&] { ASSERT_EQ(rename((tree + "/sub/file").c_str(), (tree + "/sub/renamed").c_str()), 0); },
       {}},
      {"a listed directory moved out of the tree",
       [&] { ASSERT_EQ(rename((tree + "/sub/inner").c_str(), (outside + "/moved").c_str()), 0); },
       {}},
  };
  for (const Case& c : cases) {
    for (const ClearTop top : {ClearTop::kKept, ClearTop::kRemovedNext}) {
      SCOPED_TRACE(c.What);
      SCOPED_TRACE(top == ClearTop::kKept ? "kept" : "removed next");
      MakeDir(tree);
      WriteFile(tree + "/top.txt", "t");
      MakeDir(tree + "/sub");
      WriteFile(tree + "/sub/file", "f");
      MakeDir(tree + "/sub/inner");
      WriteFile(tree + "/sub/inner/leaf", "l");
      MakeDir(tree + "/sub/inner/deeper", 0500);
      MakeDir(outside);
      WriteFile(outside + "/keep.txt", "k");
      MakeLink(outside, tree + "/sub/to outside");
      const TreeListing listing = ListingOf(tree);
      ASSERT_EQ(listing.count("sub/inner/deeper/"), 1U);
      c.Change();
      const TreeClearing cleared = ClearHostTree(tree, top, &listing);
      EXPECT_EQ(cleared.Code, 0);
      std::vector<std::string> left = HostDirectoryNames(tree);
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, top == ClearTop::kKept ? std::vector<std::string>() : c.LeftInTop);
      EXPECT_TRUE(Exists(outside + "/keep.txt"));
      // What was moved out keeps everything it held.
      EXPECT_EQ(Exists(outside + "/moved"), Exists(outside + "/moved/leaf"));
      fs::remove_all(tree);
      fs::remove_all(outside);
    }
  }
}

TEST_F(HostTreeTest, ComparisonFindsEachKindOfDifference) {
  struct Case {
    const char* What;
    std::function<void(const std::string&)> Change;
    std::vector<std::string> Differences;
  };
  const Case cases[] = {
      {"identical trees", [](const std::string&) {}, {}},
      {"a directory missing",
       [](const std::string& t) { ASSERT_EQ(rmdir((t + "/sub/empty dir").c_str()), 0); },
       {"missing: sub/empty dir/"}},
      {"a file added",
       [](const std::string& t) { WriteFile(t + "/x.txt", "x"); },
       {"added: x.txt"}},
      {"the last byte of 3 MB",
       [](const std::string& t) {
         const int fd = open((t + "/big.bin").c_str(), O_WRONLY);
         ASSERT_EQ(pwrite(fd, "!", 1, 3 * 1024 * 1024 - 1), 1);
         close(fd);
         SetTime(t + "/big.bin", kFileTime);
       },
       {"contents differ: big.bin"}},
      {"a longer file",
       [](const std::string& t) { WriteFile(t + "/a.txt", "alphabet"); },
       {"contents differ: a.txt"}},
      {"a time 1 s apart",
       [](const std::string& t) { SetTime(t + "/old.txt", kFileTime + 1); },
       {}},
      {"a time 2 s apart",
       [](const std::string& t) { SetTime(t + "/old.txt", kFileTime - 2); },
       {}},
      {"a time 3 s apart",
       [](const std::string& t) { SetTime(t + "/old.txt", kFileTime - 3); },
       {"time differs: old.txt"}},
      {"a link target",
       [](const std::string& t) {
         ASSERT_EQ(unlink((t + "/up").c_str()), 0);
         MakeLink("../", t + "/up");
       },
       {"link target differs: up"}},
      {"a link into its own top",
       [](const std::string& t) {
         ASSERT_EQ(unlink((t + "/up").c_str()), 0);
         MakeLink(t + "/d", t + "/up");
       },
       {"a link points into the work directory: up"}},
      {"a link became a file",
       [](const std::string& t) {
         ASSERT_EQ(unlink((t + "/etc").c_str()), 0);
         WriteFile(t + "/etc", "");
       },
       {"a link became a file: etc"}},
      {"a directory became a file",
       [](const std::string& t) {
         std::filesystem::remove_all(t + "/d");
         WriteFile(t + "/d", "");
       },
       {"a directory became a file: d"}},
      {"a file became a special file",
       [](const std::string& t) {
         ASSERT_EQ(unlink((t + "/f.txt").c_str()), 0);
         ASSERT_EQ(mkfifo((t + "/f.txt").c_str(), 0644), 0);
       },
       {"a file became a special file: f.txt"}},
      {"names that would break the line",
       [](const std::string& t) {
         ASSERT_EQ(unlink((t + "/sub/new\nline").c_str()), 0);
         WriteFile(t + "/back\\slash", "");
         WriteFile(t + "/\x7F", "");
       },
       {"added: back\\\\slash", "missing: sub/new\\x0Aline", "added: \\x7F"}},
      {"a group's write taken from a file",
       [](const std::string& t) { ASSERT_EQ(chmod((t + "/a.txt").c_str(), 0644), 0); },
       {"permissions differ (0664 became 0644): a.txt"}},
      {"setuid, setgid and sticky bits lost",
       [](const std::string& t) {
         ASSERT_EQ(chmod((t + "/run").c_str(), 0755), 0);
         ASSERT_EQ(chmod((t + "/d").c_str(), 0775), 0);
         ASSERT_EQ(chmod((t + "/sub/empty dir").c_str(), 0777), 0);
       },
       {"permissions differ (2775 became 0775): d/", "permissions differ (6755 became 0755): run",
        "permissions differ (1777 became 0777): sub/empty dir/"}},
      {"a special file's mode",
       [](const std::string& t) { ASSERT_EQ(chmod((t + "/pipe").c_str(), 0600), 0); },
       {"permissions differ (0644 became 0600): pipe"}},
      {"the contents before the mode",
       [](const std::string& t) {
         WriteFile(t + "/a.txt", "alphabet");
         ASSERT_EQ(chmod((t + "/a.txt").c_str(), 0600), 0);
       },
       {"contents differ: a.txt"}},
      {"the tops' own modes",
       [](const std::string& t) { ASSERT_EQ(chmod(t.c_str(), 0700), 0); },
       {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string expected = dir_ + "/expected" + std::to_string(index);
    const std::string actual = dir_ + "/actual" + std::to_string(index++);
    BuildComparedTree(expected);
    BuildComparedTree(actual);
    c.Change(actual);
    std::size_t total = 0;
    EXPECT_EQ(CompareHostTrees(expected, actual, 022, 10, total), c.Differences);
    EXPECT_EQ(total, c.Differences.size());
    // The same with the expected side as the comparison with an inventory listed it.
    TreeListing listing;
    EXPECT_EQ(CompareInventoryWithTree(InventoryOf(expected), expected, 10, total, &listing),
              std::vector<std::string>());
    EXPECT_EQ(CompareHostTrees(expected, actual, 022, 10, total, &listing), c.Differences);
    EXPECT_EQ(total, c.Differences.size());
  }
}

// The order is the byte order of the whole relative path, not the order of the walk: "a/b" comes
// before "b" although the walk meets "b" first.
TEST_F(HostTreeTest, ComparisonKeepsTheFirstDifferencesInByteOrder) {
  const std::string expected = dir_ + "/expected";
  const std::string actual = dir_ + "/actual";
  MakeDir(expected);
  MakeDir(expected + "/a");
  MakeDir(actual);
  MakeDir(actual + "/a");
  WriteFile(actual + "/a/b", "");
  WriteFile(actual + "/b", "");
  WriteFile(actual + "/a-c", "");
  WriteFile(actual + "/A", "");
  MakeDir(actual + "/c");
  WriteFile(actual + "/c/deep", "");
  const std::vector<std::string> all = {"added: A", "added: a-c", "added: a/b", "added: b",
                                        "added: c/"};
  struct Case {
    std::size_t Limit;
    std::vector<std::string> Differences;
  };
  const Case cases[] = {
      {0, {}},
      {2, {all[0], all[1]}},
      {4, {all[0], all[1], all[2], all[3]}},
      {100, all},
  };
  for (const Case& c : cases) {
    std::size_t total = 0;
    EXPECT_EQ(CompareHostTrees(expected, actual, 022, c.Limit, total), c.Differences) << c.Limit;
    EXPECT_EQ(total, all.size()) << c.Limit;
  }
}

TEST_F(HostTreeTest, ATopThatCannotBeReadIsOneDifference) {
  MakeDir(dir_ + "/tree");
  WriteFile(dir_ + "/tree/file", "");
  std::size_t total = 0;
  EXPECT_EQ(CompareHostTrees(dir_ + "/tree", dir_ + "/missing", 022, 10, total),
            std::vector<std::string>{"cannot read: " + dir_ + "/missing"});
  EXPECT_EQ(total, 1u);
  EXPECT_EQ(CompareHostTrees(dir_ + "/tree/file", dir_ + "/tree", 022, 10, total),
            std::vector<std::string>{"cannot read: " + dir_ + "/tree/file"});
  EXPECT_EQ(total, 1u);
}

// What the comparison cannot read must never pass for equal.
TEST_F(HostTreeTest, EntriesThatCannotBeReadAreDifferences) {
  for (const char* side : {"/expected", "/actual"}) {
    MakeDir(dir_ + side);
    MakeDir(dir_ + side + "/locked");
    WriteFile(dir_ + side + "/locked/file", "l");
    WriteFile(dir_ + side + "/secret", "s");
  }
  ASSERT_EQ(chmod((dir_ + "/actual/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir_ + "/actual/secret").c_str(), 0), 0);
  GiveToNobody();
  const int result = RunInChild(User::kOrdinary, [&] {
    std::size_t total = 0;
    const std::vector<std::string> differences =
        CompareHostTrees(dir_ + "/expected", dir_ + "/actual", 022, 10, total);
    return differences == std::vector<std::string>{"cannot read: locked/", "cannot read: secret"} &&
                   total == 2
               ? 0
               : 1;
  });
  EXPECT_EQ(result, 0);
}

// A new archive that keeps no modes gives the extractor's 0666 and 0777 under no umask: that is no
// bit lost when the old one gave those defaults under the user's umask, and any other mode is.
TEST_F(HostTreeTest, DefaultModesOfAnArchiveWithoutModes) {
  struct Case {
    unsigned Expected;
    unsigned Mask;
    bool Same;
  };
  const Case cases[] = {{0644, 022, true},
                        {0600, 077, true},
                        {0755, 022, false},
                        {0664, 022, false},
                        {0666, 0, true}};
  for (const Case& c : cases) {
    for (const char* side : {"/expected", "/actual"}) {
      MakeDir(dir_ + side);
      MakeDir(dir_ + side + "/d");
      WriteFile(dir_ + side + "/f", "f");
    }
    ASSERT_EQ(chmod((dir_ + "/expected/f").c_str(), c.Expected), 0);
    ASSERT_EQ(chmod((dir_ + "/expected/d").c_str(), 0777 & ~c.Mask), 0);
    ASSERT_EQ(chmod((dir_ + "/actual/f").c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir_ + "/actual/d").c_str(), 0777), 0);
    std::size_t total = 0;
    const std::vector<std::string> differences =
        CompareHostTrees(dir_ + "/expected", dir_ + "/actual", c.Mask, 10, total);
    EXPECT_EQ(differences.empty(), c.Same) << std::oct << c.Expected << " " << c.Mask;
    EXPECT_EQ(total, c.Same ? 0U : 1U);
    ASSERT_EQ(ClearHostTree(dir_), 0);
  }
}

TEST_F(HostTreeTest, SyncFollowsNoLinks) {
  WriteFile(dir_ + "/file", "data");
  MakeLink(dir_ + "/file", dir_ + "/link");
  MakeDir(dir_ + "/sub");
  EXPECT_EQ(SyncHostFile(dir_ + "/file"), 0);
  EXPECT_EQ(SyncHostFile(dir_ + "/missing"), 2);
  EXPECT_EQ(SyncHostFile(dir_ + "/link"), 3);
  EXPECT_EQ(SyncHostDirectory(dir_ + "/sub"), 0);
  EXPECT_EQ(SyncHostDirectory(dir_ + "/file"), 3);
}

TEST_F(HostTreeTest, PermissionsAreCopiedWithoutSetIdBits) {
  struct Case {
    mode_t From;
    mode_t Copied;
  };
  const Case cases[] = {{04755, 0755}, {02640, 0640}, {01777, 01777}, {0400, 0400}};
  WriteFile(dir_ + "/from", "");
  WriteFile(dir_ + "/to", "");
  for (const Case& c : cases) {
    ASSERT_EQ(chmod((dir_ + "/from").c_str(), c.From), 0);
    EXPECT_EQ(CopyHostPermissions(ModeOf(dir_ + "/from"), dir_ + "/to"), 0);
    EXPECT_EQ(ModeOf(dir_ + "/to"), c.Copied) << std::oct << c.From;
  }
  MakeLink(dir_ + "/to", dir_ + "/link");
  ASSERT_EQ(chmod((dir_ + "/from").c_str(), 0777), 0);
  EXPECT_EQ(CopyHostPermissions(ModeOf(dir_ + "/from"), dir_ + "/link"), 5);
  EXPECT_EQ(ModeOf(dir_ + "/to"), 0400u) << "a link's target keeps its permissions";
  EXPECT_EQ(CopyHostPermissions(0644, dir_ + "/missing"), 2);
}

// The temporary directory becomes as reachable as the archive unpacked into it, never more.
TEST_F(HostTreeTest, ADirectoryGetsTheAccessOfAFile) {
  struct Case {
    mode_t File;
    mode_t Directory;
  };
  const Case cases[] = {{0640, 0750}, {0600, 0700}, {0644, 0755}, {0444, 0755}, {04755, 0755}};
  WriteFile(dir_ + "/archive", "");
  MakeDir(dir_ + "/temp", 0700);
  for (const Case& c : cases) {
    ASSERT_EQ(chmod((dir_ + "/archive").c_str(), c.File), 0);
    EXPECT_EQ(GiveDirectoryAccessOf(ModeOf(dir_ + "/archive"), dir_ + "/temp"), 0);
    EXPECT_EQ(ModeOf(dir_ + "/temp"), c.Directory) << std::oct << c.File;
  }
  EXPECT_EQ(GiveDirectoryAccessOf(0644, dir_ + "/missing"), 2);
}

TEST_F(HostTreeTest, PrivateDirectoriesAreMadeWithTheOwnersAccessOnly) {
  MakeDir(dir_ + "/shared", 0755);
  // Even a umask that takes every bit leaves the new directories usable by their owner.
  const mode_t saved = umask(0777);
  const std::int32_t made = MakePrivateHostDirectories(dir_ + "/shared/a/b/c/");
  umask(saved);
  EXPECT_EQ(made, 0);
  for (const char* path : {"/shared/a", "/shared/a/b", "/shared/a/b/c"})
    EXPECT_EQ(ModeOf(dir_ + path), 0700u) << path;
  EXPECT_EQ(ModeOf(dir_ + "/shared"), 0755u) << "an existing directory keeps its permissions";
  EXPECT_EQ(MakePrivateHostDirectories(dir_ + "/shared/a/b"), 0);
  WriteFile(dir_ + "/file", "");
  MakeLink(dir_ + "/nowhere", dir_ + "/dangling");
  EXPECT_EQ(MakePrivateHostDirectories(dir_ + "/file"), 5);
  EXPECT_EQ(MakePrivateHostDirectories(dir_ + "/dangling"), 5);
  EXPECT_EQ(MakePrivateHostDirectories(dir_ + "/file/sub"), 3);
  EXPECT_FALSE(Exists(dir_ + "/nowhere"));
}

}  // namespace

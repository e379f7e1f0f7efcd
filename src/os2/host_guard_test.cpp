#include "os2/host_guard.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/interrupt.h"
#include "scratch_dir.h"

namespace {

class HostGuardTest : public ::testing::Test {
 protected:
  std::string Canonical(const std::string& path) {
    std::string canonical;
    EXPECT_EQ(CanonicalHostPath(ShortString(path), canonical), 0);
    return canonical;
  }
  const ScratchDir scratch_{"duv2-guard"};
  const std::string dir_ = scratch_.Path();
};

TEST_F(HostGuardTest, CanonicalPathsResolveLinksAndMissingParts) {
  ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir_ + "/real").c_str(), (dir_ + "/link").c_str()), 0);
  struct Case {
    std::string Path;
    std::string Canonical;
  };
  const Case cases[] = {
      {dir_ + "/real", dir_ + "/real"},
      {dir_ + "/link", dir_ + "/real"},
      {dir_ + "/link/", dir_ + "/real"},
      {dir_ + "/link/missing/deeper", dir_ + "/real/missing/deeper"},
      {dir_ + "/link/missing/../other", dir_ + "/real/other"},
      {dir_ + "/link/./x", dir_ + "/real/x"},
      {"/", "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Canonical(c.Path), c.Canonical) << c.Path;
}

// Another process must find the lock taken and get it once the holder has ended; a second call in
// the holder itself must not wait for its own lock.
TEST_F(HostGuardTest, LockIsExclusiveBetweenProcessesAndLivesBesideTheDirectory) {
  const std::string temp = dir_ + "/swp";
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const std::int32_t first = LockTempDir(ShortString(temp), LockWait::kNo);
    const std::int32_t again = LockTempDir(ShortString(temp), LockWait::kNo);
    const char answer = first == 0 && again == 0 ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1)
      _exit(2);
    char ignored;
    if (read(release[0], &ignored, 1) != 1)
      _exit(3);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  const pid_t contender = fork();
  ASSERT_GE(contender, 0);
  if (contender == 0) {
    // Another spelling through a link names the same lock.
    if (symlink(dir_.c_str(), (dir_ + "-alias").c_str()) != 0)
      _exit(4);
    const std::int32_t busy = LockTempDir(ShortString(dir_ + "-alias/SWP"), LockWait::kNo);
    unlink((dir_ + "-alias").c_str());
    _exit(busy == 32 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(contender, &status, 0), contender);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(write(release[1], "x", 1), 1);
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat info {};
  EXPECT_EQ(stat((dir_ + "/SWP.LCK").c_str(), &info), 0);
  EXPECT_NE(stat(temp.c_str(), &info), 0) << "the lock must not create the directory";

  const pid_t after = fork();
  ASSERT_GE(after, 0);
  if (after == 0)
    _exit(LockTempDir(ShortString(temp), LockWait::kYes) == 0 ? 0 : 6);
  ASSERT_EQ(waitpid(after, &status, 0), after);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], release[0], release[1]})
    close(fd);
}

// The waiting process's state letter in /proc: 'S' while it sleeps in the wait.
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

// An interrupt that leaves the ending to the caller gives up the wait for a lock that another
// process holds, whether it came before the wait or during it.
TEST_F(HostGuardTest, AnInterruptStopsTheWaitForTheLock) {
  const std::string temp = dir_ + "/swp";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    if (LockTempDir(ShortString(temp), LockWait::kNo) != 0 || write(ready[1], "y", 1) != 1)
      _exit(2);
    for (;;)
      pause();
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(InterruptReport::kSilent);
        SetInterruptMode(InterruptMode::kDeferred);
        raise(SIGTERM);
        std::fprintf(stderr, "%d\n", LockTempDir(ShortString(temp), LockWait::kYes));
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^95\n$");
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(InterruptReport::kSilent);
        SetInterruptMode(InterruptMode::kDeferred);
        const pid_t waiter = getpid();
        const pid_t sender = fork();
        if (sender == 0) {
          while (StateOf(waiter) != 'S')
            sched_yield();
          // Repeated, since one that came just before the wait began would not end it.
          while (getppid() == waiter) {
            kill(waiter, SIGINT);
            usleep(10000);
          }
          _exit(0);
        }
        const std::int32_t code = LockTempDir(ShortString(temp), LockWait::kYes);
        kill(sender, SIGKILL);
        waitpid(sender, nullptr, 0);
        std::fprintf(stderr, "%d %d\n", code, PendingInterrupt());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^95 2\n$");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(LockTempDir, RootAndMissingParentAreRefused) {
  EXPECT_EQ(LockTempDir(ShortString("/"), LockWait::kNo), 87);
  EXPECT_EQ(LockTempDir(ShortString("/nonexistent-duv2-parent/SWP"), LockWait::kNo), 3);
}

}  // namespace

// A fresh temporary directory for one test, private to its user (0700) and named by its canonical
// path, removed with everything below it when the object goes: also directories the test took
// its owner's permissions from, and trees deeper and paths longer than the host's path limit.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix = "duv2-unit") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make " << pattern;
      return;
    }
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~ScratchDir() {
    if (path_.empty())
      return;
    // chmod and rm walk trees of any depth and path length, and they are not the code under test.
    Run({"chmod", "-R", "u+rwx", "--", path_.c_str(), nullptr});
    EXPECT_EQ(Run({"rm", "-rf", "--", path_.c_str(), nullptr}), 0) << path_;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }

 private:
  // Runs the program argv names, with the standard error closed; its exit status, or -1.
  static int Run(std::initializer_list<const char*> argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = posix_spawnp(&child, *argv.begin(), &actions, nullptr,
                                   const_cast<char* const*>(argv.begin()), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
      return -1;
    return WEXITSTATUS(status);
  }

  std::string path_;
};

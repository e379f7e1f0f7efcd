// A fixture for the file-system tests: a fresh temporary tree with drive C: (current directory
// C:\WORK) and drive D: at its root, mapped through DUV2_DRIVES. The tree is open to every user
// (0755), so that the same tests can run as an ordinary user, and it is always removed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os2/dos_error.h"
#include "os2/drive_table.h"
#include "os2/io_error.h"
#include "scratch_dir.h"

class DriveSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root_.c_str(), 0755);
    c_ = root_ + "/c";
    d_ = root_ + "/d";
    std::filesystem::create_directories(c_ + "/WORK");
    std::filesystem::create_directories(d_);
    saved_cwd_ = std::filesystem::current_path();
    MapDrives("C=" + c_ + ";D=" + d_, c_ + "/WORK");
    PendingIoError = 0;
    DosError = 0;
  }

  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    unsetenv("DUV2_DRIVES");
    EXPECT_FALSE(StartDrives());
  }

  // Maps drives as given and starts them with cwd as the host's current directory.
  static void MapDrives(const std::string& drives, const std::string& cwd) {
    setenv("DUV2_DRIVES", drives.c_str(), 1);
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(StartDrives());
  }

  // The host path under drive C: or D: of a relative path spelt with "/".
  std::string C(const std::string& relative = "") const { return Join(c_, relative); }
  std::string D(const std::string& relative = "") const { return Join(d_, relative); }

  static void Write(const std::string& host, const std::string& data = "x") {
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << data;
  }

  static bool Exists(const std::string& host) {
    struct stat info {};
    return lstat(host.c_str(), &info) == 0;
  }

  // True when the sandbox's file system keeps user extended attributes, where hidden, system and
  // archive live.
  bool KeepsExtendedAttributes() const {
    const std::string probe = root_ + "/xattr-probe";
    Write(probe);
    const bool kept = setxattr(probe.c_str(), "user.duv2probe", "1", 1, 0) == 0;
    unlink(probe.c_str());
    return kept;
  }

  static std::string HostCwd() { return std::filesystem::current_path().string(); }

  const ScratchDir scratch_{"duv2-fs"};
  const std::string root_ = scratch_.Path();
  std::string c_;
  std::string d_;

 private:
  static std::string Join(const std::string& base, const std::string& relative) {
    return relative.empty() ? base : base + "/" + relative;
  }

  std::filesystem::path saved_cwd_;
};

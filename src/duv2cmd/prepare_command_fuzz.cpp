// Fuzz target for the command processor's preparing of a command text: any bytes after "/C "
// either give one of its statuses or a program and arguments in which nothing the wildcards or
// drive paths made can pass for an option or lie outside the drive, unless a word named a host
// path. The words are expanded against a sandbox that the target makes: drive C: with a current
// directory of a few files, and a PATH of two programs. Since the target changes the current
// directory, the corpus folders given to it must be absolute paths (run.sh gives them so).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "duv2cmd/command_line.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"

namespace {

namespace fs = std::filesystem;

// The sandbox for the whole run, removed when the process ends.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "duv2-prepare-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    root_ = fs::canonical(pattern).string();
    work_ = root_ + "/WORK";
    for (const char* dir : {"/WORK/SUB", "/BIN"})
      fs::create_directories(root_ + dir);
    for (const char* file : {"A.TXT", "b.txt", "-rf", ".hidden", "my file.txt", "what?.txt",
                             "SUB/C.DAT", "SUB/-x.dat"}) {
      std::ofstream(work_ + "/" + file) << file;
    }
    for (const char* program : {"zip", "UNZIP"}) {
      const std::string path = root_ + "/BIN/" + program;
      std::ofstream(path) << "#!/bin/sh\n";
      fs::permissions(path, fs::perms::owner_all);
    }
    setenv("DUV2_DRIVES", ("C=" + root_).c_str(), 1);
    setenv("PATH", (root_ + "/BIN").c_str(), 1);
    fs::current_path(work_);
    if (const RunEnd end = StartDrives())
      EndProgram(end);
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(root_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // True for the sandbox or a path inside it, or an entry of the current directory named as itself
  // or as "./" and itself.
  bool Holds(const std::string& path) const {
    if (path == root_ || path.rfind(root_ + "/", 0) == 0)
      return true;
    std::string_view name = path;
    if (name.rfind("./", 0) == 0)
      name.remove_prefix(2);
    struct stat info {};
    return !name.empty() && name.find('/') == name.npos &&
           lstat((work_ + "/" + std::string(name)).c_str(), &info) == 0;
  }

 private:
  std::string root_;
  std::string work_;
};

bool IsWritten(const std::string& argument, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == argument)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;
  const std::string text = "/C " + std::string(reinterpret_cast<const char*>(data), size);
  PreparedCommand prepared;
  const int status = PrepareCommand(text, prepared);
  if (status != -1) {
    if (status != 0 && status != kStatusUsage && status != kStatusRedirectFailed &&
        status != kStatusNotFound)
      std::abort();
    return 0;
  }
  if (prepared.Argv.empty() || prepared.Argv[0].empty() || prepared.Argv[0][0] != '/')
    std::abort();
  const std::vector<std::string> words = SplitCommandLine(std::string_view(text).substr(3)).Words;
  bool hostPathWritten = false;
  for (const std::string& word : words)
    hostPathWritten = hostPathWritten || (!word.empty() && word[0] == '/');
  for (std::size_t i = 1; i < prepared.Argv.size(); ++i) {
    const std::string& argument = prepared.Argv[i];
    if (IsWritten(argument, words))
      continue;
    // Made from a wildcard or a drive path: a file, never an option, and on the drive.
    if (argument.empty() || argument[0] == '-')
      std::abort();
    if (!hostPathWritten && !sandbox.Holds(argument))
      std::abort();
  }
  if (prepared.Output != OutputTarget::kInherited && !prepared.OutputFile.empty() &&
      prepared.OutputFile[0] != '/' && prepared.OutputHost != "/dev/null" &&
      !sandbox.Holds(prepared.OutputHost))
    std::abort();
  return 0;
}

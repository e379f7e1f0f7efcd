// How the file-system layer scales with the size of a directory. A search over a directory of N
// entries reads that directory once; looking up N paths that exist as spelt costs one lstat each
// and never a scan. Looking up names spelt in another case than on disk scans the directory once
// per name, shown for contrast with smaller directories.
//
// Besides the time, each run counts the calls that reach the host: opendir, readdir and lstat
// are wrapped below, and the counters give them per search or per looked-up path.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "os2/directory_search.h"
#include "os2/dos_error.h"
#include "os2/drive_table.h"
#include "os2/end_program.h"
#include "os2/path_mapping.h"

namespace {

long OpenDirCalls = 0;
long ReadDirCalls = 0;
long LstatCalls = 0;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The program's own calls resolve to these, which count and hand on to the C library. Their
// parameters are named as the C library's headers name them.
extern "C" DIR* opendir(const char* name) {
  static const auto real = Real<DIR* (*)(const char*)>("opendir");
  ++OpenDirCalls;
  return real(name);
}

extern "C" dirent* readdir(DIR* dirp) {
  static const auto real = Real<dirent* (*)(DIR*)>("readdir");
  ++ReadDirCalls;
  return real(dirp);
}

extern "C" int lstat(const char* file, struct stat* buf) noexcept {
  static const auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  ++LstatCalls;
  return real(file, buf);
}

namespace {

// One drive C: with a directory BIG of n files named F00000.DAT ..., made once per size.
class Tree {
 public:
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static void Use(int n) {
    static std::map<int, Tree> trees;
    Tree& tree = trees[n];
    if (tree.root_.empty())
      tree.Make(n);
    setenv("DUV2_DRIVES", ("C=" + tree.root_).c_str(), 1);
    std::filesystem::current_path(tree.root_);
    if (const RunEnd end = StartDrives())
      EndProgram(end);
  }

 private:
  void Make(int n) {
    char pattern[] = "/tmp/duv2-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directory(root_ + "/BIG");
    for (int i = 0; i < n; ++i)
      std::ofstream(root_ + "/BIG/" + Name(i)) << "x";
  }

  std::string root_;

 public:
  static std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.DAT", i);
    return name;
  }
};

void ResetCounters() {
  OpenDirCalls = ReadDirCalls = LstatCalls = 0;
}

void Report(benchmark::State& state, double per) {
  state.counters["opendir"] = static_cast<double>(OpenDirCalls) / per;
  state.counters["readdir"] = static_cast<double>(ReadDirCalls) / per;
  state.counters["lstat"] = static_cast<double>(LstatCalls) / per;
  state.SetComplexityN(state.range(0));
}

void SearchDirectory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Tree::Use(n);
  ResetCounters();
  for (auto _ : state) {
    SearchRecord record;
    int found = 0;
    for (FindFirst("C:\\BIG\\*.*", 0x27, record); DosError == 0; FindNext(record))
      ++found;
    if (found != n)
      state.SkipWithError("the search missed entries");
  }
  Report(state, static_cast<double>(state.iterations()));  // per search
}

void LookUp(benchmark::State& state, bool otherCase) {
  const int n = static_cast<int>(state.range(0));
  Tree::Use(n);
  std::vector<ShortString> paths;
  for (int i = 0; i < n; ++i) {
    std::string name = "C:\\BIG\\" + Tree::Name(i);
    if (otherCase)
      name[8] = 'f';
    paths.emplace_back(name);
  }
  ResetCounters();
  std::string host;
  for (auto _ : state) {
    for (const ShortString& path : paths) {
      const std::int32_t code = HostPathOf(path, host);
      benchmark::DoNotOptimize(code);
      benchmark::DoNotOptimize(host);
    }
  }
  Report(state, static_cast<double>(state.iterations()) * n);  // per path
}

void LookUpExactPaths(benchmark::State& state) {
  LookUp(state, false);
}
void LookUpOtherCasePaths(benchmark::State& state) {
  LookUp(state, true);
}

}  // namespace

BENCHMARK(SearchDirectory)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(LookUpExactPaths)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(LookUpOtherCasePaths)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();

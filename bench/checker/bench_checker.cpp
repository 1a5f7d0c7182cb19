// Creating and testing checksums over a generated tree, in MB per second,
// beside a plain read of the same bytes and beside sha1sum over the same
// files. All three read from a warm page cache after the first pass, so the
// figures compare the work done on the bytes, not the disk.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "checker/checksum_driver.h"
#include "platform/files.h"
#include "shared/log.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// 16 folders (two levels) of 12 program files from 4 KB to 3 MB: about 100 MB.
struct Tree {
  std::string root;
  std::vector<std::string> files;
  int64_t bytes = 0;
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "qvbench-check.XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    std::mt19937 rng(7);
    std::vector<char> data(3 << 20);
    for (char& c : data) c = static_cast<char>(rng());
    const size_t sizes[] = {4096, 65536, 262144, 1 << 20, 3 << 20, 500000};
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) {
        std::string dir = root + "/d" + std::to_string(a) + "/e" + std::to_string(b);
        fs::create_directories(dir);
        for (int f = 0; f < 12; ++f) {
          std::string path = dir + "/prog" + std::to_string(f) + ".exe";
          size_t size = sizes[static_cast<size_t>(f + a + b) % std::size(sizes)];
          std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
          files.push_back(path);
          bytes += static_cast<int64_t>(size);
        }
      }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

qv::CheckerSession& Session() {
  static qv::CheckerSession session = [] {
    qv::CheckerSession s;
    s.texts.ApplyBuiltInEnglish();
    s.config.statisticsToLogFile = false;
    return s;
  }();
  return session;
}

void Run(qv::RunMode mode) {
  qv::NullRunUi ui;
  qv::RunChecksums(Session(), mode, TheTree().root, ui);
  Session().LogLines.clear();
}

void BM_CreateChecksums(benchmark::State& state) {
  TheTree();  // generated outside the timing
  for (auto _ : state) Run(qv::RunMode::kCreate);
  state.SetBytesProcessed(state.iterations() * TheTree().bytes);
}
BENCHMARK(BM_CreateChecksums)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TestChecksums(benchmark::State& state) {
  Run(qv::RunMode::kCreate);
  for (auto _ : state) Run(qv::RunMode::kTest);
  state.SetBytesProcessed(state.iterations() * TheTree().bytes);
  if (Session().counters.changedFiles != 0) state.SkipWithError("files reported as changed");
}
BENCHMARK(BM_TestChecksums)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes read into one buffer and nothing else done with them.
void BM_PlainRead(benchmark::State& state) {
  std::unique_ptr<char[]> buffer(new char[8000000]);
  for (auto _ : state) {
    for (const std::string& path : TheTree().files) {
      auto file = qv::platform::ReadOnlyFile::Open(path);
      benchmark::DoNotOptimize(file->ReadAt(buffer.get(), 8000000, 0).ValueOr(-1));
    }
  }
  state.SetBytesProcessed(state.iterations() * TheTree().bytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// sha1sum over the same files in one process, output discarded.
void BM_Sha1sum(benchmark::State& state) {
  std::vector<std::string> args = {"sha1sum"};
  args.insert(args.end(), TheTree().files.begin(), TheTree().files.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "sha1sum", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("sha1sum cannot be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sha1sum failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(state.iterations() * TheTree().bytes);
}
BENCHMARK(BM_Sha1sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Checksum of 8,000,000-byte files against a plain read of the same bytes,
// and the directory walk against a plain std::filesystem walk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shared/checksum.h"
#include "shared/run_walk.h"
#include "shared/walk.h"

namespace fs = std::filesystem;

namespace {

// One fixture folder for the whole run: an 8,000,000-byte file and a tree of
// 40 folders (two levels) with 100 files each.
struct Fixture {
  std::string folder;
  std::string file;
  std::string tree;
  Fixture() {
    // mkdtemp writes the final name into this string, so it must not be const.
    std::string pattern = (fs::temp_directory_path() / "qvbench.XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    file = folder + "/eight.bin";
    std::vector<char> data(8000000);
    // A fixed seed gives the same bytes in every run, so results from different runs compare.
    std::mt19937 rng(1);
    for (char& c : data) c = static_cast<char>(rng());
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    tree = folder + "/tree";
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 5; ++b) {
        // 8 outer folders with 5 inner ones each make the 40 folders, and 100 files in each make
        // 4,000. create_directories makes both levels in one call.
        const std::string dir = tree + "/d" + std::to_string(a) + "/e" + std::to_string(b);
        fs::create_directories(dir);
        for (int f = 0; f < 100; ++f) std::ofstream(dir + "/file" + std::to_string(f) + ".exe") << "x";
      }
  }
  ~Fixture() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// Created on first use and removed at exit. The benchmarks take their path from it before their
// loops, so its creation is not timed.
Fixture& Fix() {
  static Fixture fixture;
  return fixture;
}

void BM_GetFileCRC(benchmark::State& state) {
  const std::string& file = Fix().file;
  for (auto _ : state) benchmark::DoNotOptimize(qv::GetFileCRC(file));
  // The reading and summing benchmarks all count kChecksumCap bytes per iteration, so their rates
  // can be set side by side.
  state.SetBytesProcessed(state.iterations() * qv::kChecksumCap);
}
BENCHMARK(BM_GetFileCRC)->Unit(benchmark::kMillisecond);

// The floor: open, allocate a fresh buffer, read, close (what GetFileCRC must do anyway).
void BM_PlainReadFreshBuffer(benchmark::State& state) {
  const std::string& file = Fix().file;
  for (auto _ : state) {
    auto f = qv::platform::ReadOnlyFile::Open(file);
    // new without an initialiser leaves the bytes unset, so the pages are first touched by the
    // read itself. make_unique would zero them first and add that cost to the floor.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[qv::kChecksumCap]);
    benchmark::DoNotOptimize(f->ReadAt(buffer.get(), qv::kChecksumCap, 0).ValueOr(-1));
    // Makes the compiler treat the buffer as read by others, so the bytes stored in it cannot be
    // optimised away.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * qv::kChecksumCap);
}
BENCHMARK(BM_PlainReadFreshBuffer)->Unit(benchmark::kMillisecond);

// Reading into a buffer reused between calls (no page faults).
void BM_PlainReadReusedBuffer(benchmark::State& state) {
  const std::string& file = Fix().file;
  // The vector zeroes its bytes here, before the loop, which touches all its pages ahead of the
  // first timed read.
  std::vector<uint8_t> buffer(qv::kChecksumCap);
  for (auto _ : state) {
    auto f = qv::platform::ReadOnlyFile::Open(file);
    benchmark::DoNotOptimize(f->ReadAt(buffer.data(), buffer.size(), 0).ValueOr(-1));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * qv::kChecksumCap);
}
BENCHMARK(BM_PlainReadReusedBuffer)->Unit(benchmark::kMillisecond);

// The same seeded bytes serve both in-memory sums, so the two differ only in the code that adds
// them up.
std::vector<uint8_t>& Bytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(qv::kChecksumCap);
    std::mt19937 rng(2);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return bytes;
}

// The sum alone, in memory.
void BM_ByteSum(benchmark::State& state) {
  const auto& bytes = Bytes();
  // Without DoNotOptimize the unused sum could be dropped together with the work.
  for (auto _ : state) benchmark::DoNotOptimize(qv::ByteSum(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * qv::kChecksumCap);
}
BENCHMARK(BM_ByteSum)->Unit(benchmark::kMicrosecond);

// A plain loop, as the compiler vectorises it on its own.
__attribute__((noinline)) uint64_t PlainSum(const uint8_t* p, size_t n) {
  // The 64-bit sum cannot overflow here: 8,000,000 bytes of 255 add up to 2,040,000,000. Being
  // noinline, the function stays a real call that the benchmark's loop cannot merge with.
  uint64_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}
void BM_ByteSumPlainLoop(benchmark::State& state) {
  const auto& bytes = Bytes();
  for (auto _ : state) benchmark::DoNotOptimize(PlainSum(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * qv::kChecksumCap);
}
BENCHMARK(BM_ByteSumPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_CollectFiles(benchmark::State& state) {
  const std::string& tree = Fix().tree;
  // The listener is built on the run, and the run on the interface and the log lines, so they are
  // declared in this order and destroyed in reverse.
  qv::NullRunUi ui;
  std::vector<std::string> logLines;
  qv::RunState run(ui, logLines);
  qv::RunWalkListener listener(run);
  qv::ScanFiles files;
  for (auto _ : state) {
    qv::CollectFiles(tree, false, listener, files);
    benchmark::DoNotOptimize(files.ScanFileList.size());
  }
  // The count comes from the list as the last walk left it, and the item rate below takes it as
  // the count of every walk.
  state.counters["files"] = static_cast<double>(files.ScanFileList.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.ScanFileList.size()));
}
BENCHMARK(BM_CollectFiles)->Unit(benchmark::kMillisecond);

void BM_StdFilesystemWalk(benchmark::State& state) {
  const std::string& tree = Fix().tree;
  std::vector<std::string> files;
  for (auto _ : state) {
    // Without this the list would grow by 4,000 paths with each iteration. clear() keeps the
    // capacity, so later iterations do not allocate the vector's storage again.
    files.clear();
    // The iterator also yields the 48 folders of the tree (8 outer, 40 inner); the test for
    // regular files leaves them out.
    for (const auto& e : fs::recursive_directory_iterator(tree))
      if (e.is_regular_file()) files.push_back(e.path().string());
    benchmark::DoNotOptimize(files.data());
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_StdFilesystemWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

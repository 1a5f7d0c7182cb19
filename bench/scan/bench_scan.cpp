// Scanning a generated tree of mixed files, beside a plain walk that reads
// every byte of the same files (what any whole-tree reader must pay).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scanner/app/scan_driver.h"
#include "shared/log.h"

namespace {

namespace fs = std::filesystem;

// The totals grow as files are written, so the benchmarks can report rates without walking the
// tree again.
struct Tree {
  std::string root;
  int64_t files = 0;
  int64_t bytes = 0;
};

// The parent folder must already exist, since the stream creates only the file. Each call counts
// as one new file, so a path must not be used twice.
void Put(Tree& tree, const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  ++tree.files;
  tree.bytes += static_cast<int64_t>(data.size());
}

// About 3,000 files in 60 folders: DOS and Windows programs, web pages, batch
// files, documents and archives, of realistic sizes.
const Tree& GeneratedTree() {
  // Built on the first call and kept until exit, so both benchmarks and the cleanup in main work
  // on one tree.
  static Tree tree = [] {
    Tree t;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/qvbench.XXXXXX";
    t.root = ::mkdtemp(pattern);
    // The fixed seed gives the same sizes and contents on each run, as long as the order of the
    // draws below stays the same.
    std::mt19937 random(42);
    auto bytes = [&](size_t n) {
      std::string s(n, '\0');
      for (char& c : s) c = static_cast<char>(random() & 0xFF);
      return s;
    };
    auto text = [&](size_t n) {
      static const char words[] = "the quick brown fox jumps over a lazy dog <p> </div> ";
      std::string s;
      while (s.size() < n) s += words[random() % (sizeof words - 1)];
      return s;
    };
    for (int folder = 0; folder < 60; ++folder) {
      fs::path dir = fs::path(t.root) / ("folder" + std::to_string(folder));
      fs::create_directories(dir);
      // Each of cases 0 to 5 gets 5 of the 50 files and the default the other 20, so 60 folders
      // hold 3,000 files.
      for (int i = 0; i < 50; ++i) {
        std::string n = std::to_string(i);
        switch (i % 10) {
          case 0: {
            std::string exe = "MZ" + bytes(58);
            exe[0x3C] = 0x80;
            exe[0x3D] = exe[0x3E] = exe[0x3F] = 0;
            // The first 60 bytes plus 68 of filler put the signature at offset 0x80; the explicit
            // length 4 keeps its two zero bytes.
            exe += bytes(0x80 - exe.size()) + std::string("PE\0\0", 4) + bytes(60000 + random() % 200000);
            Put(t, dir / ("prog" + n + ".exe"), exe);
            break;
          }
          case 1: Put(t, dir / ("tool" + n + ".com"), "\xE9\x10\x00" + bytes(2000 + random() % 60000)); break;
          case 2: Put(t, dir / ("page" + n + ".htm"), "<html>" + text(5000 + random() % 100000)); break;
          case 3: Put(t, dir / ("run" + n + ".bat"), "@echo off\r\n" + text(500 + random() % 3000)); break;
          case 4: Put(t, dir / ("data" + n + ".zip"), std::string("PK\3\4", 4) + bytes(10000 + random() % 50000)); break;
          case 5: Put(t, dir / ("lib" + n + ".dll"), "MZ" + bytes(20000 + random() % 100000)); break;
          default: Put(t, dir / ("note" + n + ".txt"), text(1000 + random() % 20000)); break;
        }
      }
    }
    return t;
  }();
  return tree;
}

// Tables, engine and session are set up before the loop, so their cost stays out of the timing.
void BM_ScanTree(benchmark::State& state) {
  const Tree& tree = GeneratedTree();
  qv::DefinitionSet definitions;
  qv::LoadDefinitionTables(definitions, {});
  const qv::DetectionEngine engine = qv::BuiltInEngine(definitions);
  qv::ScannerSession session;
  qv::StartupDefaults(session.config);
  // Must follow StartupDefaults, which fills in the same config.
  session.config.settings.StatisticsToLogFile = 0;
  session.config.scanLocality = tree.root;
  qv::ScanStatistics statistics;
  qv::LogFileOptions log;
  qv::NullRunUi ui;
  for (auto _ : state) {
    // The session outlives the iteration, so its lines would otherwise pile up from scan to scan.
    session.LogLines.clear();
    qv::ScannerRun run{session, statistics, log, ui};
    run.openAhead = state.range(0) != 0;
    benchmark::DoNotOptimize(qv::RunScan(run, engine));
  }
  // kIsRate divides the total by the elapsed time: 3,000 files over 10 iterations in 2 seconds
  // give 15,000 files/s.
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(tree.files * state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(tree.bytes * state.iterations());
}
// Argument 1: files opened ahead of the engine (as the programs scan); 0: each opened in turn.
BENCHMARK(BM_ScanTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkAndReadEveryByte(benchmark::State& state) {
  const Tree& tree = GeneratedTree();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    int64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree.root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // A short last read sets the fail state but still delivers bytes, so gcount decides. A
      // 200,000-byte file fails the first read with gcount 200,000, which is added; the second
      // read gets 0 and ends the loop.
      while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        total += in.gcount();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(tree.files * state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.SetBytesProcessed(tree.bytes * state.iterations());
}
BENCHMARK(BM_WalkAndReadEveryByte)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the tree can be removed once the benchmarks have
// finished.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(GeneratedTree().root, ec);
  return 0;
}

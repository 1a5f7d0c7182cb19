// Applying a language file: a usual one, and one of 10 MB whose 126 keys
// come after some 800,000 short lines of the same section, against a plain
// read of the same 10 MB. Reading a file must stay linear in its size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "language/language.h"
#include "platform/files.h"
#include "scanner/settings/scanner_keys.h"

namespace fs = std::filesystem;

namespace {

// Holds both language files in one temporary folder. The constructor writes them completely, and
// its streams are closed when it returns, so no benchmark reads a half-written file; the
// destructor removes the folder at exit.
struct Fixture {
  std::string folder;
  std::string usual;
  std::string large;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "qvbench-language.XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    std::string keys;
    for (const qv::LanguageKey& k : qv::ScannerLanguageKeys())
      keys += std::string(k.key) + "=\"" + k.builtIn + "\"\r\n";
    usual = folder + "/usual.qvl";
    // The unnamed stream is flushed and closed at the end of this statement.
    std::ofstream(usual, std::ios::binary) << "[Windows]\r\n" << keys;
    large = folder + "/large.qvl";
    std::ofstream out(large, std::ios::binary);
    out << "[Windows]\r\n";
    size_t written = 0;
    // The bytes written end the loop, not the number of lines. The line for 123456 is "U123456=x"
    // with its line break, 11 bytes; the last line may pass the 10,000,000 by a few bytes.
    for (int i = 0; written < 10000000; ++i) {
      std::string line = "U" + std::to_string(i) + "=x\r\n";
      out << line;
      written += line.size();
    }
    out << keys;
  }
  ~Fixture() {
    // With an error code remove_all reports a failure there instead of throwing, which in a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Fixture& Fix() {
  static Fixture fixture;
  return fixture;
}

void ApplyLanguageFile(benchmark::State& state, const std::string& path) {
  // One object takes the file again in each iteration, so building the texts is not part of the
  // time.
  qv::LanguageTexts texts(qv::ScannerLanguageKeys());
  for (auto _ : state) {
    texts.ApplyLanguageFile(path);
    benchmark::DoNotOptimize(texts.TextAt(0).data());
  }
  // Counted from the size on disk, so the rate for the large file compares directly with that of
  // the plain read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(path)));
}

// The argument Fix().usual is evaluated before the call, so the files are written before the timed
// loop starts.
void BM_UsualLanguageFile(benchmark::State& state) { ApplyLanguageFile(state, Fix().usual); }
void BM_LargeLanguageFile(benchmark::State& state) { ApplyLanguageFile(state, Fix().large); }

void BM_PlainReadOfTheLargeFile(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) {
    qv::platform::Result<std::string> data = qv::platform::ReadWholeFile(Fix().large);
    benchmark::DoNotOptimize(data->data());
    // The buffer is freed at the end of each iteration; only its size is kept for the byte count
    // after the loop.
    size = data->size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

}  // namespace

BENCHMARK(BM_UsualLanguageFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeLanguageFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfTheLargeFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

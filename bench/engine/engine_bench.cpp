// Speed of recognition and of each test on realistic inputs, beside a plain
// open-read-close of the same bytes (the floor no test can beat), and the
// cost per file of the scan's way: one open for recognition and the tests.
//
// Inputs are made in a temporary folder when the program starts: a PE program
// (the mingw-w64 fixture), a 64 KB COM program, a 5 MB web page and an 8 MB
// file. The tables hold as many records as the full definition set would
// (890 DOS, 449 checksum, 18 script, 3 batch records) with random patterns
// that never match, so every record is compared for every file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scanner/engine/engine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qv::TestResult;

struct Inputs {
  std::string folder;
  std::string pe, com, page, bat, big, small, doc;
  std::deque<Bytes> patterns;
  std::deque<std::string> texts;

  Inputs() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    std::mt19937 random(1);

    pe = folder + "/program.exe";
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/tests/engine/fixtures/pe_hello64.exe", pe);

    Bytes program(64 * 1024);
    for (auto& b : program) b = static_cast<uint8_t>(random());
    program[0] = 0xE9;  // jump over the data to the code
    program[1] = 0x00;
    program[2] = 0x20;
    com = Write("program.com", program);

    // A web page: markup, words and scripts, about 5 MB.
    const char* words[] = {"<div class=\"item\">", "</div>\r\n", "<a href=\"/news/2004/", "index.html\">",
                           "Quarterly", "report", "of", "the", "<script>var x = document.getElementById('n');",
                           "</script>", "<p>", "</p>", "table", "Lorem", "ipsum", "window.onload", " "};
    std::string text;
    while (text.size() < 5 * 1024 * 1024) text += words[random() % std::size(words)] + std::string(" ");
    page = Write("page.html", Bytes(text.begin(), text.end()));
    bat = Write("page.bat", Bytes(text.begin(), text.end()));

    // An everyday small file of no known format, and a 20 KB one.
    Bytes few(3000);
    for (auto& b : few) b = static_cast<uint8_t>(random());
    few[0] = 0x20;
    small = Write("notes.dat", few);
    Bytes more(20000);
    for (auto& b : more) b = static_cast<uint8_t>(random());
    more[0] = 0x20;
    doc = Write("table.dat", more);

    Bytes large(8000000);
    for (auto& b : large) b = static_cast<uint8_t>(random());
    big = Write("large.bin", large);

    FillTables(random);
  }
  ~Inputs() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string Write(const std::string& name, const Bytes& data) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    return path;
  }

  qv::DefinitionSet definitions;

  void FillTables(std::mt19937& random) {
    auto& dos = definitions.dos;
    dos.Clear();
    for (int i = 0; i < 890; ++i) {
      Bytes& p = patterns.emplace_back(6 + random() % 250);
      for (auto& b : p) b = random() % 8 == 0 ? qv::WildcardByte : static_cast<uint8_t>(random());
      qv::DosDefinition record{};
      record.PatternLength = static_cast<uint8_t>(p.size());
      record.Name = "Synthetic";
      record.HeadOffset = static_cast<int32_t>(random() % 6000);
      record.TailOffset = -static_cast<int32_t>(p.size() + random() % 9000);
      record.CureScript = "N/A.";
      record.Pattern = p.data();
      dos.Append(record);
    }
    auto& crc = definitions.statics;
    crc.Clear();
    for (int i = 0; i < 449; ++i) {
      qv::StaticDefinition record{};
      record.Name = "Synthetic";
      record.ByteSumLow = static_cast<uint32_t>(random());
      // One record has the length of the 8 MB file, so its sum is really taken.
      record.FileLength = i == 448 ? 8000000 : static_cast<int32_t>(724 + random() % 2900000);
      crc.Append(record);
    }
    auto text_record = [&](uint8_t kind) {
      std::string& p = texts.emplace_back(68 + random() % 188, ' ');
      for (auto& c : p) c = random() % 10 == 0 ? '\x08' : static_cast<char>('a' + random() % 26);
      qv::TextDefinition record{};
      record.Name = "Synthetic";
      record.PatternLength = static_cast<uint8_t>(p.size());
      record.Kind = kind;
      record.Pattern = p.c_str();
      return record;
    };
    definitions.script.Clear();
    for (int i = 0; i < 18; ++i) definitions.script.Append(text_record(1));
    definitions.batch.Clear();
    for (int i = 0; i < 3; ++i) definitions.batch.Append(text_record(2));
    qv::LoadBuiltInTable(definitions.win32, qv::W32def::BuiltInDefinitions());
    definitions.Prepare();
  }
};

Inputs& In() {
  static Inputs inputs;
  return inputs;
}

// The floor: open, read `bytes` from the start, close.
void PlainRead(benchmark::State& state, const std::string& path, size_t bytes) {
  std::vector<char> buffer(bytes);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t done = 0;
    while (done < bytes) {
      ssize_t n = ::pread(fd, buffer.data() + done, bytes - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Runs the path-taking form of a test: an open of its own each time.
template <class Result>
void Run(benchmark::State& state, Result (*test)(const std::string&), const std::string& path, int64_t bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(test(path));
  state.SetBytesProcessed(state.iterations() * bytes);
}
void Run(benchmark::State& state, TestResult (*test)(const std::string&, const qv::DefinitionSet&),
         const std::string& path, int64_t bytes) {
  const qv::DefinitionSet& definitions = In().definitions;
  for (auto _ : state) benchmark::DoNotOptimize(test(path, definitions));
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_PlainRead_Pe4096(benchmark::State& s) { PlainRead(s, In().pe, 4096); }
void BM_RecognizeFormat_Pe(benchmark::State& s) { Run(s, qv::RecognizeFormat, In().pe, 4096); }
void BM_EXE32StdTest_Pe(benchmark::State& s) { Run(s, qv::EXE32StdTest, In().pe, 4 + 124 + 255); }
void BM_EXE16StdTest_Pe(benchmark::State& s) { Run(s, qv::EXE16StdTest, In().pe, 28 + 255); }
void BM_PlainRead_Pe383(benchmark::State& s) { PlainRead(s, In().pe, 383); }
void BM_SinglePointTest_Pe(benchmark::State& s) { Run(s, qv::SinglePointTest, In().pe, 14848); }
void BM_PlainRead_Pe14848(benchmark::State& s) { PlainRead(s, In().pe, 14848); }
void BM_COM16StdTest_64K(benchmark::State& s) { Run(s, qv::COM16StdTest, In().com, 64 * 1024); }
void BM_PlainRead_64K(benchmark::State& s) { PlainRead(s, In().com, 64 * 1024); }
void BM_SCRIPTTest_5MB(benchmark::State& s) { Run(s, qv::SCRIPTTest, In().page, 5 * 1024 * 1024); }
void BM_BATCHTest_5MB(benchmark::State& s) { Run(s, qv::BATCHTest, In().bat, 5 * 1024 * 1024); }
void BM_PlainRead_5MB(benchmark::State& s) { PlainRead(s, In().page, 5 * 1024 * 1024); }
void BM_CRCTest_8MB(benchmark::State& s) { Run(s, qv::CRCTest, In().big, 8000000); }
void BM_PlainRead_8MB(benchmark::State& s) { PlainRead(s, In().big, 8000000); }
void BM_CRCTest_Pe_NoRecordOfItsLength(benchmark::State& s) { Run(s, qv::CRCTest, In().pe, 14848); }

// One file as the scan takes it: opened once, recognised, and every test that
// applies to its format run on the same open file, sharing the bytes read.
// Beside it the same work with an open of its own for each step, and the
// floor of a plain open and 4 KB read.
template <class... Tests>
void OneOpen(benchmark::State& state, const std::string& path, Tests... tests) {
  for (auto _ : state) {
    qv::ScanFile file;
    if (!file.Open(path)) state.SkipWithError("cannot open");
    benchmark::DoNotOptimize(qv::RecognizeFormat(file));
    (benchmark::DoNotOptimize(tests(file)), ...);
  }
}
template <class... Tests>
void OpenPerStep(benchmark::State& state, const std::string& path, Tests... tests) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::RecognizeFormat(path));
    (benchmark::DoNotOptimize(tests(path)), ...);
  }
}

// The tests the scan runs for each input's format with the default settings
// (checksum and single-point analysis on): a Win32 program (123) gets the
// Win32 and checksum tests; a file of no known format (0) the single-point
// and COM tests.
TestResult Exe32(qv::ScanFile& f) { return qv::EXE32StdTest(f, In().definitions); }
TestResult Crc(qv::ScanFile& f) { return qv::CRCTest(f, In().definitions); }
TestResult Single(qv::ScanFile& f) { return qv::SinglePointTest(f, In().definitions); }
TestResult Com16(qv::ScanFile& f) { return qv::COM16StdTest(f, In().definitions); }
TestResult Exe32(const std::string& p) { return qv::EXE32StdTest(p, In().definitions); }
TestResult Crc(const std::string& p) { return qv::CRCTest(p, In().definitions); }
TestResult Single(const std::string& p) { return qv::SinglePointTest(p, In().definitions); }
TestResult Com16(const std::string& p) { return qv::COM16StdTest(p, In().definitions); }

void BM_File_PlainRead4K_Pe(benchmark::State& s) { PlainRead(s, In().pe, 4096); }
void BM_File_OneOpen_Pe(benchmark::State& s) {
  OneOpen(s, In().pe, [](qv::ScanFile& f) { return Exe32(f); }, [](qv::ScanFile& f) { return Crc(f); });
}
void BM_File_OpenPerStep_Pe(benchmark::State& s) {
  OpenPerStep(s, In().pe, [](const std::string& p) { return Exe32(p); }, [](const std::string& p) { return Crc(p); });
}
void BM_File_PlainRead4K_Small(benchmark::State& s) { PlainRead(s, In().small, 4096); }
void BM_File_OneOpen_Small(benchmark::State& s) {
  OneOpen(s, In().small, [](qv::ScanFile& f) { return Single(f); }, [](qv::ScanFile& f) { return Com16(f); });
}
void BM_File_OpenPerStep_Small(benchmark::State& s) {
  OpenPerStep(s, In().small, [](const std::string& p) { return Single(p); },
              [](const std::string& p) { return Com16(p); });
}
void BM_File_PlainRead4K_20K(benchmark::State& s) { PlainRead(s, In().doc, 4096); }
void BM_File_OneOpen_20K(benchmark::State& s) {
  OneOpen(s, In().doc, [](qv::ScanFile& f) { return Single(f); }, [](qv::ScanFile& f) { return Com16(f); });
}
void BM_File_OpenPerStep_20K(benchmark::State& s) {
  OpenPerStep(s, In().doc, [](const std::string& p) { return Single(p); },
              [](const std::string& p) { return Com16(p); });
}

BENCHMARK(BM_File_PlainRead4K_Pe);
BENCHMARK(BM_File_OneOpen_Pe);
BENCHMARK(BM_File_OpenPerStep_Pe);
BENCHMARK(BM_File_PlainRead4K_Small);
BENCHMARK(BM_File_OneOpen_Small);
BENCHMARK(BM_File_OpenPerStep_Small);
BENCHMARK(BM_File_PlainRead4K_20K);
BENCHMARK(BM_File_OneOpen_20K);
BENCHMARK(BM_File_OpenPerStep_20K);

BENCHMARK(BM_PlainRead_Pe4096);
BENCHMARK(BM_RecognizeFormat_Pe);
BENCHMARK(BM_PlainRead_Pe383);
BENCHMARK(BM_EXE32StdTest_Pe);
BENCHMARK(BM_EXE16StdTest_Pe);
BENCHMARK(BM_PlainRead_Pe14848);
BENCHMARK(BM_SinglePointTest_Pe);
BENCHMARK(BM_PlainRead_64K);
BENCHMARK(BM_COM16StdTest_64K);
BENCHMARK(BM_PlainRead_5MB);
BENCHMARK(BM_SCRIPTTest_5MB);
BENCHMARK(BM_BATCHTest_5MB);
BENCHMARK(BM_PlainRead_8MB);
BENCHMARK(BM_CRCTest_8MB);
BENCHMARK(BM_CRCTest_Pe_NoRecordOfItsLength);

}  // namespace

BENCHMARK_MAIN();

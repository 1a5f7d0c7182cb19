// One scan of 100,000 small files, once on the console and once with the
// report window (offscreen): the windows may cost at most a tenth more, and
// must handle their events often enough to repaint at least every 100 ms
// (counter "longest_gap_ms").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/report_grid.h"
#include "gui/window_run_ui.h"
#include "scanner/app/scan_driver.h"
#include "scanner/app/windows/report_window.h"
#include "shared/console_run_ui.h"
#include "shared/log.h"

namespace {

namespace fs = std::filesystem;

// Sets both the size of the tree and the item count each benchmark reports, so files per second
// holds only while a scan covers the whole tree. At 200 files a folder it gives 500 folders.
constexpr int kFiles = 100000;

// 100,000 files of a few hundred bytes in 500 folders: texts, batch files
// and small programs, so every route of the driver is taken.
const std::string& Tree() {
  // Built on the first call and kept for the process. Each benchmark calls Tree() before its loop,
  // so writing the files is not timed, and main() calls it once more to learn which folder to
  // remove.
  static std::string root = [] {
    char pattern[] = "/tmp/qvbenchwin.XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a string
    // literal.
    std::string r = ::mkdtemp(pattern);
    auto named = [](const char* prefix, int number, const char* suffix) {
      std::string name = prefix;
      name += std::to_string(number);
      return name += suffix;
    };
    for (int i = 0; i < kFiles; ++i) {
      // Integer division groups the files: file 399 goes to d1, and file 400 is the first of d2,
      // where the remainder 0 creates the folder before anything is opened in it.
      fs::path dir = fs::path(r) / named("d", i / 200, "");
      if (i % 200 == 0) fs::create_directories(dir);
      static const char* kinds[] = {".txt", ".bat", ".com", ".htm"};
      std::ofstream out(dir / named("f", i, kinds[i % 4]), std::ios::binary);
      // Remainder 2 is the ".com" entry of kinds, so body and extension change together. The
      // explicit length 3 keeps the zero byte, which would otherwise end the string early. The
      // program body is 303 bytes; the others carry their number, so no two of them are equal.
      std::string body = i % 4 == 2 ? std::string("\xE9\x10\x00", 3) + std::string(300, 'x')
                                    : std::string("@echo off\r\nrem file ") + std::to_string(i) + std::string(300, ' ');
      out << body;
    }
    return r;
  }();
  return root;
}

// One session serves both benchmarks and all their iterations, so whatever a scan leaves in it is
// still there for the next one.
qv::ScannerSession& Session() {
  static qv::ScannerSession session = [] {
    qv::ScannerSession s;
    // The defaults are filled in first, so that the two values set below are the ones that stand.
    qv::StartupDefaults(s.config);
    s.config.settings.StatisticsToLogFile = 0;
    s.config.scanLocality = Tree();
    return s;
  }();
  return session;
}

// The engine over the built-in definitions, loaded once.
const qv::DetectionEngine& Engine() {
  // The set is allocated once and never deleted, so it outlives the static engine built from it,
  // whatever the order in which statics are destroyed at exit.
  static const qv::DefinitionSet& definitions = *[] {
    auto* loaded = new qv::DefinitionSet;
    qv::LoadDefinitionTables(*loaded, {});
    return loaded;
  }();
  static const qv::DetectionEngine engine = qv::BuiltInEngine(definitions);
  return engine;
}

// Statistics and log options are fresh for each scan, so the count checked at the end belongs to
// this scan alone; session and engine are reused.
void Scan(benchmark::State& state, qv::RunUi& ui) {
  qv::ScanStatistics statistics;
  qv::LogFileOptions log;
  qv::ScannerRun run{Session(), statistics, log, ui};
  qv::RunScan(run, Engine());
  // The session outlives the scan: without this the lines would pile up from one iteration to the
  // next.
  Session().LogLines.clear();
  // A scan that found no files would otherwise pass for a very fast one.
  if (statistics.CheckedCount == 0) state.SkipWithError("nothing was scanned");
}

void BM_ScanConsole(benchmark::State& state) {
  Tree();
  // Both streams of the console go to the null device, so its output is still produced but no
  // terminal slows the scan.
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    qv::ConsoleRunUi ui(null, null);
    Scan(state, ui);
  }
  std::fclose(null);
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// Measures the gaps between two passes of event processing.
class TimedWindowUi : public qv::gui::WindowRunUi {
 public:
  using WindowRunUi::WindowRunUi;
  void ProcessPendingEvents() override {
    int before = EventPasses();
    QElapsedTimer pass;
    pass.start();
    WindowRunUi::ProcessPendingEvents();
    // The base class may return without handling events; its pass count then stays the same, and
    // such a call neither ends a gap nor adds to the time.
    if (EventPasses() == before) return;
    inEvents_ += pass.nsecsElapsed();
    // A gap runs from the end of one pass to the end of the next, so it includes the later pass
    // itself: passes ending at 40 ms and 130 ms give 90. The first pass has no gap and only starts
    // the clock.
    if (clock_.isValid()) longest_ = std::max(longest_, clock_.elapsed());
    clock_.start();
  }
  // In milliseconds, while inEvents_ is in nanoseconds.
  qint64 longest_ = 0;
  qint64 inEvents_ = 0;

 private:
  QElapsedTimer clock_;
};

void BM_ScanWindows(benchmark::State& state) {
  Tree();
  qv::ScanStatistics shown;
  qv::TfrmREPORT report(shown, Session().texts);
  report.show();
  qint64 longest = 0;
  qint64 inEvents = 0;
  int passes = 0;
  for (auto _ : state) {
    // The window is shared by all iterations, so the rows of the previous scan are removed before
    // the next one adds its own.
    report.REPORT->TrimRows(0);
    // A new object for each scan starts with an invalid clock, so the time between two scans is
    // not taken for a gap.
    TimedWindowUi ui({report.REPORT, report.lblCURRENTLY_SCANNED_OBJECT, report.SCAN_PROGRESS_BAR, nullptr,
                      &report, QString()});
    Scan(state, ui);
    longest = std::max(longest, ui.longest_);
    passes += ui.EventPasses();
    inEvents += ui.inEvents_;
  }
  // Nanoseconds become milliseconds per scan: 600,000,000 ns over 3 scans give 200. The longest
  // gap below is the worst of all scans and is not averaged.
  state.counters["in_events_ms"] = inEvents / 1e6 / static_cast<double>(state.iterations());
  state.counters["longest_gap_ms"] = static_cast<double>(longest);
  state.counters["event_passes"] = passes / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_ScanConsole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanWindows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform plugin when constructed; the
  // report window in turn needs the QApplication to exist.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Tree());
  return 0;
}

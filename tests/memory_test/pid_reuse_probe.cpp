// Test helper, run as the first process of a pid namespace of its own: lists
// a process that maps an infected Win32 program, and while its module is being
// tested ends that process and starts another that takes the same number.
// The memory test then cures. Prints "reused=", "action=" (the row's action
// text) and "survived=" (whether the process that took the number still
// runs), one per line.
#include <cstdio>
#include <fstream>
#include <memory>

#include "scanner/app/memory_test.h"
#include "scanner/settings/configuration.h"
#include "shared/run_ui.h"
#include "tests/memory_test/memory_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace qv;
  const std::string path = std::string(argv[1]) + "/infected.dll";
  std::ofstream(path, std::ios::binary) << test::CraftedWin32(512, true);

  DefinitionSet definitions;
  LoadDefinitionTables(definitions, {});
  ScannerSession session;
  StartupDefaults(session.config);
  session.texts.ApplyBuiltInEnglish();
  session.config.settings.PlaySoundsIfInfiltrationFound = 0;
  if (!ActionGroups()[kInfectedObjectInMemory].Select(session.config.settings, Action::Cure)) return 2;
  ScanStatistics statistics;
  LogFileOptions logOptions;
  RecordingRunUi ui;
  ScannerRun run{session, statistics, logOptions, ui};

  test::MapHelper listed({path});
  const uint32_t number = listed.pid();
  std::unique_ptr<test::MapHelper> successor;
  const DetectionEngine builtIn = BuiltInEngine(definitions);
  DetectionEngine engine = builtIn;
  engine.exe32 = [&](ScanFile& file) {
    if (!successor) {
      listed.Kill();  // ended and reaped: its number is free again
      // The next process of this namespace takes that number.
      std::ofstream("/proc/sys/kernel/ns_last_pid") << number - 1;
      successor = std::make_unique<test::MapHelper>(std::vector<std::string>{});
    }
    return builtIn.exe32(file);
  };
  RunMemoryTest(run, engine, [number] { return platform::ListModulesOfProcess(number); });

  std::printf("reused=%d\n", successor && successor->pid() == number ? 1 : 0);
  std::printf("action=%s\n", ui.rows.size() == 1 ? ui.rows[0][3].c_str() : "(no single row)");
  // A SIGKILL sent is not yet a process ended: give it a moment.
  int signal = 0;
  std::printf("survived=%d\n", successor && !successor->WaitEnded(1000, signal) ? 1 : 0);
  return 0;
}

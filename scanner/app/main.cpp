// qvscan: the scanner's entry point.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system.h"
#include "scanner/app/command_line.h"
#include "scanner/app/memory_test.h"
#include "scanner/app/scan_driver.h"
#include "scanner/app/startup.h"
#include "shared/console_run_ui.h"
#include "shared/log.h"
#ifdef QV_WITH_WINDOWS
#include "scanner/app/windows/windowed_main.h"
#endif

int main(int argc, char** argv) {
  qv::UseUserLocaleForLogDates();
  std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef QV_WITH_WINDOWS
  if (qv::platform::HasDisplay() && !qv::ConsoleSwitchGiven(arguments)) return qv::RunWindowed(argc, argv);
#endif
  qv::ScannerSession session;
  qv::ReadStartupConfiguration(session, arguments, qv::platform::ProgramFolder());
  // Windows were ruled out above, so this is the console run.
  session.consoleMode = true;
  qv::LoadAllDefinitions();

  qv::ScannerSettings& settings = session.config.settings;
  if (settings.ShowHelpRequested) qv::platform::ShellOpen("qvscan.html", session.programFolder);
  qv::ApplyStartupLanguage(session);

  qv::ConsoleRunUi ui(stdout, stderr);
  qv::ConsoleRunUi::CatchInterrupt();
  bool warn = false;
  qv::PrepareAlertSound(settings, warn);
  if (warn) ui.ShowMessage(qv::MessageKind::kWarning, session.texts["DlgCannotOpenSoundDeviceWavFileMissing"]);

  qv::ScanStatistics statistics;
  qv::LogFileOptions logOptions;
  qv::ScannerRun run{session, statistics, logOptions, ui};
  qv::AutomaticRun automatic = qv::DecideAutomaticRun(session.config);
  if (automatic.memoryTest) {
    qv::RunMemoryTest(run);
    ui.FinishRun(true);
  }
  if (automatic.scan) ui.FinishRun(qv::RunScan(run));
  return run.errorReported ? 2 : run.findingsReported ? 1 : 0;
}

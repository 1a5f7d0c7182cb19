// qvscan: the scanner's entry point.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system.h"
#include "scanner/app/command_line.h"
#include "scanner/app/definition_commands.h"
#include "scanner/app/memory_test.h"
#include "scanner/app/scan_driver.h"
#include "scanner/app/startup.h"
#include "shared/console_run_ui.h"
#include "shared/log.h"
#ifdef QV_WITH_WINDOWS
#include "platform/windows_module.h"
#endif

int main(int argc, char** argv) {
  // Settings, definitions and the windows module come from the program's
  // folder; where it cannot be told, no other folder is trusted instead.
  if (!qv::platform::ProgramFolderKnown()) return 2;
  qv::UseUserLocaleForLogDates();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // "--version" and "--make-definition" answer in the terminal, windows or not.
  int definitionStatus = 0;
  if (qv::AnswerDefinitionRequest(arguments, !qv::platform::HasDisplay() || qv::ConsoleSwitchGiven(arguments),
                                  qv::platform::ProgramFolder(), definitionStatus))
    return definitionStatus;
#ifdef QV_WITH_WINDOWS
  // "--help" answers in the terminal; everything else opens the
  // windows, unless the display named cannot be reached or the windows
  // module cannot be loaded.
  if (qv::platform::HasDisplay() && !qv::ConsoleSwitchGiven(arguments)) {
    if (qv::AnswerInfoRequest(arguments, false, qv::ScannerUsageText(), "qvscan")) return 0;
    if (!qv::platform::DisplayReachable())
      std::fprintf(stderr, "%s\n", qv::platform::kDisplayUnreachableText);
    else if (std::optional<int> status = qv::platform::RunWindowsModule("qvscan-windows.so", argc, argv))
      return *status;
  }
#endif
  qv::ScannerSession session;
  qv::ReadStartupConfiguration(session, arguments, qv::platform::ProgramFolder());
  // Windows were ruled out above, so this is the console run.
  session.consoleMode = true;

  if (qv::AnswerInfoRequest(arguments, session.consoleMode, qv::ScannerUsageText(), "qvscan")) return 0;
  qv::ReportIgnoredArguments(arguments, qv::IsScannerOption, stderr);
  qv::PrintPassedOver(session.passedOver, stderr);
  qv::DefinitionSet definitions;
  const qv::DefinitionLoad load = qv::LoadStartupDefinitions(definitions, session.places);
  qv::PrintDefinitionProblems(load, stderr);
  qv::ApplyStartupLanguage(session);

  qv::ConsoleRunUi ui(stdout, stderr);
  ui.SetQuiet(qv::QuietSwitchGiven(arguments));
  qv::ConsoleRunUi::CatchInterrupt();
  qv::ScannerSettings& settings = session.config.settings;
  // The console plays no sound, so it does not warn about a missing one.
  bool warn = false;
  qv::PrepareAlertSound(settings, session.places, warn);

  qv::ScanStatistics statistics;
  qv::LogFileOptions logOptions;
  qv::ScannerRun run{session, statistics, logOptions, ui};
  // Definitions that were not loaded leave part of what was asked unchecked.
  run.errorReported = !load.problems.empty();
  const qv::DetectionEngine engine = qv::BuiltInEngine(definitions);
  qv::AutomaticRun automatic = qv::DecideAutomaticRun(session.config);
  if (!automatic.memoryTest && !automatic.scan) {
    qv::ReportNothingAsked("qvscan", "no locality (a file or folder, * or +, or /@l=LIST) and no memory test (/TM)",
                           qv::ScannerUsageText(), stderr);
    return 2;
  }
  if (automatic.memoryTest) {
    qv::RunMemoryTest(run, engine);
    ui.FinishRun(true);
  }
  // A terminate signal during the memory test ends the program there.
  if (automatic.scan && !qv::ConsoleRunUi::TerminateRequested()) {
    if (settings.ListFileMode == 0 && qv::ReportMissingLocality(session.config.scanLocality, stderr))
      run.errorReported = true;
    ui.FinishRun(qv::RunScan(run, engine));
  }
  return qv::ConsoleExitStatus(run.findingsReported, run.errorReported || ui.AnyRunStopped() || ui.AnyProblemShown());
}

// qvcheck: the integrity checker. With a display, and without /CONSOLE, it
// opens its windows (checker/windows, a module loaded only then). Otherwise
// it runs as on a machine without a display: the start-up, the run the
// command line asks for, and the exit sequence, then it ends. Report rows go
// to standard output (tab-separated cells) followed by the final
// "changed/checked" label; messages go to standard error. The exit status
// follows the console's rule (see ConsoleExitStatus).
#include <cstdio>
#include <string>
#include <vector>

#include "checker/config.h"
#include "checker/startup.h"
#include "platform/system.h"
#include "shared/console_run_ui.h"
#include "shared/log.h"
#ifdef QV_CHECKER_WINDOWS
#include "platform/windows_module.h"
#endif

int main(int argc, char** argv) {
  // Settings, definitions and the windows module come from the program's
  // folder; where it cannot be told, no other folder is trusted instead.
  if (!qv::platform::ProgramFolderKnown()) return 2;
  qv::UseUserLocaleForLogDates();
  std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef QV_CHECKER_WINDOWS
  // "--help" and "--version" answer in the terminal; everything else opens the
  // windows, unless the display named cannot be reached or the windows
  // module cannot be loaded.
  if (qv::CheckerWindowsWanted(arguments)) {
    if (qv::AnswerInfoRequest(arguments, false, qv::CheckerUsageText(), "qvcheck")) return 0;
    if (!qv::platform::DisplayReachable())
      std::fprintf(stderr, "%s\n", qv::platform::kDisplayUnreachableText);
    else if (std::optional<int> status = qv::platform::RunWindowsModule("qvcheck-windows.so", argc, argv))
      return *status;
  }
#endif
  if (qv::AnswerInfoRequest(arguments, true, qv::CheckerUsageText(), "qvcheck")) return 0;
  qv::ReportIgnoredArguments(arguments, qv::IsCheckerOption, stderr);

  qv::ConsoleRunUi ui(stdout, stderr);
  ui.SetQuiet(qv::CheckerSwitchGiven(arguments, "q"));
  qv::ConsoleRunUi::CatchInterrupt();

  qv::CheckerProgram program;
  program.consoleMode = true;
  program.Start(qv::platform::ProgramFolder(), arguments, ui);
  bool found = false;
  bool incomplete = false;
  if (program.RunRequestedAtStart()) {
    const qv::CheckerConfig& config = program.session.config;
    if (!config.inputList && qv::ReportMissingLocality(config.locality, stderr)) incomplete = true;
    qv::RunSummary summary = program.RunRequested(ui);
    // The final "changed/checked" label ends the output, as in the report window.
    ui.FinishRun(summary.labelled);
    found = summary.findings > 0;
    incomplete = incomplete || summary.failed || summary.incomplete;
  } else {
    const qv::CheckerConfig& config = program.session.config;
    const bool noLocality = !config.inputList && config.locality.empty();
    std::string why;
    if (config.runMode == qv::RunMode::kNone) why = "no job (/CC, /TC or /DC)";
    if (noLocality) why += std::string(why.empty() ? "" : " and ") + "no locality (a folder, * or +, or /@i=LIST)";
    qv::ReportNothingAsked("qvcheck", why, qv::CheckerUsageText(), stderr);
    incomplete = true;
  }
  // After a terminate signal the program ends: no scanner is started.
  if (qv::ConsoleRunUi::TerminateRequested()) program.session.config.startScanner = false;
  if (!program.Exit(ui)) incomplete = true;
  return qv::ConsoleExitStatus(found, incomplete || ui.AnyRunStopped() || ui.AnyProblemShown());
}

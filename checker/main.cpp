// qvcheck: the integrity checker. Until its windows exist it always runs as
// on a machine without a display: the start-up, the run the command line
// asks for, and the exit sequence, then it ends. Report rows go to standard
// output (tab-separated cells) followed by the final "changed/checked"
// label; messages go to standard error.
//
// Exit status: 0 nothing found, 1 a changed file or a companion was
// reported, 2 an error or a message ended the run (or the scanner could not
// be started at exit).
#include <cstdio>
#include <string>
#include <vector>

#include "checker/startup.h"
#include "platform/system.h"
#include "shared/console_run_ui.h"
#include "shared/log.h"
#ifdef QV_CHECKER_WINDOWS
#include "checker/windows/windowed_main.h"
#endif

int main(int argc, char** argv) {
  qv::UseUserLocaleForLogDates();
  std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef QV_CHECKER_WINDOWS
  if (qv::checkwin::WindowsWanted(arguments)) return qv::checkwin::RunWindowedChecker(argc, argv);
#endif
  qv::ConsoleRunUi ui(stdout, stderr);
  qv::ConsoleRunUi::CatchInterrupt();

  qv::CheckerProgram program;
  program.Start(qv::platform::ProgramFolder(), arguments, ui);
  int status = 0;
  if (program.RunRequestedAtStart()) {
    qv::RunSummary summary = program.RunRequested(ui);
    // The final "changed/checked" label ends the output, as in the report window.
    ui.FinishRun(summary.labelled);
    status = summary.failed ? 2 : summary.findings > 0 ? 1 : 0;
  }
  if (!program.Exit(ui)) status = 2;
  return status;
}

// qvcheck: the integrity checker. Until its windows exist it always runs as
// on a machine without a display: the start-up, the run the command line
// asks for, and the exit sequence, then it ends.
//
// Exit status: 0 nothing found, 1 a changed file or a companion was
// reported, 2 an error or a message ended the run (or the scanner could not
// be started at exit).
#include <cstdio>
#include <string>
#include <vector>

#include "checker/console_ui.h"
#include "checker/startup.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  qv::ConsoleRunUi ui(stdout, stderr);
  qv::ConsoleRunUi::CatchInterrupt();

  qv::CheckerProgram program;
  program.Start(qv::platform::ProgramFolder(), arguments, ui);
  int status = 0;
  if (program.RunRequestedAtStart()) {
    qv::RunSummary summary = program.RunRequested(ui);
    status = summary.failed ? 2 : summary.findings > 0 ? 1 : 0;
  }
  if (!program.Exit(ui)) status = 2;
  return status;
}

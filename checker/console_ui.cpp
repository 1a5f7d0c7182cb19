/*
 * Prints report rows to one stream and messages to another, and turns Ctrl+C into a flag the run
 * sees only through ProcessPendingEvents.
 */
#include "checker/console_ui.h"

#include <csignal>

namespace qv {
namespace {

// A signal handler may do little more than set such a flag; nothing clears it afterwards.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  // A second Ctrl+C ends the program as usual.
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

void ConsoleRunUi::CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

void ConsoleRunUi::SetStatus(const std::string& text) {
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

int ConsoleRunUi::AddRow(const std::string& object, const std::string& path,
                         const std::string& status, const std::string& action) {
  std::fprintf(out_, "%s\t%s\t%s\t%s\n", object.c_str(), path.c_str(), status.c_str(),
               action.c_str());
  std::fflush(out_);
  // Counted from 1: after five rows and TrimRows(2), the next row is 3.
  return ++rows_;
}

void ConsoleRunUi::ShowMessage(MessageKind, const std::string& text) {
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

void ConsoleRunUi::ProcessPendingEvents() {
  if (interrupted) StopRequested = true;
}

}  // namespace qv

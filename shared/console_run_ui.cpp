#include "shared/console_run_ui.h"

#include <unistd.h>

#include <csignal>

#include "shared/escape.h"

namespace qv {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

ConsoleRunUi::ConsoleRunUi(std::FILE* out, std::FILE* err)
    : out_(out), err_(err), live_(::isatty(::fileno(err)) == 1) {}

ConsoleRunUi::~ConsoleRunUi() {
  PrintPendingRow();
  ClearProgressLine();
}

void ConsoleRunUi::CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

void ConsoleRunUi::SetStatus(const std::string& text) {
  status_ = text;
  DrawProgressLine();
}

void ConsoleRunUi::SetProgressMaximum(int maximum) { maximum_ = maximum; }

void ConsoleRunUi::SetProgress(int position) { position_ = position; }

int ConsoleRunUi::AddRow(const std::string& object, const std::string& path,
                         const std::string& status, const std::string& action) {
  PrintPendingRow();
  pendingRow_ = {object, path, status, action};
  pending_ = true;
  return ++rows_;
}

void ConsoleRunUi::SetCell(int row, int column, const std::string& text) {
  // Only the row not yet printed can still change.
  if (pending_ && row == rows_ && column >= 0 && column < 4)
    pendingRow_[static_cast<size_t>(column)] = text;
}

void ConsoleRunUi::TrimRows(int rows) {
  PrintPendingRow();
  if (rows < rows_) rows_ = rows;
}

void ConsoleRunUi::ShowMessage(MessageKind, const std::string& text) {
  PrintPendingRow();
  ClearProgressLine();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

void ConsoleRunUi::ProcessPendingEvents() {
  if (interrupted) {
    interrupted = 0;
    StopRequested = true;
  }
}

void ConsoleRunUi::FinishRun(bool printStatus) {
  PrintPendingRow();
  ClearProgressLine();
  if (printStatus) std::fprintf(out_, "%s\n", Escaped(status_).c_str());
  std::fflush(out_);
}

void ConsoleRunUi::PrintPendingRow() {
  if (!pending_) return;
  pending_ = false;
  ClearProgressLine();
  // Escaped, so that a name can neither add a cell nor a line.
  std::string line;
  for (size_t i = 0; i < pendingRow_.size(); ++i) {
    if (i > 0) line += '\t';
    AppendEscaped(line, pendingRow_[i]);
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void ConsoleRunUi::ClearProgressLine() {
  if (!lineShown_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  lineShown_ = false;
}

void ConsoleRunUi::DrawProgressLine() {
  if (!live_) return;
  std::string line;
  if (maximum_ > 0) line = "[" + std::to_string(position_) + "/" + std::to_string(maximum_ + 1) + "] ";
  AppendEscaped(line, status_);
  if (line.size() > 150) line = line.substr(0, 70) + "..." + line.substr(line.size() - 77);
  std::fprintf(err_, "\r\033[K%s", line.c_str());
  std::fflush(err_);
  lineShown_ = true;
}

}  // namespace qv

// Runs without windows: each report row goes to standard output as one line
// of four tab-separated cells once it is complete, messages go to standard
// error, and while standard error is a terminal the status line and the
// progress are kept on one overwritten line there. Ctrl+C acts as "Stop".
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "shared/run_ui.h"

namespace qv {

class ConsoleRunUi : public RunUi {
 public:
  ConsoleRunUi(std::FILE* out, std::FILE* err);
  ~ConsoleRunUi() override;

  // Makes the first Ctrl+C request a stop; a second one ends the program.
  static void CatchInterrupt();

  void SetStatus(const std::string& text) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgress(int position) override;
  int AddRow(const std::string& object, const std::string& path, const std::string& status,
             const std::string& action) override;
  void SetCell(int row, int column, const std::string& text) override;
  void TrimRows(int rows) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void ProcessPendingEvents() override;
  void PlayAlert() override {}

  // Ends a run: prints the last row, clears the progress line and, when
  // `printStatus`, prints the final status line on standard output.
  void FinishRun(bool printStatus);
  const std::string& LastStatus() const { return status_; }

 private:
  void PrintPendingRow();
  void ClearProgressLine();
  void DrawProgressLine();

  std::FILE* out_;
  std::FILE* err_;
  bool live_;  // standard error is a terminal
  bool lineShown_ = false;
  int rows_ = 0;
  bool pending_ = false;
  std::array<std::string, 4> pendingRow_;
  std::string status_;
  int maximum_ = 0;
  int position_ = 0;
};

}  // namespace qv

// The checker without windows: report rows on standard output (cells
// separated by tabs), status lines and messages on standard error, Ctrl+C as
// the Stop button.
#pragma once

#include <cstdio>
#include <string>

#include "shared/run_ui.h"

namespace qv {

class ConsoleRunUi : public RunUi {
 public:
  ConsoleRunUi(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // Makes the first Ctrl+C request a stop instead of ending the program.
  static void CatchInterrupt();

  void SetStatus(const std::string& text) override;
  void SetProgressMaximum(int) override {}
  void SetProgress(int) override {}
  int AddRow(const std::string& object, const std::string& path, const std::string& status,
             const std::string& action) override;
  void SetCell(int, int, const std::string&) override {}
  void TrimRows(int rows) override { rows_ = rows < rows_ ? rows : rows_; }
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void ProcessPendingEvents() override;
  void PlayAlert() override {}

 private:
  std::FILE* out_;
  std::FILE* err_;
  int rows_ = 0;
};

}  // namespace qv

// Runs without windows: each report row goes to standard output as one line
// of four tab-separated cells once it is complete (to a terminal at once, to
// a file or pipe in blocks written before any message, at the end of each
// run, within a moment, and by a second Ctrl+C), messages go to standard
// error, and while standard error is a terminal the status line and the
// progress are kept on one overwritten line there. Ctrl+C and SIGTERM act as
// "Stop".
// Also the console's share of the command line: usage and version requests,
// ignored arguments, a missing locality, and the exit status.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/run_ui.h"

namespace qv {

class ConsoleRunUi : public RunUi {
 public:
  ConsoleRunUi(std::FILE* out, std::FILE* err);
  ~ConsoleRunUi() override;

  // Makes Ctrl+C and SIGTERM (what a service manager sends to stop a
  // program; unless it was set aside before) request a stop of the current
  // run, saying on standard error that a second one ends the program at
  // once. FinishRun arms them again, so every run (memory test, scan,
  // checksum run) can be stopped; after SIGTERM every later run stops at
  // once (see TerminateRequested). A second Ctrl+C or SIGTERM, and SIGHUP
  // (unless set aside before), write the rows gathered for a file or pipe
  // before the program ends by the signal.
  static void CatchInterrupt();
  // True once SIGTERM asked the program to stop: it starts nothing more.
  static bool TerminateRequested();

  // Quiet: rows that report no finding (packed programs, archives, checksum
  // files created or deleted) are left out of standard output.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  void SetStatus(const std::string& text) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgress(int position) override;
  int AddRow(const std::string& object, const std::string& path, const std::string& status,
             const std::string& action) override;
  int AddInfoRow(const std::string& object, const std::string& path, const std::string& status,
                 const std::string& action) override;
  void SetCell(int row, int column, const std::string& text) override;
  void TrimRows(int rows) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void ShowProblem(const std::string& text) override;
  void ProcessPendingEvents() override;
  void PlayAlert() override {}
  void RunEnded(bool stopped) override { runStopped_ = stopped; }

  // Ends a run: prints the last row, clears the progress line, says
  // "Stopped." on standard error when the run was stopped and, when
  // `printStatus`, prints the final status line on standard output. Then
  // Ctrl+C is armed again for the next run.
  void FinishRun(bool printStatus);
  const std::string& LastStatus() const { return status_; }
  // True once a run ended by a stop request.
  bool AnyRunStopped() const { return stopped_; }
  // True once something could not be checked (ShowProblem).
  bool AnyProblemShown() const { return problemShown_; }

 private:
  void PrintPendingRow();
  // Whether the run that ended last was stopped; cleared by FinishRun.
  bool runStopped_ = false;
  // Writes the rows gathered for a file or pipe.
  void WriteRows();
  void ClearProgressLine();
  void DrawProgressLine();

  std::FILE* out_;
  std::FILE* err_;
  bool live_;  // standard error is a terminal
  bool gathered_;  // standard output is not: its rows are written in blocks
  static constexpr std::chrono::milliseconds kLongestRowWait{250};
  std::chrono::steady_clock::time_point gatheredSince_;
  bool quiet_ = false;
  bool stopped_ = false;
  bool problemShown_ = false;
  bool lineShown_ = false;
  int rows_ = 0;
  bool pending_ = false;
  std::array<std::string, 4> pendingRow_;
  std::string status_;
  int maximum_ = 0;
  int position_ = 0;
};

// What a command line asks of the console before anything else.
enum class InfoRequest { kNone, kUsage, kVersion };
// "--help" and "-h" ask for the usage text and "--version" for the version,
// wherever they stand; "/?" asks for the usage text in console mode only
// (with windows it opens the help file).
InfoRequest InfoRequested(const std::vector<std::string>& arguments, bool consoleMode);
// Answers such a request on standard output: `usage`, or "<program>
// (Quarvex) <version>". True when one was answered (the program then ends
// with status 0).
bool AnswerInfoRequest(const std::vector<std::string>& arguments, bool consoleMode, const char* usage,
                       const char* program);

// Writes "Ignored argument: X" on `err` for every non-empty argument that is
// neither the locality (the first argument, when it is not an option) nor an
// option (`isOption`).
void ReportIgnoredArguments(const std::vector<std::string>& arguments,
                            const std::function<bool(std::string_view)>& isOption,
                            std::FILE* err);

// A path locality ("*" and "+" are not paths) that names nothing on disk:
// writes "No such file or folder: X" on `err` and returns true.
bool ReportMissingLocality(const std::string& locality, std::FILE* err);

// A console run that was asked to check nothing: writes "<program>: <why>:
// nothing was checked." and the usage line (the first line of `usage`,
// pointing to --help) on `err`. The program then ends with status 2.
void ReportNothingAsked(const char* program, const std::string& why, const char* usage, std::FILE* err);

// The console's exit status: 1 when anything was found, even if an error
// also happened; else 2 when an error stopped a run or part of what was
// asked could not be checked (unreadable file, missing locality or list,
// log not written, a run stopped by Ctrl+C); else 0.
inline int ConsoleExitStatus(bool found, bool incomplete) { return found ? 1 : incomplete ? 2 : 0; }

}  // namespace qv

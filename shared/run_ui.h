// The seam between a long run (scan, memory test, checksum run, directory
// walk) and whatever shows it: console, windows or a test recorder.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dirfd.h"
#include "shared/actions.h"

namespace qv {

enum class MessageKind { kInformation, kWarning, kError };

// Report grid columns.
enum ReportColumn : int { kColumnObject = 0, kColumnPath = 1, kColumnStatus = 2, kColumnAction = 3 };

class RunUi {
 public:
  RunUi() = default;
  // A copy shows no run; an assignment keeps the run shown.
  RunUi(const RunUi&) {}
  RunUi& operator=(const RunUi&) { return *this; }
  virtual ~RunUi() = default;

  // Status label; shown (repainted) at once.
  virtual void SetStatus(const std::string& text) = 0;
  // Progress bar: SetProgressMaximum(files - 1) before a loop, then the
  // position of each item; SetProgress(0) to reset.
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgress(int position) = 0;
  // Appends a report row; returns its row number, 1 for the first row (row 0
  // is the header), so it matches the drivers' row counters.
  virtual int AddRow(const std::string& object, const std::string& path, const std::string& status,
                     const std::string& action) = 0;
  // Appends a row that reports no finding (a packed program, an archive, a
  // checksum file created or deleted); shown like any other row, except by
  // the console's quiet mode.
  virtual int AddInfoRow(const std::string& object, const std::string& path,
                         const std::string& status, const std::string& action) {
    return AddRow(object, path, status, action);
  }
  // Changes one cell of an existing row (e.g. the Action cell after a menu action).
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  // Which file a finding row reports: the file that was tested and the way
  // to it, so that an action chosen on the row later touches that file only
  // and never another one put at its path since. Rows told nothing refuse
  // every action.
  virtual void SetRowFile(int /*row*/, const ReportedFile& /*file*/) {}
  // Whether rows are kept for actions later (windows): only then is the
  // identity of a reported file worth asking for.
  virtual bool KeepsRowFiles() const { return false; }
  // Keeps only the first `rows` report rows (drops rows allotted but not filled).
  virtual void TrimRows(int rows) = 0;
  // A modal box with one OK button (console: one line on standard error).
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  // Something that could not be checked (an unreadable file, a list entry
  // that names no file), in one line; for an unreadable file the text of its
  // log line. The windows leave it to the log; the console shows it on
  // standard error.
  virtual void ShowProblem(const std::string&) {}
  // Lets the user interface handle its pending events once (may ask the run
  // to stop).
  virtual void ProcessPendingEvents() = 0;
  // Starts the alert sound from its beginning without waiting for it.
  virtual void PlayAlert() = 0;

  // Asks the run being shown to stop (Stop, Escape, closing the report
  // window, Ctrl+C); nothing happens while no run is shown. Everything runs
  // on one thread: the run sees it at its next check.
  void RequestStop() {
    if (stopFlag_ != nullptr) *stopFlag_ = true;
  }
  // The stop flag of the run being shown, or nullptr; set by the run's
  // state while it lives.
  void ShowRunStopFlag(bool* flag) { stopFlag_ = flag; }
  // Told by a run as it ends whether it was stopped.
  virtual void RunEnded(bool /*stopped*/) {}

 private:
  bool* stopFlag_ = nullptr;
};

// Shows nothing, never stops.
class NullRunUi : public RunUi {
 public:
  void SetStatus(const std::string&) override {}
  void SetProgressMaximum(int) override {}
  void SetProgress(int) override {}
  int AddRow(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return ++rows_;
  }
  void SetCell(int, int, const std::string&) override {}
  void TrimRows(int rows) override {
    if (rows < rows_) rows_ = rows;
  }
  void ShowMessage(MessageKind, const std::string&) override {}
  void ProcessPendingEvents() override {}
  void PlayAlert() override {}

 private:
  int rows_ = 0;
};

// Remembers everything it is told; for tests. `onEvents`, when set, runs at
// every ProcessPendingEvents call (a test can press "Stop" from there).
class RecordingRunUi : public RunUi {
 public:
  struct Message {
    MessageKind kind;
    std::string text;
  };

  std::vector<std::string> statuses;
  int progressMaximum = 0;
  int progress = 0;
  std::vector<std::array<std::string, 4>> rows;
  std::map<int, ReportedFile> rowFiles;
  std::vector<Message> messages;
  int eventPasses = 0;
  int alerts = 0;
  bool lastRunStopped = false;
  std::function<void(RecordingRunUi&)> onEvents;

  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void SetProgressMaximum(int maximum) override { progressMaximum = maximum; }
  void SetProgress(int position) override { progress = position; }
  int AddRow(const std::string& object, const std::string& path, const std::string& status,
             const std::string& action) override {
    rows.push_back({object, path, status, action});
    return static_cast<int>(rows.size());
  }
  void SetCell(int row, int column, const std::string& text) override {
    if (row >= 1 && row <= static_cast<int>(rows.size()) && column >= 0 && column < 4)
      rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column)] = text;
  }
  void SetRowFile(int row, const ReportedFile& file) override { rowFiles[row] = file; }
  bool KeepsRowFiles() const override { return true; }
  void TrimRows(int count) override {
    if (count >= 0 && count < static_cast<int>(rows.size())) rows.resize(static_cast<size_t>(count));
    rowFiles.erase(rowFiles.upper_bound(count), rowFiles.end());
  }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    messages.push_back({kind, text});
  }
  void ProcessPendingEvents() override {
    ++eventPasses;
    if (onEvents) onEvents(*this);
  }
  void PlayAlert() override { ++alerts; }
  void RunEnded(bool stopped) override { lastRunStopped = stopped; }
};

}  // namespace qv

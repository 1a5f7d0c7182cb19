// The window side of the run seam: a scan, memory test or checksum run
// started from a window shows its rows in a report grid, its status in a
// label and its position in a progress bar, and lets the windows handle
// their events between objects.
//
// Repainting is throttled: status and progress are kept and pushed to the
// widgets together with one pass of event processing at most every
// `interval` milliseconds (longer, up to 60 ms, when a pass itself is slow),
// so a run over many small files costs about what it costs on the console,
// while the window still repaints several times a second and "Stop" is seen
// at the next object after it was pressed.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <algorithm>

#include "shared/run_ui.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace qv::gui {

class AlertPlayer;
class ReportGrid;

// The widgets a run shows itself in. Any of them may be deleted before the
// run's seam (its owner closes first): from then on it is left alone.
struct RunView {
  ReportGrid* grid = nullptr;
  QLabel* status = nullptr;
  QProgressBar* progress = nullptr;
  AlertPlayer* alert = nullptr;   // may be null: no sound
  QWidget* boxOwner = nullptr;    // owner of message boxes
  QString boxCaption;             // title of message boxes
};

class WindowRunUi : public RunUi {
 public:
  // `intervalMs` 0 processes events at every object (for tests).
  explicit WindowRunUi(RunView view, int intervalMs = 40);
  ~WindowRunUi() override;

  void SetStatus(const std::string& text) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgress(int position) override;
  int AddRow(const std::string& object, const std::string& path, const std::string& status,
             const std::string& action) override;
  void SetCell(int row, int column, const std::string& text) override;
  void SetRowFile(int row, const ReportedFile& file) override;
  bool KeepsRowFiles() const override { return true; }
  void TrimRows(int rows) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void ProcessPendingEvents() override;
  void PlayAlert() override;

  // Pushes the kept status and progress into the widgets now.
  void Flush();
  // How many times events were really processed (for the benchmark and tests).
  int EventPasses() const { return passes_; }

 private:
  QPointer<ReportGrid> grid_;
  QPointer<QLabel> statusLabel_;
  QPointer<QProgressBar> progressBar_;
  QPointer<AlertPlayer> alert_;
  QPointer<QWidget> boxOwner_;
  QString boxCaption_;
  static constexpr qint64 kLongestWaitMs = 60;
  int interval_;
  qint64 wait_ = 0;
  QElapsedTimer sinceEvents_;
  std::string status_;
  bool statusDirty_ = false;
  int maximum_ = 0;
  int position_ = 0;
  bool progressDirty_ = false;
  int passes_ = 0;
};

}  // namespace qv::gui

#include "gui/window_run_ui.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "gui/alert_player.h"
#include "gui/dialogs.h"
#include "gui/report_grid.h"

namespace qv::gui {

WindowRunUi::WindowRunUi(RunView view, int intervalMs)
    : grid_(view.grid),
      statusLabel_(view.status),
      progressBar_(view.progress),
      alert_(view.alert),
      boxOwner_(view.boxOwner),
      boxCaption_(view.boxCaption),
      interval_(intervalMs) {}

WindowRunUi::~WindowRunUi() { Flush(); }

void WindowRunUi::SetStatus(const std::string& text) {
  status_ = text;
  statusDirty_ = true;
}

void WindowRunUi::SetProgressMaximum(int maximum) {
  maximum_ = maximum < 0 ? 0 : maximum;
  progressDirty_ = true;
}

void WindowRunUi::SetProgress(int position) {
  position_ = position;
  progressDirty_ = true;
  // A reset comes at the end of a run: show it at once.
  if (position == 0) Flush();
}

int WindowRunUi::AddRow(const std::string& object, const std::string& path, const std::string& status,
                        const std::string& action) {
  if (grid_ == nullptr) return 0;
  return grid_->AddRow({QString::fromStdString(object), QString::fromStdString(path),
                        QString::fromStdString(status), QString::fromStdString(action)});
}

void WindowRunUi::SetCell(int row, int column, const std::string& text) {
  if (grid_ != nullptr) grid_->SetCell(row, column, QString::fromStdString(text));
}

void WindowRunUi::SetRowFile(int row, const ReportedFile& file) {
  if (grid_ != nullptr) grid_->SetRowFile(row, file);
}

void WindowRunUi::TrimRows(int rows) {
  if (grid_ != nullptr) grid_->TrimRows(rows);
}

void WindowRunUi::ShowMessage(MessageKind kind, const std::string& text) {
  Flush();
  ShowMessageBox(boxOwner_, kind, boxCaption_, QString::fromStdString(text));
}

void WindowRunUi::ProcessPendingEvents() {
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < wait_) return;
  QElapsedTimer pass;
  pass.start();
  Flush();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  ++passes_;
  // A slow repaint (a large window, a loaded machine) spaces the passes out
  // so that it never takes more than about a twentieth of the run, up to
  // the longest wait that still repaints several times a second.
  if (interval_ > 0) wait_ = std::clamp<qint64>(pass.elapsed() * 20, interval_, kLongestWaitMs);
  sinceEvents_.start();
}

void WindowRunUi::PlayAlert() {
  if (alert_ != nullptr) alert_->Play();
}

void WindowRunUi::Flush() {
  if (grid_ != nullptr) grid_->Publish();
  if (statusDirty_ && statusLabel_ != nullptr) statusLabel_->setText(QString::fromStdString(status_));
  statusDirty_ = false;
  if (progressDirty_ && progressBar_ != nullptr) {
    progressBar_->setMaximum(maximum_);
    progressBar_->setValue(std::min(position_, maximum_));
  }
  progressDirty_ = false;
}

}  // namespace qv::gui

#include "gui/window_run_ui.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "gui/alert_player.h"
#include "gui/dialogs.h"
#include "gui/report_grid.h"

namespace qv::gui {

WindowRunUi::WindowRunUi(RunView view, int intervalMs) : view_(view), interval_(intervalMs) {}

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
  if (view_.grid == nullptr) return 0;
  return view_.grid->AddRow({QString::fromStdString(object), QString::fromStdString(path),
                             QString::fromStdString(status), QString::fromStdString(action)});
}

void WindowRunUi::SetCell(int row, int column, const std::string& text) {
  if (view_.grid != nullptr) view_.grid->SetCell(row, column, QString::fromStdString(text));
}

void WindowRunUi::SetRowFile(int row, const ReportedFile& file) {
  if (view_.grid != nullptr) view_.grid->SetRowFile(row, file);
}

void WindowRunUi::TrimRows(int rows) {
  if (view_.grid != nullptr) view_.grid->TrimRows(rows);
}

void WindowRunUi::ShowMessage(MessageKind kind, const std::string& text) {
  Flush();
  ShowMessageBox(view_.boxOwner, kind, view_.boxCaption, QString::fromStdString(text));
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
  if (view_.alert != nullptr) view_.alert->Play();
}

void WindowRunUi::Flush() {
  if (view_.grid != nullptr) view_.grid->Publish();
  if (statusDirty_ && view_.status != nullptr) view_.status->setText(QString::fromStdString(status_));
  statusDirty_ = false;
  if (progressDirty_ && view_.progress != nullptr) {
    view_.progress->setMaximum(maximum_);
    view_.progress->setValue(std::min(position_, maximum_));
  }
  progressDirty_ = false;
}

}  // namespace qv::gui

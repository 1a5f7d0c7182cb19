// What both programs' report windows are made of: the result grid, the
// status label in its bevel, the progress bar, "Clear history", "Close" and
// "Stop", and the (empty) action menu; each program adds its menu items,
// texts, geometry and handlers.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace qv::gui {

class ReportGrid;

class ReportWindowBase : public QWidget {
  Q_OBJECT

 public:
  // Busy: "Close" and "Clear history" off, "Stop" on; idle the other way round.
  void SetBusy(bool busy);

  ReportGrid* REPORT = nullptr;
  QFrame* bevCURRENTLY_SCANNED_OBJECT = nullptr;
  QLabel* lblCURRENTLY_SCANNED_OBJECT = nullptr;
  QProgressBar* SCAN_PROGRESS_BAR = nullptr;
  QPushButton* btnCLEAR_HISTORY = nullptr;
  QPushButton* btnCLOSE = nullptr;
  QPushButton* btnSTOP = nullptr;
  QMenu* pmACTION_ON_OBJECT = nullptr;

 protected:
  // A top-level window named "TfrmREPORT" holding the controls above.
  explicit ReportWindowBase(QWidget* parent = nullptr);
};

}  // namespace qv::gui

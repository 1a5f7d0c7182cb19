// The checker's report window: the result grid, the status label in its
// bevel, the progress bar, Clear history / Close / Stop and the action menu
// on reported files.
#pragma once

#include <string>

#include "gui/report_window_base.h"

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;

namespace qv::checkwin {

class CheckerWindows;

class TfrmREPORT : public gui::ReportWindowBase {
  Q_OBJECT

 public:
  explicit TfrmREPORT(CheckerWindows& app);
  void ApplyLanguage();

  // The action menu for the row at `row` (1-based, as the run numbers rows),
  // opened at `globalPos`; false when that row gets no menu.
  bool OpenActionMenu(int row, const QPoint& globalPos);
  // The row the action menu works on (1-based; 0 none).
  int SelectedRow() const { return selectedRow_; }

  // The filled rows and their cells (rows from 1).
  int RowCount() const;
  std::string Cell(int row, int column) const;

  QAction* Delete = nullptr;
  QAction* Rename = nullptr;
  QAction* Restore = nullptr;
  QAction* Noaction = nullptr;

 public slots:
  void btnCLOSEClick();
  void btnSTOPClick();
  void btnCLEAR_HISTORYClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceControls();
  void MenuAction(int action);

  CheckerWindows& app_;
  int selectedRow_ = 0;
};

}  // namespace qv::checkwin

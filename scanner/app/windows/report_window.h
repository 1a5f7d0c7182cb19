// The report window (TfrmREPORT): the grid of reported objects, the status
// label, the progress bar, "Clear history", "Close" and "Stop", and the popup
// menu that deletes or renames a reported file afterwards.
#pragma once

#include "gui/report_window_base.h"
#include "scanner/app/scan_state.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace qv {

class TfrmREPORT : public gui::ReportWindowBase {
  Q_OBJECT

 public:
  TfrmREPORT(ScanStatistics& statistics, const LanguageTexts& texts, QWidget* parent = nullptr);

  void ApplyTexts();
  // The size the layout offsets are measured from: the client area with a
  // standard frame around it.
  QSize OuterSize() const;
  int SelectedRow() const { return selectedRow_; }


 signals:
  void clearHistoryRequested();
  // "Stop", Escape in the grid, or closing by the frame: the run shown stops.
  void stopRequested();
  // "Close", or closing by the frame (which also asks the run to stop).
  void returnRequested();

 public slots:
  void btnSTOPClick();
  void btnCLOSEClick();
  void btnCLEAR_HISTORYClick();
  void REPORTDblClick(int row, const QPoint& globalPosition);
  void DeleteClick();
  void RenameClick();
  void DeleteIncurableClick();
  void RenameIncurableClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MenuItem(QMenu* menu, const char* name);
  void DeleteSelected(const char* success, const char* failure);
  void RenameSelected(const char* success, const char* failure);
  void PlaceControls();

  ScanStatistics& statistics_;
  const LanguageTexts& texts_;
  int selectedRow_ = 0;
  QMenu* cureMenu_ = nullptr;
};

}  // namespace qv

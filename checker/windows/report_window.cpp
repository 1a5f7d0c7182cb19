/*
 * Drives the report window during and after a run: it places the controls, passes stop requests on
 * to the user interface object and offers actions on reported files. A double click on a row opens
 * the action menu for it, and the chosen item is applied to that row's file, with the result shown
 * in its action column. selectedRow_ links the two steps, since the menu is answered later.
 * Closing the window never destroys it; it asks the run to stop and returns to the main window.
 */
#include "checker/windows/report_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "checker/checksum_driver.h"
#include "checker/windows/checker_windows.h"
#include "gui/report_grid.h"

namespace qv::checkwin {
namespace {
// Height of the three buttons under the grid.
constexpr int kButtonHeight = 25;
}  // namespace

TfrmREPORT::TfrmREPORT(CheckerWindows& app) : app_(app) {
  connect(REPORT, &gui::ReportGrid::rowDoubleClicked, this,
          [this](int row, const QPoint& at) { OpenActionMenu(row, at); });
  connect(REPORT, &gui::ReportGrid::escapePressed, this, [this] { app_.Ui().RequestStop(); });

  Delete = pmACTION_ON_OBJECT->addAction(QString());
  Delete->setObjectName("Delete");
  Rename = pmACTION_ON_OBJECT->addAction(QString());
  Rename->setObjectName("Rename");
  Restore = pmACTION_ON_OBJECT->addAction(QString());
  Restore->setObjectName("Restore");
  // Noaction is not connected to anything: choosing it just closes the menu.
  Noaction = pmACTION_ON_OBJECT->addAction(QString());
  Noaction->setObjectName("Noaction");
  // The numbers index the actions table in MenuAction, so both must be changed together.
  connect(Delete, &QAction::triggered, this, [this] { MenuAction(0); });
  connect(Rename, &QAction::triggered, this, [this] { MenuAction(1); });
  connect(Restore, &QAction::triggered, this, [this] { MenuAction(2); });

  connect(btnCLOSE, &QPushButton::clicked, this, &TfrmREPORT::btnCLOSEClick);
  connect(btnSTOP, &QPushButton::clicked, this, &TfrmREPORT::btnSTOPClick);
  connect(btnCLEAR_HISTORY, &QPushButton::clicked, this, &TfrmREPORT::btnCLEAR_HISTORYClick);

  setMinimumSize(400, 200);
  resize(553, 678 - 30);
  SetBusy(false);
}

void TfrmREPORT::ApplyLanguage() {
  const LanguageTexts& t = app_.Texts();
  setWindowTitle(Q(t["DlgApplicationReportList"]));
  REPORT->SetHeadings({Q(t["DlgObject"]), Q(t["DlgPath"]), Q(t["DlgStatus"]), Q(t["DlgAction"])});
  btnCLEAR_HISTORY->setText(Q(t["DlgClearHistory"]));
  btnCLOSE->setText(Q(t["DlgClose"]));
  btnSTOP->setText(Q(t["DlgStop"]));
  Delete->setText(Q(t["DlgObjectDelete"]));
  Rename->setText(Q(t["DlgObjectRename"]));
  Restore->setText(Q(t["DlgObjectRestore"]));
  Noaction->setText(Q(t["DlgObjectNoAction"]));
  // Comes last, because the button widths depend on the texts just set.
  PlaceControls();
}

void TfrmREPORT::resizeEvent(QResizeEvent* event) {
  PlaceControls();
  QWidget::resizeEvent(event);
}

// The grid takes the window less a strip of 105 pixels at the bottom for
// the status bevel, the progress bar and the buttons, which keep their
// distance from the bottom and right edges. A button grows when its text
// needs more than the usual 85 pixels.
void TfrmREPORT::PlaceControls() {
  const int w = width();
  const int h = height();
  // In a window 648 high the grid covers y 5 to 566 and the bevel begins at 571.
  REPORT->setGeometry(5, 5, w - 10, h - 87);
  bevCURRENTLY_SCANNED_OBJECT->setGeometry(5, h - 77, w - 10, 22);
  lblCURRENTLY_SCANNED_OBJECT->setGeometry(10, h - 74, w - 20, 16);
  SCAN_PROGRESS_BAR->setGeometry(5, h - 51, w - 10, 12);
  int right = w - 5;
  // Placed from right to left, so Stop is the outermost. In a window 553 wide with buttons of 85,
  // Stop starts at x 463, Close at 373 and Clear history at 283.
  for (QPushButton* b : {btnSTOP, btnCLOSE, btnCLEAR_HISTORY}) {
    int bw = std::max(85, b->sizeHint().width());
    right -= bw;
    b->setGeometry(right, h - 34, bw, kButtonHeight);
    right -= 5;
  }
}

void TfrmREPORT::btnCLOSEClick() { app_.ReturnToMainWindow(); }

void TfrmREPORT::btnSTOPClick() { app_.Ui().RequestStop(); }

void TfrmREPORT::btnCLEAR_HISTORYClick() { app_.ClearHistory(); }

void TfrmREPORT::closeEvent(QCloseEvent* event) {
  app_.Ui().RequestStop();
  // The window is hidden, not destroyed.
  event->ignore();
  app_.ReturnToMainWindow();
}

void TfrmREPORT::keyPressEvent(QKeyEvent* event) {
  // Covers Escape pressed outside the grid; the grid reports its own through escapePressed. The
  // key is used up here and not passed on.
  if (event->key() == Qt::Key_Escape) {
    app_.Ui().RequestStop();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TfrmREPORT::OpenActionMenu(int row, const QPoint& globalPos) {
  // Stored before the checks, so a row that gets no menu is remembered too; MenuAction therefore
  // checks the range again.
  selectedRow_ = row;
  if (row < 1 || row > RowCount()) return false;
  const LanguageTexts& t = app_.Texts();
  // The status is recognised by its displayed text, so cell and language texts have to be in the
  // same language.
  std::string status = Cell(row, kColumnStatus);
  if (Cell(row, kColumnObject).empty() || status == t["DlgFileCRCDATCreated"]) return false;
  Restore->setEnabled(status == t["DlgFileChanged"]);
  // popup returns at once, without waiting for a choice. The offset of 10 pixels puts the mouse
  // pointer inside the menu.
  pmACTION_ON_OBJECT->popup(globalPos - QPoint(10, 10));
  return true;
}

void TfrmREPORT::MenuAction(int action) {
  // The grid may have been emptied or refilled since the menu was opened.
  if (selectedRow_ < 1 || selectedRow_ > RowCount()) return;
  const ReportMenuAction actions[] = {ReportMenuAction::kDelete, ReportMenuAction::kRename,
                                      ReportMenuAction::kRestore};
  std::string result = ApplyReportMenuAction(app_.Session(), actions[action], REPORT->RowFile(selectedRow_));
  REPORT->SetCell(selectedRow_, kColumnAction, QString::fromStdString(result));
}

int TfrmREPORT::RowCount() const { return REPORT->FilledRows(); }

std::string TfrmREPORT::Cell(int row, int column) const {
  // A row outside the filled ones gives an empty text.
  if (row < 1 || row > RowCount()) return std::string();
  return REPORT->Cell(row, column).toStdString();
}

}  // namespace qv::checkwin

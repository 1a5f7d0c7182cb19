/*
 * Shows the report grid with its progress bar and buttons, and lets the user act on a reported
 * file. Stop, close and clear are not carried out here but sent out as signals for the owner of
 * the window to handle. A double click on a row remembers it and opens a menu; the chosen item
 * then deletes or renames that row's file, writes the outcome into the row and counts a success in
 * the shared statistics. The controls are placed by hand, again after each resize and each change
 * of texts.
 */
#include "scanner/app/windows/report_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "gui/extension_dialog.h"
#include "gui/placement.h"
#include "gui/report_grid.h"
#include "shared/actions.h"

namespace qv {
namespace {

using gui::kFrameHeight;
using gui::kFrameWidth;
using gui::Text;

}  // namespace

// The grid, buttons and popup menu used here come from the base class. The statistics are held by
// reference, so actions from the menu add to the caller's counters, and that object must outlive
// the window.
TfrmREPORT::TfrmREPORT(ScanStatistics& statistics, const LanguageTexts& texts, QWidget* parent)
    : gui::ReportWindowBase(parent), statistics_(statistics), texts_(texts) {
  cureMenu_ = new QMenu(pmACTION_ON_OBJECT);
  cureMenu_->setObjectName("CureMenu");
  cureMenu_->menuAction()->setObjectName("Cure");
  pmACTION_ON_OBJECT->addMenu(cureMenu_);
  connect(MenuItem(cureMenu_, "DeleteIncurable"), &QAction::triggered, this, &TfrmREPORT::DeleteIncurableClick);
  connect(MenuItem(cureMenu_, "RenameIncurable"), &QAction::triggered, this, &TfrmREPORT::RenameIncurableClick);
  // Left unconnected on purpose of its meaning: choosing it closes the menu and changes neither
  // file, row nor counters.
  MenuItem(cureMenu_, "NoActionOnIncurable");
  MenuItem(cureMenu_, "ReplaceIncurable")->setEnabled(false);
  connect(MenuItem(pmACTION_ON_OBJECT, "Rename"), &QAction::triggered, this, &TfrmREPORT::RenameClick);
  connect(MenuItem(pmACTION_ON_OBJECT, "Delete"), &QAction::triggered, this, &TfrmREPORT::DeleteClick);
  MenuItem(pmACTION_ON_OBJECT, "Noaction");
  MenuItem(pmACTION_ON_OBJECT, "Replace")->setEnabled(false);

  connect(REPORT, &gui::ReportGrid::rowDoubleClicked, this, &TfrmREPORT::REPORTDblClick);
  // Escape in the grid asks for the same stop as the button.
  connect(REPORT, &gui::ReportGrid::escapePressed, this, [this] { emit stopRequested(); });
  connect(btnSTOP, &QPushButton::clicked, this, &TfrmREPORT::btnSTOPClick);
  connect(btnCLOSE, &QPushButton::clicked, this, &TfrmREPORT::btnCLOSEClick);
  connect(btnCLEAR_HISTORY, &QPushButton::clicked, this, &TfrmREPORT::btnCLEAR_HISTORYClick);

  // The figures are outer sizes, while Qt's calls take the area inside the frame, hence the
  // subtraction.
  setMinimumSize(400 - kFrameWidth, 200 - kFrameHeight);
  resize(553 - kFrameWidth, 678 - kFrameHeight);
  ApplyTexts();
  SetBusy(false);
}

QAction* TfrmREPORT::MenuItem(QMenu* menu, const char* name) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(name);
  return action;
}

void TfrmREPORT::ApplyTexts() {
  setWindowTitle(Text(texts_, "DlgApplicationReportList"));
  REPORT->SetHeadings({Text(texts_, "DlgObject"), Text(texts_, "DlgPath"), Text(texts_, "DlgStatus"),
                       Text(texts_, "DlgAction")});
  btnCLEAR_HISTORY->setText(Text(texts_, "DlgClearHistory"));
  btnCLOSE->setText(Text(texts_, "DlgClose"));
  btnSTOP->setText(Text(texts_, "DlgStop"));
  cureMenu_->setTitle(Text(texts_, "DlgObjectCure"));
  const std::pair<const char*, const char*> items[] = {
      {"DeleteIncurable", "DlgObjectDeleteIncurable"}, {"RenameIncurable", "DlgObjectRenameIncurable"},
      {"NoActionOnIncurable", "DlgObjectNoActionOnIncurable"},
      {"ReplaceIncurable", "DlgObjectReplaceIncurable"}, {"Rename", "DlgObjectRename"},
      {"Delete", "DlgObjectDelete"}, {"Noaction", "DlgObjectNoAction"}, {"Replace", "DlgObjectReplace"}};
  for (const auto& [name, key] : items) findChild<QAction*>(name)->setText(Text(texts_, key));
  // New texts can need wider buttons, so the row is laid out again even though the window size is
  // unchanged.
  PlaceControls();
}

// Adds the same constants the constructor subtracts, not the frame the window system really draws.
// The first size therefore comes back as exactly 553 by 678.
QSize TfrmREPORT::OuterSize() const { return size() + QSize(kFrameWidth, kFrameHeight); }

void TfrmREPORT::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

// Offsets count from the outer size. At 553 by 678 the grid is 543 by 568, the object line's frame
// starts at 573, the progress bar at 598 and the buttons at 616. Extra height goes to the grid
// alone; the rest keeps its distance from the bottom.
void TfrmREPORT::PlaceControls() {
  const int W = OuterSize().width();
  const int H = OuterSize().height();
  REPORT->setGeometry(0, 0, W - 10, H - 110);
  bevCURRENTLY_SCANNED_OBJECT->setGeometry(0, H - 105, W - 10, 22);
  lblCURRENTLY_SCANNED_OBJECT->setGeometry(5, H - 101, W - 20, 15);
  SCAN_PROGRESS_BAR->setGeometry(0, H - 80, W - 10, 16);
  // The buttons stand where they always stand; a translation too long for
  // them widens them leftwards instead of clipping its text.
  gui::PlaceButtonRow({{btnSTOP, W - 95, 75}, {btnCLOSE, W - 185, 85}, {btnCLEAR_HISTORY, W - 275, 85}}, H - 62, 25);
}

void TfrmREPORT::btnSTOPClick() { emit stopRequested(); }

void TfrmREPORT::btnCLOSEClick() { emit returnRequested(); }

void TfrmREPORT::btnCLEAR_HISTORYClick() { emit clearHistoryRequested(); }

void TfrmREPORT::closeEvent(QCloseEvent* event) {
  // The stop request goes out before the return request, so a run still going is asked to end
  // before the owner leaves this window.
  emit stopRequested();
  event->accept();
  emit returnRequested();
}

void TfrmREPORT::REPORTDblClick(int row, const QPoint& globalPosition) {
  // Stored before the checks, since the menu handlers run later and get no row of their own; they
  // act on this one.
  selectedRow_ = row;
  if (row < 1 || REPORT->Cell(row, kColumnObject).isEmpty()) return;
  // The length is tested first because a status of zero or one character has nothing at index 1.
  QString status = REPORT->Cell(row, kColumnStatus);
  // Rows of packed files (" >>> packed by ...") get no menu.
  if (status.size() >= 2 && status[1] == QLatin1Char('>')) return;
  pmACTION_ON_OBJECT->popup(globalPosition - QPoint(10, 10));
}

// A row acts only on the file it reports, reached the way the run reached
// it: another file put at its path since, a folder on the way swapped for a
// link, or a row that knows no file, is left alone and the action fails.
void TfrmREPORT::DeleteSelected(const char* success, const char* failure) {
  if (selectedRow_ < 1) return;
  bool done = DeleteReportedFile(REPORT->RowFile(selectedRow_));
  // The cell is written on success and on failure alike, but the counter moves only when the file
  // was really deleted.
  REPORT->SetCell(selectedRow_, kColumnAction, Text(texts_, done ? success : failure));
  if (done) ++statistics_.DeletedCount;
}

// Works as DeleteSelected does, with the rename call and its own counter; the row stays in the
// report.
void TfrmREPORT::RenameSelected(const char* success, const char* failure) {
  if (selectedRow_ < 1) return;
  bool done = RenameReportedFile(REPORT->RowFile(selectedRow_));
  REPORT->SetCell(selectedRow_, kColumnAction, Text(texts_, done ? success : failure));
  if (done) ++statistics_.RenamedCount;
}

void TfrmREPORT::DeleteClick() { DeleteSelected("DlgDeletedWithSuccess", "DlgUnableToDelete"); }
void TfrmREPORT::RenameClick() { RenameSelected("DlgRenamedWithSuccess", "DlgUnableToRename"); }
// No cure is attempted at this point. The file is deleted just as with the plain item, and only
// the texts for the row differ.
void TfrmREPORT::DeleteIncurableClick() {
  DeleteSelected("DlgUnableToCureDeletedWithSuccess", "DlgUnableToCureUnableToDeletes");
}
// Likewise a plain rename, reported with the texts for incurable objects.
void TfrmREPORT::RenameIncurableClick() {
  RenameSelected("DlgUnableToCureRenamedWithSuccess", "DlgUnableToCureUnableToRename");
}

}  // namespace qv

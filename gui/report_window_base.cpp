/*
 * Creates the controls that report windows share and switches their buttons between running and
 * idle. Each control is a child of the window, so Qt deletes it along with the window. The
 * constructor does not call SetBusy, so all three buttons start enabled until its first call.
 */
#include "gui/report_window_base.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "gui/report_grid.h"

namespace qv::gui {

ReportWindowBase::ReportWindowBase(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TfrmREPORT");
  REPORT = new ReportGrid(this);
  REPORT->setObjectName("REPORT");
  bevCURRENTLY_SCANNED_OBJECT = new QFrame(this);
  bevCURRENTLY_SCANNED_OBJECT->setObjectName("bevCURRENTLY_SCANNED_OBJECT");
  bevCURRENTLY_SCANNED_OBJECT->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblCURRENTLY_SCANNED_OBJECT = new QLabel(this);
  lblCURRENTLY_SCANNED_OBJECT->setObjectName("lblCURRENTLY_SCANNED_OBJECT");
  // Shows text literally, so a file name that looks like markup is not interpreted.
  lblCURRENTLY_SCANNED_OBJECT->setTextFormat(Qt::PlainText);
  SCAN_PROGRESS_BAR = new QProgressBar(this);
  SCAN_PROGRESS_BAR->setObjectName("SCAN_PROGRESS_BAR");
  SCAN_PROGRESS_BAR->setTextVisible(false);
  // Gives an empty bar at rest; a range of 0 to 0 would show Qt's busy animation instead.
  SCAN_PROGRESS_BAR->setRange(0, 1);
  SCAN_PROGRESS_BAR->setValue(0);
  btnCLEAR_HISTORY = new QPushButton(this);
  btnCLEAR_HISTORY->setObjectName("btnCLEAR_HISTORY");
  btnCLOSE = new QPushButton(this);
  btnCLOSE->setObjectName("btnCLOSE");
  btnSTOP = new QPushButton(this);
  btnSTOP->setObjectName("btnSTOP");
  for (QPushButton* b : {btnCLEAR_HISTORY, btnCLOSE, btnSTOP}) b->setAutoDefault(false);
  pmACTION_ON_OBJECT = new QMenu(this);
  pmACTION_ON_OBJECT->setObjectName("pmACTION_ON_OBJECT");
}

void ReportWindowBase::SetBusy(bool busy) {
  btnCLOSE->setEnabled(!busy);
  btnCLEAR_HISTORY->setEnabled(!busy);
  btnSTOP->setEnabled(busy);
}

}  // namespace qv::gui

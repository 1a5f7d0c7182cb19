/*
 * Lets the user edit the scan locality, which the desktop object owns. Open takes a copy of the
 * current value; Scan and Ok store the edited text, while Cancel and closing the window put the
 * copy back. Each of these ways out hides the dialog and returns to the main window, and Scan then
 * starts a run. The folder chooser changes only the edit box.
 */
#include "scanner/app/windows/locality_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialogs.h"
#include "gui/extension_dialog.h"
#include "gui/placement.h"
#include "scanner/app/windows/scanner_desktop.h"

namespace qv {

using gui::Text;

TfrmLOCALITY_SELECT::TfrmLOCALITY_SELECT(ScannerDesktop& desktop, const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      desktop_(desktop), texts_(texts) {
  setObjectName("TfrmLOCALITY_SELECT");
  edLOCALITY = new QLineEdit(this);
  edLOCALITY->setObjectName("edLOCALITY");
  edLOCALITY->setMinimumWidth(400);
  btnSCAN = new QPushButton(this);
  btnSCAN->setObjectName("btnSCAN");
  btnDIR_SELECT = new QPushButton(QStringLiteral(". . ."), this);
  btnDIR_SELECT->setObjectName("btnDIR_SELECT");
  btnCANCEL = new QPushButton(this);
  btnCANCEL->setObjectName("btnCANCEL");
  btnOK = new QPushButton(this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSCAN);
  buttons->addWidget(btnDIR_SELECT);
  buttons->addStretch(1);
  buttons->addWidget(btnCANCEL);
  buttons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edLOCALITY);
  layout->addSpacing(4);
  layout->addLayout(buttons);
  // Ties the window to the layout's size hint, so it cannot be resized by hand but still follows
  // the button texts when the language changes.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnSCAN, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnSCANClick);
  connect(btnDIR_SELECT, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnDIR_SELECTClick);
  connect(btnCANCEL, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnCANCELClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnOKClick);
  // The dialog is a plain QWidget, not a QDialog, so Enter in the edit box does not press the
  // default button by itself. This connection makes it act as Ok.
  connect(edLOCALITY, &QLineEdit::returnPressed, this, &TfrmLOCALITY_SELECT::btnOKClick);
  ApplyTexts();
}

void TfrmLOCALITY_SELECT::ApplyTexts() {
  setWindowTitle(Text(texts_, "DlgApplicationLocalitySelect"));
  btnSCAN->setText(Text(texts_, "DlgScan"));
  btnCANCEL->setText(Text(texts_, "DlgCancel"));
  btnOK->setText(Text(texts_, "DlgOk"));
  adjustSize();
}

void TfrmLOCALITY_SELECT::Open(QWidget* owner) {
  // The copy is taken on each opening, so Cancel restores the value from just before this opening,
  // not an older one.
  remembered_ = desktop_.Locality();
  edLOCALITY->setText(QString::fromStdString(remembered_));
  adjustSize();
  gui::CentreOn(this, owner);
  gui::ShowInFront(this, owner);
  edLOCALITY->setFocus();
}

// RunScanWithWindows takes no argument, so the text has to be stored in the desktop before the
// call.
void TfrmLOCALITY_SELECT::btnSCANClick() {
  desktop_.SetLocality(edLOCALITY->text().toStdString());
  hide();
  desktop_.ReturnToMainWindow();
  desktop_.RunScanWithWindows();
}

void TfrmLOCALITY_SELECT::btnDIR_SELECTClick() {
  QString folder = gui::ChooseFolder(this);
  // An empty result leaves the typed text alone. A chosen folder becomes the locality only with
  // Scan or Ok.
  if (!folder.isEmpty()) edLOCALITY->setText(folder);
}

void TfrmLOCALITY_SELECT::btnCANCELClick() {
  desktop_.SetLocality(remembered_);
  edLOCALITY->setText(QString::fromStdString(remembered_));
  hide();
  desktop_.ReturnToMainWindow();
}

void TfrmLOCALITY_SELECT::btnOKClick() {
  desktop_.SetLocality(edLOCALITY->text().toStdString());
  hide();
  desktop_.ReturnToMainWindow();
}

// Puts the old locality back as Cancel does, but leaves the typed text in the edit box; the next
// Open replaces it.
void TfrmLOCALITY_SELECT::closeEvent(QCloseEvent* event) {
  desktop_.SetLocality(remembered_);
  event->accept();
  desktop_.ReturnToMainWindow();
}

}  // namespace qv

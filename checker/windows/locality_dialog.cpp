/*
 * Lets the user type or browse for the locality to scan, then keep it, drop it or start one of
 * three checksum jobs on it. Open copies the session's locality into the box and into remembered_.
 * Ok and the job buttons write the box's text back to the session configuration, while Cancel and
 * closing the window restore the remembered text. Ok, Cancel and closing then enable and show the
 * main window again, whereas a job hides the dialog and hands the locality to RunJobOn.
 */
#include "checker/windows/locality_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "checker/windows/checker_windows.h"
#include "checker/windows/main_window.h"
#include "gui/dialogs.h"
#include "gui/placement.h"

namespace qv::checkwin {
namespace {

QPushButton* Button(const char* name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}
}  // namespace

TfrmLOCALITY_SELECT::TfrmLOCALITY_SELECT(CheckerWindows& app)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      app_(app) {
  setObjectName("TfrmLOCALITY_SELECT");
  edLOCALITY = new QLineEdit(this);
  edLOCALITY->setObjectName("edLOCALITY");
  edLOCALITY->setMinimumWidth(380);
  btnDIR_SELECT = Button("btnDIR_SELECT", this);
  btnDIR_SELECT->setText(". . .");
  btnTEST_CRC = Button("btnTEST_CRC", this);
  btnCREATE_CRC = Button("btnCREATE_CRC", this);
  btnDELETE_CRC = Button("btnDELETE_CRC", this);
  btnCANCEL = Button("btnCANCEL", this);
  btnOK = Button("btnOK", this);
  btnOK->setDefault(true);

  auto* path = new QHBoxLayout;
  path->addWidget(edLOCALITY, 1);
  path->addWidget(btnDIR_SELECT);
  auto* jobs = new QHBoxLayout;
  jobs->addWidget(btnTEST_CRC);
  jobs->addWidget(btnCREATE_CRC);
  jobs->addWidget(btnDELETE_CRC);
  jobs->addStretch(1);
  auto* close = new QHBoxLayout;
  close->addStretch(1);
  close->addWidget(btnCANCEL);
  close->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(path);
  layout->addLayout(jobs);
  layout->addSpacing(6);
  layout->addLayout(close);
  // The window keeps to the size its layout asks for, so longer captions set by ApplyLanguage
  // widen it and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnDIR_SELECT, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnDIR_SELECTClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnOKClick);
  connect(btnCANCEL, &QPushButton::clicked, this, &TfrmLOCALITY_SELECT::btnCANCELClick);
  // The run mode travels as an int, because StartJob is declared with one; StartJob casts it back
  // to RunMode.
  connect(btnTEST_CRC, &QPushButton::clicked, this, [this] { StartJob(int(RunMode::kTest)); });
  connect(btnCREATE_CRC, &QPushButton::clicked, this, [this] { StartJob(int(RunMode::kCreate)); });
  connect(btnDELETE_CRC, &QPushButton::clicked, this, [this] { StartJob(int(RunMode::kDelete)); });
}

void TfrmLOCALITY_SELECT::ApplyLanguage() {
  const LanguageTexts& t = app_.Texts();
  setWindowTitle(Q(t["DlgApplicationLocalitySelect"]));
  btnTEST_CRC->setText(Q(t["DlgTestChecksums"]));
  btnCREATE_CRC->setText(Q(t["DlgCreateChecksums"]));
  btnDELETE_CRC->setText(Q(t["DlgDeleteChecksums"]));
  btnCANCEL->setText(Q(t["DlgCancel"]));
  btnOK->setText(Q(t["DlgOk"]));
}

void TfrmLOCALITY_SELECT::Open() {
  // This copy is what Cancel and closing go back to, so it has to be taken before the box can be
  // edited.
  remembered_ = app_.Session().config.locality;
  SetPathText(remembered_);
  gui::CentreOn(this, app_.Main());
  gui::ShowInFront(this, app_.Main());
}

std::string TfrmLOCALITY_SELECT::PathText() const { return edLOCALITY->text().toStdString(); }

void TfrmLOCALITY_SELECT::SetPathText(const std::string& text) { edLOCALITY->setText(Q(text)); }

void TfrmLOCALITY_SELECT::btnDIR_SELECTClick() {
  QString folder = gui::ChooseFolder(this);
  // An empty result leaves the text already in the box untouched.
  if (!folder.isEmpty()) edLOCALITY->setText(folder);
}

void TfrmLOCALITY_SELECT::GiveBack() {
  hide();
  app_.Main()->setEnabled(true);
  app_.Main()->show();
}

void TfrmLOCALITY_SELECT::btnOKClick() {
  // The text is stored as typed, even when it is empty, and only in the running configuration.
  app_.Session().config.locality = PathText();
  GiveBack();
}

void TfrmLOCALITY_SELECT::btnCANCELClick() {
  app_.Session().config.locality = remembered_;
  SetPathText(remembered_);
  GiveBack();
}

void TfrmLOCALITY_SELECT::closeEvent(QCloseEvent* event) {
  // As Cancel: the box, which the main window's jobs use, shows the locality again.
  app_.Session().config.locality = remembered_;
  SetPathText(remembered_);
  event->accept();
  app_.Main()->setEnabled(true);
  app_.Main()->show();
}

void TfrmLOCALITY_SELECT::StartJob(int mode) {
  hide();
  std::string locality = PathText();
  // The locality is stored before the job begins and stays in the configuration afterwards.
  // GiveBack is not called here, so this method leaves the main window's state to RunJobOn.
  app_.Session().config.locality = locality;
  app_.RunJobOn(static_cast<RunMode>(mode), locality);
}

}  // namespace qv::checkwin

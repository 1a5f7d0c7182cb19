#include "checker/windows/exceptions_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "checker/windows/checker_windows.h"
#include "checker/windows/main_window.h"
#include "checker/windows/settings_window.h"
#include "checker/windows/small_windows.h"
#include "gui/command_label.h"
#include "gui/placement.h"

namespace qv::checkwin {
TfrmFILE_EXCEPTIONS::TfrmFILE_EXCEPTIONS(CheckerWindows& app)
    : QWidget(nullptr, Qt::Window), app_(app) {
  setObjectName("TfrmFILE_EXCEPTIONS");
  lblEXCEPTIONS_INFO = new QLabel(this);
  lblEXCEPTIONS_INFO->setObjectName("lblEXCEPTIONS_INFO");
  lbPATH_EXCEPTIONS = new QListWidget(this);
  lbPATH_EXCEPTIONS->setObjectName("lbPATH_EXCEPTIONS");
  lbPATH_EXCEPTIONS->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Links in the window's text colour, underlined under the mouse.
  const QColor text = palette().color(QPalette::WindowText);
  lblADD_EXCEPTION = new gui::CommandLabel(this);
  lblADD_EXCEPTION->setObjectName("lblADD_EXCEPTION");
  lblADD_EXCEPTION->SetColors(text, text);
  lblDELETE_EXCEPTION = new gui::CommandLabel(this);
  lblDELETE_EXCEPTION->setObjectName("lblDELETE_EXCEPTION");
  lblDELETE_EXCEPTION->SetColors(text, text);
  for (gui::CommandLabel* label : {lblADD_EXCEPTION, lblDELETE_EXCEPTION}) label->setWordWrap(true);
  btnSAVE = new QPushButton(this);
  btnSAVE->setObjectName("btnSAVE");
  btnCLOSE = new QPushButton(this);
  btnCLOSE->setObjectName("btnCLOSE");
  connect(lblADD_EXCEPTION, &gui::CommandLabel::clicked, this, &TfrmFILE_EXCEPTIONS::lblADD_EXCEPTIONClick);
  connect(lblDELETE_EXCEPTION, &gui::CommandLabel::clicked, this,
          &TfrmFILE_EXCEPTIONS::lblDELETE_EXCEPTIONClick);
  connect(btnSAVE, &QPushButton::clicked, this, &TfrmFILE_EXCEPTIONS::btnSAVEClick);
  connect(btnCLOSE, &QPushButton::clicked, this, &TfrmFILE_EXCEPTIONS::btnCLOSEClick);
  setMinimumSize(400, 300);
  resize(560, 380);
}

void TfrmFILE_EXCEPTIONS::ApplyLanguage() {
  const LanguageTexts& t = app_.Texts();
  setWindowTitle(Q(t["DlgExceptions"]));
  lblEXCEPTIONS_INFO->setText(Q(t["DlgExceptionsInfo"]));
  // The built-in add label carries its dots; a language file gives its "Add" text.
  bool builtIn = app_.Session().config.language == kNoLanguageFile;
  lblADD_EXCEPTION->setText(builtIn ? QStringLiteral("Add ...") : Q(t["DlgAdd"]));
  lblDELETE_EXCEPTION->setText(Q(t["DlgDelete"]));
  btnSAVE->setText(Q(t["DlgSave"]));
  btnCLOSE->setText(Q(t["DlgClose"]));
  PlaceControls();
}

void TfrmFILE_EXCEPTIONS::Open() {
  lbPATH_EXCEPTIONS->clear();
  for (const std::string& entry : app_.Session().exceptions.Entries())
    lbPATH_EXCEPTIONS->addItem(Q(entry));
  // Opened from the settings window it belongs to that one, else to the main window.
  QWidget* owner = app_.Settings()->isVisible() ? static_cast<QWidget*>(app_.Settings()) : app_.Main();
  gui::CentreOn(this, app_.Main());
  gui::ShowInFront(this, owner);
}

// The list box is the window's outer width less 105 and its outer height
// less 90, leaving a column on the right for the add and delete labels and a
// strip at the bottom for Save and Close, which keep their distance from the
// right and bottom edges.
void TfrmFILE_EXCEPTIONS::PlaceControls() {
  const int w = width();
  const int W = w + gui::kFrameWidth;
  const int H = height() + gui::kFrameHeight;
  lblEXCEPTIONS_INFO->setGeometry(8, 2, w - 16, 16);
  lbPATH_EXCEPTIONS->setGeometry(8, 20, W - 105, H - 90);
  // A translation too long for the narrow column breaks onto more lines.
  const int labelsLeft = lbPATH_EXCEPTIONS->geometry().right() + 9;
  const int labelsWidth = w - labelsLeft - 4;
  int top = 22;
  for (gui::CommandLabel* label : {lblADD_EXCEPTION, lblDELETE_EXCEPTION}) {
    const int labelHeight = std::max(20, label->heightForWidth(labelsWidth));
    label->setGeometry(labelsLeft, top, labelsWidth, labelHeight);
    top += labelHeight + 6;
  }
  gui::PlaceButtonRow({{btnCLOSE, W - 100, 75}, {btnSAVE, W - 180, 75}}, H - 66, 25);
}

void TfrmFILE_EXCEPTIONS::resizeEvent(QResizeEvent* event) {
  PlaceControls();
  QWidget::resizeEvent(event);
}

void TfrmFILE_EXCEPTIONS::lblADD_EXCEPTIONClick() {
  QString file = ChooseFile(this, "dlgEXCEPTION_SELECT", "All files (*)");
  if (!file.isEmpty()) lbPATH_EXCEPTIONS->addItem(file);
}

void TfrmFILE_EXCEPTIONS::lblDELETE_EXCEPTIONClick() {
  for (QListWidgetItem* item : lbPATH_EXCEPTIONS->selectedItems()) delete item;
}

void TfrmFILE_EXCEPTIONS::btnSAVEClick() {
  std::vector<std::string> entries;
  for (int i = 0; i < lbPATH_EXCEPTIONS->count(); ++i)
    entries.push_back(lbPATH_EXCEPTIONS->item(i)->text().toStdString());
  app_.Program().SaveExceptionList(std::move(entries), app_.Ui());
}

void TfrmFILE_EXCEPTIONS::GiveBack() {
  hide();
  app_.Settings()->setEnabled(true);
  app_.Main()->setEnabled(true);
  app_.Main()->show();
}

void TfrmFILE_EXCEPTIONS::btnCLOSEClick() { GiveBack(); }

void TfrmFILE_EXCEPTIONS::closeEvent(QCloseEvent* event) {
  event->ignore();
  GiveBack();
}

}  // namespace qv::checkwin

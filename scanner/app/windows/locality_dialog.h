// The locality dialog (TfrmLOCALITY_SELECT, "Scan path and mask"): an edit
// box for "*", "+" or a path, the folder chooser, and Scan, Cancel and Ok.
#pragma once

#include <QWidget>
#include <string>

#include "language/language.h"

class QLineEdit;
class QPushButton;

namespace qv {

class ScannerDesktop;

class TfrmLOCALITY_SELECT : public QWidget {
  Q_OBJECT

 public:
  TfrmLOCALITY_SELECT(ScannerDesktop& desktop, const LanguageTexts& texts, QWidget* parent = nullptr);

  void ApplyTexts();
  // Remembers the current locality, puts it into the edit box, and shows the
  // dialog centred on `owner`.
  void Open(QWidget* owner);

  QLineEdit* edLOCALITY = nullptr;
  QPushButton* btnSCAN = nullptr;
  QPushButton* btnDIR_SELECT = nullptr;
  QPushButton* btnCANCEL = nullptr;
  QPushButton* btnOK = nullptr;

 public slots:
  void btnSCANClick();
  void btnDIR_SELECTClick();
  void btnCANCELClick();
  void btnOKClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ScannerDesktop& desktop_;
  const LanguageTexts& texts_;
  std::string remembered_;
};

}  // namespace qv

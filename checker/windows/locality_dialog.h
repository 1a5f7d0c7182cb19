// "Scan path and mask": the locality box, browse, the three jobs, Cancel, Ok.
#pragma once

#include <QWidget>
#include <string>

class QLineEdit;
class QPushButton;

namespace qv::checkwin {

class CheckerWindows;

class TfrmLOCALITY_SELECT : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmLOCALITY_SELECT(CheckerWindows& app);
  void ApplyLanguage();
  // Remembers the current locality and puts it into the path box.
  void Open();
  std::string PathText() const;
  void SetPathText(const std::string& text);

  QLineEdit* edLOCALITY = nullptr;
  QPushButton* btnTEST_CRC = nullptr;
  QPushButton* btnCREATE_CRC = nullptr;
  QPushButton* btnDELETE_CRC = nullptr;
  QPushButton* btnDIR_SELECT = nullptr;
  QPushButton* btnCANCEL = nullptr;
  QPushButton* btnOK = nullptr;

 public slots:
  void btnDIR_SELECTClick();
  void btnOKClick();
  void btnCANCELClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartJob(int mode);
  void GiveBack();

  CheckerWindows& app_;
  std::string remembered_;
};

}  // namespace qv::checkwin

// The exceptions window: the files whose changes are not reported, with
// "Add ...", "Delete ...", Save (except.txt) and Close.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv::gui {
class CommandLabel;
}

namespace qv::checkwin {

class CheckerWindows;

class TfrmFILE_EXCEPTIONS : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmFILE_EXCEPTIONS(CheckerWindows& app);
  void ApplyLanguage();
  // Fills the list box from the exception list and shows the window.
  void Open();

  QLabel* lblEXCEPTIONS_INFO = nullptr;
  QListWidget* lbPATH_EXCEPTIONS = nullptr;
  gui::CommandLabel* lblADD_EXCEPTION = nullptr;
  gui::CommandLabel* lblDELETE_EXCEPTION = nullptr;
  QPushButton* btnSAVE = nullptr;
  QPushButton* btnCLOSE = nullptr;

 public slots:
  void lblADD_EXCEPTIONClick();
  void lblDELETE_EXCEPTIONClick();
  void btnSAVEClick();
  void btnCLOSEClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceControls();
  void GiveBack();

  CheckerWindows& app_;
};

}  // namespace qv::checkwin

// "Quarvex.CRC anti-virus program settings": six pages whose controls change
// the running configuration as soon as they change, "Load default", "Save
// settings" (crc.ini) and "Set".
#pragma once

#include <QWidget>
#include <string>

// Forward declarations suffice because the class holds these widgets only as pointers; code that
// calls into a control must include its Qt header itself.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qv::checkwin {

class CheckerWindows;

// Q_OBJECT and the slots need Qt's meta-object compiler to process this header. The controls are
// public pointers that stay null until assigned, so they must not be used before then.
class TfrmSETTINGS : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmSETTINGS(CheckerWindows& app);
  void ApplyLanguage();
  // Puts the configuration into the controls (start-up).
  void ShowConfiguration();
  // Clears and disables the sound box (no alert.wav, or safe mode).
  void DisableSound();
  // Opens on the first page.
  void Open();

  QTabWidget* pcSETTINGS = nullptr;
  QWidget* tsSCAN = nullptr;
  QWidget* tsFILE_TYPES = nullptr;
  QWidget* tsACTIONS = nullptr;
  QWidget* tsLOG_FILE = nullptr;
  QWidget* tsUPDATE = nullptr;
  QWidget* tsLANGUAGE = nullptr;

  QLabel* lblAV_SCANNER_PATH = nullptr;
  QLineEdit* edAV_SCANNER_PATH = nullptr;
  QPushButton* btnAV_SCANNER_BROWSE = nullptr;
  QLabel* lblAV_SCANNER_SWITCHS = nullptr;
  QLineEdit* edAV_SCANNER_SWITCHS = nullptr;
  QCheckBox* cbSTART_AV_SCANNER = nullptr;
  QLabel* lblOUTPUTLIST_NAME = nullptr;
  QLineEdit* edOUTPUTLIST_NAME = nullptr;
  QCheckBox* cbWRITE_OUTPUT_LIST = nullptr;
  QCheckBox* cbPLAY_SOUND = nullptr;
  QCheckBox* cbEXCLUDE_FILES = nullptr;
  QPushButton* btnEXCEPTIONS = nullptr;

  QGroupBox* gbUSER_MASKS = nullptr;
  QListWidget* lbUSER_EXTENSIONS = nullptr;
  QPushButton* btnADD_EXTENSION = nullptr;
  QPushButton* btnDELETE_EXTENSION = nullptr;
  QCheckBox* cbEXECUTABLE_FILES = nullptr;

  QGroupBox* gbFILES = nullptr;
  QLabel* lblCHANGED_FILE = nullptr;
  QComboBox* cbCHANGED_FILE = nullptr;
  QLabel* lblCOMPANION_VIRUS = nullptr;
  QComboBox* cbCOMPANION_VIRUS = nullptr;

  QCheckBox* cbWRITE_STATISTICS_TO_LOG_FILE = nullptr;
  QLineEdit* edLOG_FILE_NAME = nullptr;
  QPushButton* btnLOG_BROWSE = nullptr;
  QGroupBox* gbLOG_MODE = nullptr;
  // Qt radio buttons that share a parent are exclusive by default, so checking one of this pair
  // clears the other only while both sit in the same container.
  QRadioButton* rbAPPEND = nullptr;
  QRadioButton* rbOVERWRITE = nullptr;
  QGroupBox* gbLOG_SIZE_LIMIT = nullptr;
  QLabel* lblMAX_LOG_LENGTH = nullptr;
  // A line edit holds text, so a length read from here has to be converted to a number, and the
  // text may be empty.
  QLineEdit* edMAX_LOG_LENGTH = nullptr;

  QLabel* lblUPDATE_URL = nullptr;
  QLineEdit* edUPDATE_URL = nullptr;

  QLabel* lblLANGUAGE_FILE = nullptr;
  QComboBox* cbLANGUAGE_FILE_NAME = nullptr;
  QPushButton* btnLANGUAGE_BROWSE = nullptr;

  QPushButton* btnLOAD_DEFAULT = nullptr;
  QPushButton* btnSAVE_SETTINGS = nullptr;
  QPushButton* btnSET = nullptr;

 public slots:
  // These slots take no arguments, yet can be connected to a button's clicked(bool), since Qt
  // drops the surplus value.
  void btnLOAD_DEFAULTClick();
  void btnSAVE_SETTINGSClick();
  void btnSETClick();
  void btnADD_EXTENSIONClick();
  void btnDELETE_EXTENSIONClick();
  void btnAV_SCANNER_BROWSEClick();
  void btnLOG_BROWSEClick();
  void btnLANGUAGE_BROWSEClick();

 protected:
  // Qt calls this on a close request: accepting the event hides the window, ignoring it keeps the
  // window open.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildScanPage();
  void BuildFileTypesPage();
  void BuildActionsPage();
  void BuildLogPage();
  void BuildUpdatePage();
  void BuildLanguagePage();
  void Bind();
  void EnableLogControls(bool on);
  void RebuildExtensionList();
  void FillExtensionBox();
  void LanguageBoxChanged();
  void GiveBack();

  // Held by reference and not owned, so the application object must outlive this window.
  CheckerWindows& app_;
  // Qt emits toggled and textChanged for changes made by code as well as by the user, so filling
  // the controls can run the same handlers as an edit.
  bool loading_ = false;
};

}  // namespace qv::checkwin

// The scanner's settings dialog (TfrmSETTINGS): six pages over the settings
// record, the log options of the run, the user masks and the language
// choice. Every change takes effect in memory at once; only "Save settings"
// writes "quarvex.ini".
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "language/language.h"
#include "platform/places.h"
#include "scanner/settings/configuration.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qv {

namespace gui {
class ExtensionAddDialog;
}

class TfrmSETTINGS : public QWidget {
  Q_OBJECT

 public:
  // `places` tells where "Save settings" writes the configuration file.
  TfrmSETTINGS(ScannerConfig& config, LanguageTexts& texts, platform::Places places,
               QWidget* parent = nullptr);

  // The dialog "Add ..." opens; its additions land in the user-mask list.
  void SetExtensionDialog(gui::ExtensionAddDialog* dialog);

  // Disables `opener`, selects the first page and shows the dialog.
  void Open(QWidget* opener);
  // Start-up synchronisation: language, check boxes, scan mode, user masks
  // and action combos from the record.
  void SynchronizeWithSettings();
  // No sound this run: the flag off, its box unchecked and disabled.
  void DisableSound();
  // Every caption of the dialog from the current texts.
  void ApplyTexts();

  // The log controls, read when a scan writes its log.
  bool AppendLog() const;
  std::string LogFileName() const;
  std::string LogSizeText() const;
  // The entries of the user-mask list, in order.
  ExtensionList UserMasks() const;

  // The action combos, in the order of the page.
  static constexpr int kActionCombos = 8;

  QTabWidget* tnPAGES = nullptr;
  QPushButton* btnLOAD_DEFAULT_SETTINGS = nullptr;
  QPushButton* btnSAVE_SETTINGS = nullptr;
  QPushButton* btnSET = nullptr;
  QCheckBox* cbTEST_FILES = nullptr;
  QCheckBox* cbTEST_MEMORY = nullptr;
  QCheckBox* cbTEST_BOOT_SECTORS = nullptr;
  QCheckBox* cbTEST_IF_COMPRESSED = nullptr;
  QCheckBox* cbPLAY_SOUND = nullptr;
  QCheckBox* cbHEURISTIC_ANALYSIS = nullptr;
  QCheckBox* cbCRC_ANALYSIS = nullptr;
  QCheckBox* cbSINGLE_POINT_ANALYSIS = nullptr;
  QCheckBox* cbHEURISTIC_SAFE_SENSITIVITY = nullptr;
  QGroupBox* gbSCAN_MODE = nullptr;
  QRadioButton* rbTEST_FILES_BY_FORMAT = nullptr;
  QRadioButton* rbTEST_FILES_BY_EXT = nullptr;
  QCheckBox* cbEXECUTABLE_FILES = nullptr;
  QGroupBox* gbEXT_LIST = nullptr;
  QListWidget* lbUSER_EXTENSIONS = nullptr;
  QPushButton* btnADD_EXT = nullptr;
  QPushButton* btnDEL_EXT = nullptr;
  QGroupBox* gbFILES = nullptr;
  QGroupBox* gbMEMORY = nullptr;
  QGroupBox* gbBOOT_SECTORS = nullptr;
  std::array<QLabel*, kActionCombos> actionLabels{};
  std::array<QComboBox*, kActionCombos> actionCombos{};
  QCheckBox* cbWRITE_STATISTICS_TO_LOG_FILE = nullptr;
  QLineEdit* edLOG_FILE_NAME = nullptr;
  QPushButton* btnLOAD_LOG_FILE_NAME = nullptr;
  QGroupBox* gbLOG_MODE = nullptr;
  QRadioButton* rbAPPEND_LOG = nullptr;
  QRadioButton* rbOVERWRITE_LOG = nullptr;
  QGroupBox* gbLOG_SIZE_LIMIT = nullptr;
  QLabel* lblMAX_LOG_LENGTH = nullptr;
  QLineEdit* edMAX_LOG_LENGTH = nullptr;
  QLabel* lblURL = nullptr;
  QLineEdit* edURL = nullptr;
  QLabel* lblLANGUAGE_FILE = nullptr;
  QComboBox* cbLANGUAGE_FILE_NAME = nullptr;
  QPushButton* btnLOAD_LANGUAGE_FILE = nullptr;

 signals:
  // The language texts changed; every window should take its captions anew.
  void languageChanged();

 public slots:
  void btnLOAD_DEFAULT_SETTINGSClick();
  void btnSAVE_SETTINGSClick();
  void btnSETClick();
  void btnADD_EXTClick();
  void btnDEL_EXTClick();
  void btnLOAD_LOG_FILE_NAMEClick();
  void btnLOAD_LANGUAGE_FILEClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildScanPage();
  QWidget* BuildFileTypesPage();
  QWidget* BuildActionsPage();
  QWidget* BuildLogPage();
  QWidget* BuildUpdatePage();
  QWidget* BuildLanguagePage();
  QCheckBox* BoundCheckBox(const char* name, uint8_t ScannerSettings::*field, QWidget* parent);
  void ScanModeChanged();
  // The controls that belong to "User masks", enabled only with it.
  void EnableMaskControls(bool masks);
  void LogControlsEnabled(bool on);
  void ActionComboChanged(int index);
  void LanguageComboChanged(const QString& text);
  // Applies the selection in the language combo: built-in English or a file.
  void ApplySelectedLanguage();
  void RebuildExtensionList();
  void SetComboText(QComboBox* combo, const QString& text);
  void FillActionCombo(int index);
  void ShowActionsFromSettings();
  void UpdateChecksFromSettings();
  void ReturnToOpener();

  ScannerConfig& config_;
  LanguageTexts& texts_;
  platform::Places places_;
  QWidget* opener_ = nullptr;
  gui::ExtensionAddDialog* extensionDialog_ = nullptr;
  // Every check box bound to a flag, with its flag, in the order made.
  std::vector<std::pair<QCheckBox*, uint8_t ScannerSettings::*>> boundBoxes_;
};

}  // namespace qv

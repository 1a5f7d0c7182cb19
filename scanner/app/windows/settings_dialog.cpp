/*
 * Builds the six pages of the settings dialog and keeps their controls and the shared
 * ScannerConfig in step. Check boxes, scan mode, masks and action combos write to config_ as soon
 * as the user operates them, so "Set" merely hides the dialog, while the log options stay in their
 * controls until a run asks for them. SynchronizeWithSettings goes the other way, from config_ to
 * the controls. Code that changes a control relies on blocked signals, or on clicked not firing
 * for setChecked, to avoid writing back. A language change passes through ApplySelectedLanguage,
 * which carries the action words across before the captions are renewed.
 */
#include "scanner/app/windows/settings_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/dialogs.h"
#include "gui/extension_dialog.h"
#include "gui/placement.h"
#include "platform/ini.h"

namespace qv {
namespace {

using gui::Text;

// One action combo of the "Actions" page.
struct ActionCombo {
  const char* name;
  const char* labelName;
  const char* labelKey;
  // Index into ActionGroups(), which knows the settings fields that belong to this combo.
  ActionGroupId group;
  std::initializer_list<Action> words;  // offered, in list order
};

// The position in this table is the combo's number everywhere: actionCombos, actionLabels, and the
// groupOf and rowInGroup arrays in BuildActionsPage follow the same order, so a new row has to be
// added to those as well. An action missing from a row's words is not recognised when typed into
// that combo.
const ActionCombo kCombos[TfrmSETTINGS::kActionCombos] = {
    {"cbINFECTED_FILE", "lblINFECTED_FILE", "DlgInfoActionOnInfectedFile", kInfectedFile,
     {Action::Report, Action::Cure, Action::Delete, Action::Rename}},
    {"cbINCURABLE_FILE", "lblINCURABLE_FILE", "DlgInfoActionOnIncurableFile", kIncurableFile,
     {Action::Report, Action::Delete, Action::Rename}},
    {"cbSUSPICIOUS_FILE", "lblSUSPICIOUS_FILE", "DlgInfoActionOnSuspiciousFile", kSuspiciousFile,
     {Action::Report, Action::Delete, Action::Rename}},
    {"cbINFECTED_OBJECT_IN_MEMORY", "lblINFECTED_OBJECT_IN_MEMORY",
     "DlgInfoActionOnInfectedObjectInMemory", kInfectedObjectInMemory, {Action::Report, Action::Cure}},
    {"cbINCURABLE_OBJECT_IN_MEMORY", "lblINCURABLE_OBJECT_IN_MEMORY",
     "DlgInfoActionOnIncurableObjectInMemory", kIncurableObjectInMemory, {Action::Report}},
    {"cbSUSPICIOUS_OBJECT_IN_MEMORY", "lblSUSPICIOUS_OBJECT_IN_MEMORY",
     "DlgInfoActionOnSuspiciousObjectInMemory", kSuspiciousObjectInMemory, {Action::Report}},
    {"cbINFECTED_BOOT_SECTOR", "lblINFECTED_BOOT_SECTOR", "DlgInfoActionOnInfectedBootSector",
     kInfectedBootSector, {Action::Report, Action::Cure, Action::Replace}},
    {"cbINCURABLE_BOOT_SECTOR", "lblINCURABLE_BOOT_SECTOR", "DlgInfoActionOnIncurableBootSector",
     kIncurableBootSector, {Action::Report, Action::Replace}},
};

// Gives the key of the translated word for an action. Prompt and Unset are not offered in the
// combos and fall through to the word for Report.
const char* WordKey(Action action) {
  switch (action) {
    case Action::Report: return "DlgObjectReport";
    case Action::Cure: return "DlgObjectCure";
    case Action::Delete: return "DlgObjectDelete";
    case Action::Rename: return "DlgObjectRename";
    case Action::Replace: return "DlgObjectReplace";
    case Action::Prompt:
    case Action::Unset: break;
  }
  return "DlgObjectReport";
}

// The English word serves as the form that does not depend on the language while
// ApplySelectedLanguage swaps the texts. Prompt is turned into Report, as WordKey does.
QString EnglishWord(Action action) {
  return QString::fromUtf8(ActionWrittenWord(action == Action::Prompt ? Action::Report : action));
}

// The check boxes of the "Scan" page with their keys, fields and names.
struct BoundBox {
  const char* name;
  const char* key;
  // A pointer to member, so one loop can tie each box to its own byte of the settings.
  uint8_t ScannerSettings::*field;
};

// The order is relied on twice: the fields array in BuildScanPage lists the members in the same
// order, and ApplyTexts pairs row i with entry i of boundBoxes_.
const BoundBox kScanBoxes[] = {
    {"cbTEST_FILES", "DlgInfoTestFiles", &ScannerSettings::TestFiles},
    {"cbTEST_MEMORY", "DlgInfoTestMemoryOnApplicationStartup", &ScannerSettings::TestMemory},
    {"cbTEST_BOOT_SECTORS", "DlgInfoTestBootSectors", &ScannerSettings::TestBootSectors},
    {"cbTEST_IF_COMPRESSED", "DlgInfoTestIfCompressedOrProtected", &ScannerSettings::RecognizePackedFile},
    {"cbPLAY_SOUND", "DlgInfoPlaySoundIfInfectedFound", &ScannerSettings::PlaySoundsIfInfiltrationFound},
    {"cbHEURISTIC_ANALYSIS", "DlgInfoEnableHeuristicAnalysis", &ScannerSettings::HeuristicAnalysis},
    {"cbCRC_ANALYSIS", "DlgInfoEnableCRCAnalysis", &ScannerSettings::CRCAnalysis},
    {"cbSINGLE_POINT_ANALYSIS", "DlgInfoEnableSinglePointTestAnalysis", &ScannerSettings::SinglePointAnalysis},
    {"cbHEURISTIC_SAFE_SENSITIVITY", "DlgInfoHeuristicSafeSensitivity", &ScannerSettings::SafeHeuristicAnalysis},
};

// Returns the widget it was given, so creating, naming and storing fit in one expression. The
// object name is what findChild and style sheets look for.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// The host of the maker's update folder, shown without a scheme.
constexpr const char* kUpdateFolder = "update.quarvex.net/qvdist/update";

}  // namespace

// The configuration and the texts are kept as references and changed in place, so both have to
// outlive the dialog.
TfrmSETTINGS::TfrmSETTINGS(ScannerConfig& config, LanguageTexts& texts, platform::Places places,
                           QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      config_(config), texts_(texts), places_(std::move(places)) {
  setObjectName("TfrmSETTINGS");
  tnPAGES = Named(new QTabWidget(this), "tnPAGES");
  // The scan page has to be built first, because its boxes must take the first entries of
  // boundBoxes_. The tab order has to match the pages array in ApplyTexts, which supplies the
  // titles left empty here. currentChanged is connected after the tabs are added, since the first
  // tab becomes current at once and ScanModeChanged needs the radio buttons of the second page.
  tnPAGES->addTab(BuildScanPage(), QString());
  tnPAGES->addTab(BuildFileTypesPage(), QString());
  tnPAGES->addTab(BuildActionsPage(), QString());
  tnPAGES->addTab(BuildLogPage(), QString());
  tnPAGES->addTab(BuildUpdatePage(), QString());
  tnPAGES->addTab(BuildLanguagePage(), QString());
  // Changing pages counts as the notebook getting the focus.
  connect(tnPAGES, &QTabWidget::currentChanged, this, [this] { ScanModeChanged(); });

  btnLOAD_DEFAULT_SETTINGS = Named(new QPushButton(this), "btnLOAD_DEFAULT_SETTINGS");
  btnSAVE_SETTINGS = Named(new QPushButton(this), "btnSAVE_SETTINGS");
  btnSET = Named(new QPushButton(this), "btnSET");
  btnSET->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnLOAD_DEFAULT_SETTINGS);
  buttons->addWidget(btnSAVE_SETTINGS);
  buttons->addWidget(btnSET);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(tnPAGES, 1);
  layout->addLayout(buttons);
  setFixedSize(576, 399);

  connect(btnLOAD_DEFAULT_SETTINGS, &QPushButton::clicked, this, &TfrmSETTINGS::btnLOAD_DEFAULT_SETTINGSClick);
  connect(btnSAVE_SETTINGS, &QPushButton::clicked, this, &TfrmSETTINGS::btnSAVE_SETTINGSClick);
  connect(btnSET, &QPushButton::clicked, this, &TfrmSETTINGS::btnSETClick);
  // Comes last because it sets captions on controls from all six pages.
  ApplyTexts();
}

// Creates a box tied to one settings byte and records the pair for UpdateChecksFromSettings. The
// box starts ticked whatever the settings say, until that method runs.
QCheckBox* TfrmSETTINGS::BoundCheckBox(const char* name, uint8_t ScannerSettings::*field, QWidget* parent) {
  auto* box = Named(new QCheckBox(parent), name);
  box->setChecked(true);
  boundBoxes_.emplace_back(box, field);
  // clicked fires for the user's own clicks but not for setChecked, so showing a value never
  // writes it back.
  connect(box, &QCheckBox::clicked, this, [this, field](bool on) { config_.settings.*field = on ? 1 : 0; });
  return box;
}

QWidget* TfrmSETTINGS::BuildScanPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(4);
  // Addresses of the member pointers, in the order of kScanBoxes, so the loop can fill them by
  // index.
  QCheckBox** fields[] = {&cbTEST_FILES, &cbTEST_MEMORY, &cbTEST_BOOT_SECTORS, &cbTEST_IF_COMPRESSED,
                          &cbPLAY_SOUND, &cbHEURISTIC_ANALYSIS, &cbCRC_ANALYSIS,
                          &cbSINGLE_POINT_ANALYSIS, &cbHEURISTIC_SAFE_SENSITIVITY};
  for (size_t i = 0; i < std::size(kScanBoxes); ++i) {
    *fields[i] = BoundCheckBox(kScanBoxes[i].name, kScanBoxes[i].field, page);
    layout->addWidget(*fields[i]);
  }
  // Replaces the ticked state that BoundCheckBox gives; this changes the display and not the
  // settings.
  cbHEURISTIC_SAFE_SENSITIVITY->setChecked(false);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSETTINGS::BuildFileTypesPage() {
  auto* page = new QWidget;
  gbSCAN_MODE = Named(new QGroupBox(page), "gbSCAN_MODE");
  rbTEST_FILES_BY_FORMAT = Named(new QRadioButton(gbSCAN_MODE), "rbTEST_FILES_BY_FORMAT");
  rbTEST_FILES_BY_EXT = Named(new QRadioButton(gbSCAN_MODE), "rbTEST_FILES_BY_EXT");
  rbTEST_FILES_BY_FORMAT->setChecked(true);
  // Under "User masks": programs without an extension count too.
  cbEXECUTABLE_FILES = BoundCheckBox("cbEXECUTABLE_FILES", &ScannerSettings::ExecutableFiles, gbSCAN_MODE);
  auto* executables = new QHBoxLayout;
  executables->addSpacing(20);
  executables->addWidget(cbEXECUTABLE_FILES);
  auto* modes = new QVBoxLayout(gbSCAN_MODE);
  modes->addWidget(rbTEST_FILES_BY_FORMAT);
  modes->addWidget(rbTEST_FILES_BY_EXT);
  modes->addLayout(executables);
  modes->addStretch(1);

  gbEXT_LIST = Named(new QGroupBox(page), "gbEXT_LIST");
  lbUSER_EXTENSIONS = Named(new QListWidget(gbEXT_LIST), "lbUSER_EXTENSIONS");
  btnADD_EXT = Named(new QPushButton(gbEXT_LIST), "btnADD_EXT");
  btnDEL_EXT = Named(new QPushButton(gbEXT_LIST), "btnDEL_EXT");
  auto* listButtons = new QVBoxLayout;
  listButtons->addWidget(btnADD_EXT);
  listButtons->addWidget(btnDEL_EXT);
  listButtons->addStretch(1);
  auto* list = new QHBoxLayout(gbEXT_LIST);
  list->addWidget(lbUSER_EXTENSIONS, 1);
  list->addLayout(listButtons);

  auto* layout = new QHBoxLayout(page);
  layout->addWidget(gbSCAN_MODE, 1);
  layout->addWidget(gbEXT_LIST, 1);

  // Both buttons lead to the same slot, which looks at what is checked and not at which button was
  // clicked.
  connect(rbTEST_FILES_BY_FORMAT, &QRadioButton::clicked, this, &TfrmSETTINGS::ScanModeChanged);
  connect(rbTEST_FILES_BY_EXT, &QRadioButton::clicked, this, &TfrmSETTINGS::ScanModeChanged);
  connect(btnADD_EXT, &QPushButton::clicked, this, &TfrmSETTINGS::btnADD_EXTClick);
  connect(btnDEL_EXT, &QPushButton::clicked, this, &TfrmSETTINGS::btnDEL_EXTClick);
  // Matches the "by format" button checked above; setChecked does not emit clicked, so the slot
  // has not run.
  EnableMaskControls(false);
  return page;
}

QWidget* TfrmSETTINGS::BuildActionsPage() {
  auto* page = new QWidget;
  gbFILES = Named(new QGroupBox(page), "gbFILES");
  gbMEMORY = Named(new QGroupBox(page), "gbMEMORY");
  gbBOOT_SECTORS = Named(new QGroupBox(page), "gbBOOT_SECTORS");
  // Parallel to kCombos, as is rowInGroup below. For i = 4, the incurable object in memory, the
  // group is gbMEMORY, the grid is number 1 and the row is 1, the second one in that box.
  QGroupBox* groupOf[kActionCombos] = {gbFILES, gbFILES, gbFILES, gbMEMORY, gbMEMORY, gbMEMORY,
                                       gbBOOT_SECTORS, gbBOOT_SECTORS};
  auto* filesGrid = new QGridLayout(gbFILES);
  auto* memoryGrid = new QGridLayout(gbMEMORY);
  auto* bootGrid = new QGridLayout(gbBOOT_SECTORS);
  QGridLayout* gridOf[] = {filesGrid, memoryGrid, bootGrid};
  int rowInGroup[] = {0, 1, 2, 0, 1, 2, 0, 1};
  for (int i = 0; i < kActionCombos; ++i) {
    QGroupBox* group = groupOf[i];
    QGridLayout* grid = gridOf[group == gbFILES ? 0 : group == gbMEMORY ? 1 : 2];
    actionLabels[i] = Named(new QLabel(group), kCombos[i].labelName);
    actionCombos[i] = Named(new QComboBox(group), kCombos[i].name);
    // The text can be typed freely, and NoInsert keeps Enter from adding it to the offered words.
    // ActionComboChanged has to cope with words that match nothing.
    actionCombos[i]->setEditable(true);
    actionCombos[i]->setInsertPolicy(QComboBox::NoInsert);
    actionCombos[i]->setMinimumWidth(96);
    actionLabels[i]->setWordWrap(true);
    actionLabels[i]->setBuddy(actionCombos[i]);
    grid->addWidget(actionLabels[i], rowInGroup[i], 0);
    grid->addWidget(actionCombos[i], rowInGroup[i], 1);
    FillActionCombo(i);
    // The English word stands here until ApplySelectedLanguage translates it. Setting it leaves
    // the settings alone, as the change signal is blocked and not yet connected.
    SetComboText(actionCombos[i], QStringLiteral("Report"));
    connect(actionCombos[i], &QComboBox::editTextChanged, this, [this, i] { ActionComboChanged(i); });
  }
  for (QGridLayout* grid : gridOf) {
    grid->setColumnStretch(0, 1);
    // The row after the last one used takes the spare height, which pushes the combos to the top:
    // with rows 0 to 2 filled, rowCount() is 3 and row 3 stretches.
    grid->setRowStretch(grid->rowCount(), 1);
  }
  auto* layout = new QGridLayout(page);
  layout->addWidget(gbFILES, 0, 0);
  layout->addWidget(gbMEMORY, 0, 1);
  layout->addWidget(gbBOOT_SECTORS, 1, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(2, 1);
  return page;
}

QWidget* TfrmSETTINGS::BuildLogPage() {
  auto* page = new QWidget;
  cbWRITE_STATISTICS_TO_LOG_FILE = BoundCheckBox("cbWRITE_STATISTICS_TO_LOG_FILE",
                                                 &ScannerSettings::StatisticsToLogFile, page);
  // toggled also fires when code changes the box, so the log controls follow
  // UpdateChecksFromSettings too, while the setting itself is written on clicked.
  connect(cbWRITE_STATISTICS_TO_LOG_FILE, &QCheckBox::toggled, this, &TfrmSETTINGS::LogControlsEnabled);
  edLOG_FILE_NAME = Named(new QLineEdit(QStringLiteral("qvscan.log"), page), "edLOG_FILE_NAME");
  btnLOAD_LOG_FILE_NAME = Named(new QPushButton(QStringLiteral("..."), page), "btnLOAD_LOG_FILE_NAME");
  btnLOAD_LOG_FILE_NAME->setFixedWidth(36);
  connect(btnLOAD_LOG_FILE_NAME, &QPushButton::clicked, this, &TfrmSETTINGS::btnLOAD_LOG_FILE_NAMEClick);

  gbLOG_MODE = Named(new QGroupBox(page), "gbLOG_MODE");
  rbAPPEND_LOG = Named(new QRadioButton(gbLOG_MODE), "rbAPPEND_LOG");
  rbOVERWRITE_LOG = Named(new QRadioButton(gbLOG_MODE), "rbOVERWRITE_LOG");
  // The page starts with append and 1024, whereas "Load default settings" puts in overwrite and
  // 512.
  rbAPPEND_LOG->setChecked(true);
  auto* modes = new QVBoxLayout(gbLOG_MODE);
  modes->addWidget(rbAPPEND_LOG);
  modes->addWidget(rbOVERWRITE_LOG);
  modes->addStretch(1);

  gbLOG_SIZE_LIMIT = Named(new QGroupBox(page), "gbLOG_SIZE_LIMIT");
  lblMAX_LOG_LENGTH = Named(new QLabel(gbLOG_SIZE_LIMIT), "lblMAX_LOG_LENGTH");
  edMAX_LOG_LENGTH = Named(new QLineEdit(QStringLiteral("1024"), gbLOG_SIZE_LIMIT), "edMAX_LOG_LENGTH");
  lblMAX_LOG_LENGTH->setBuddy(edMAX_LOG_LENGTH);
  auto* size = new QVBoxLayout(gbLOG_SIZE_LIMIT);
  size->addWidget(lblMAX_LOG_LENGTH);
  size->addWidget(edMAX_LOG_LENGTH);
  size->addStretch(1);

  auto* name = new QHBoxLayout;
  name->addWidget(edLOG_FILE_NAME, 1);
  name->addWidget(btnLOAD_LOG_FILE_NAME);
  auto* groups = new QHBoxLayout;
  groups->addWidget(gbLOG_MODE, 1);
  groups->addWidget(gbLOG_SIZE_LIMIT, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(cbWRITE_STATISTICS_TO_LOG_FILE);
  layout->addLayout(name);
  layout->addLayout(groups);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSETTINGS::BuildUpdatePage() {
  auto* page = new QWidget;
  lblURL = Named(new QLabel(page), "lblURL");
  edURL = Named(new QLineEdit(QString::fromUtf8(kUpdateFolder), page), "edURL");
  lblURL->setBuddy(edURL);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lblURL);
  layout->addWidget(edURL);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSETTINGS::BuildLanguagePage() {
  auto* page = new QWidget;
  lblLANGUAGE_FILE = Named(new QLabel(page), "lblLANGUAGE_FILE");
  cbLANGUAGE_FILE_NAME = Named(new QComboBox(page), "cbLANGUAGE_FILE_NAME");
  cbLANGUAGE_FILE_NAME->setEditable(true);
  cbLANGUAGE_FILE_NAME->setInsertPolicy(QComboBox::NoInsert);
  // Built-in English is the one listed entry; another language is typed in or picked with the
  // "..." button. The length is passed along, so the text needs no terminating zero.
  cbLANGUAGE_FILE_NAME->addItem(QString::fromUtf8(kBuiltInEnglish.data(), kBuiltInEnglish.size()));
  lblLANGUAGE_FILE->setBuddy(cbLANGUAGE_FILE_NAME);
  btnLOAD_LANGUAGE_FILE = Named(new QPushButton(QStringLiteral("..."), page), "btnLOAD_LANGUAGE_FILE");
  btnLOAD_LANGUAGE_FILE->setFixedWidth(36);
  auto* row = new QHBoxLayout;
  row->addWidget(cbLANGUAGE_FILE_NAME, 1);
  row->addWidget(btnLOAD_LANGUAGE_FILE);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lblLANGUAGE_FILE);
  layout->addLayout(row);
  layout->addStretch(1);
  // Connected after addItem, because the first item of an empty combo becomes current and changes
  // the edit text, which would apply a language while the dialog is still being built. From here
  // on each edit, down to single typed letters, applies the selection.
  connect(cbLANGUAGE_FILE_NAME, &QComboBox::editTextChanged, this, &TfrmSETTINGS::LanguageComboChanged);
  connect(btnLOAD_LANGUAGE_FILE, &QPushButton::clicked, this, &TfrmSETTINGS::btnLOAD_LANGUAGE_FILEClick);
  return page;
}

// The dialog is not owned here. Call this once: a second call with the same dialog would connect
// the signal again and add each new extension twice.
void TfrmSETTINGS::SetExtensionDialog(gui::ExtensionAddDialog* dialog) {
  extensionDialog_ = dialog;
  connect(dialog, &gui::ExtensionAddDialog::extensionAdded, this, [this](const QString& text) {
    lbUSER_EXTENSIONS->addItem(text);
    RebuildExtensionList();
  });
}

// Disabling the opener makes the dialog behave as modal without a nested event loop;
// ReturnToOpener is the counterpart that has to follow on each way out.
void TfrmSETTINGS::Open(QWidget* opener) {
  opener_ = opener;
  if (opener_ != nullptr) opener_->setEnabled(false);
  tnPAGES->setCurrentIndex(0);
  gui::CentreOn(this, opener_);
  gui::ShowInFront(this, opener_);
}

void TfrmSETTINGS::ReturnToOpener() {
  if (opener_ == nullptr) return;
  // Enabled before it is raised and activated, since a disabled window takes no input.
  opener_->setEnabled(true);
  opener_->show();
  opener_->raise();
  opener_->activateWindow();
}

// There is nothing to store, as the controls have already written to config_. hide() does not go
// through closeEvent, so the opener is brought back explicitly.
void TfrmSETTINGS::btnSETClick() {
  hide();
  ReturnToOpener();
}

// Closing by the frame keeps the changes just as "Set" does; there is no way to cancel. The
// accepted close only hides the window, so it can be opened again.
void TfrmSETTINGS::closeEvent(QCloseEvent* event) {
  event->accept();
  ReturnToOpener();
}

void TfrmSETTINGS::ApplyTexts() {
  setWindowTitle(Text(texts_, "DlgApplicationSettings"));
  btnLOAD_DEFAULT_SETTINGS->setText(Text(texts_, "DlgLoadDefaultSettings"));
  btnSAVE_SETTINGS->setText(Text(texts_, "DlgSaveSettings"));
  btnSET->setText(Text(texts_, "DlgSetSettings"));
  const char* pages[] = {"DlgPageScan", "DlgPageFileTypes", "DlgPageActions",
                         "DlgPageLogFile", "DlgPageUpdate", "DlgPageLanguage"};
  // The count has to equal both the number of tabs and the length of pages.
  for (int i = 0; i < 6; ++i) tnPAGES->setTabText(i, Text(texts_, pages[i]));
  // Covers the scan page's boxes, which come first in boundBoxes_; the executables and statistics
  // boxes bound later get their captions by name below.
  for (size_t i = 0; i < std::size(kScanBoxes); ++i)
    boundBoxes_[i].first->setText(Text(texts_, kScanBoxes[i].key));
  gbSCAN_MODE->setTitle(Text(texts_, "DlgScanMode"));
  gbEXT_LIST->setTitle(Text(texts_, "DlgUserMasks"));
  rbTEST_FILES_BY_FORMAT->setText(Text(texts_, "DlgInfoTestFilesByFormat"));
  rbTEST_FILES_BY_EXT->setText(Text(texts_, "DlgInfoTestFilesByUserMasks"));
  cbEXECUTABLE_FILES->setText(Text(texts_, "DlgInfoExecutableFiles"));
  btnADD_EXT->setText(Text(texts_, "DlgAddFileExtension"));
  btnDEL_EXT->setText(Text(texts_, "DlgDeleteFileExtension"));
  gbFILES->setTitle(Text(texts_, "DlgInfoActionOnFiles"));
  gbMEMORY->setTitle(Text(texts_, "DlgInfoActionOnObjectInMemory"));
  gbBOOT_SECTORS->setTitle(Text(texts_, "DlgInfoActionOnBootSector"));
  for (int i = 0; i < kActionCombos; ++i) actionLabels[i]->setText(Text(texts_, kCombos[i].labelKey));
  cbWRITE_STATISTICS_TO_LOG_FILE->setText(Text(texts_, "DlgInfoWriteStatisticsToFile"));
  gbLOG_MODE->setTitle(Text(texts_, "DlgLogMode"));
  rbAPPEND_LOG->setText(Text(texts_, "DlgInfoLogModeAppend"));
  rbOVERWRITE_LOG->setText(Text(texts_, "DlgInfoLogModeOverwrite"));
  gbLOG_SIZE_LIMIT->setTitle(Text(texts_, "DlgLogSizeLimit"));
  lblMAX_LOG_LENGTH->setText(Text(texts_, "DlgInfoMaxFileSize"));
  lblURL->setText(Text(texts_, "DlgInfoUpdateFromURL"));
  lblLANGUAGE_FILE->setText(Text(texts_, "DlgInfoLanguageFile"));
}

// Changes the shown text with signals blocked; otherwise ActionComboChanged would clear and
// rewrite the action group for a change the user did not make.
void TfrmSETTINGS::SetComboText(QComboBox* combo, const QString& text) {
  QSignalBlocker block(combo);
  combo->setEditText(text);
}

// Rebuilds the offered words in the current language. clear() and the first addItem both alter the
// edit text, so it is saved beforehand and put back, and the blocked signals hide the changes in
// between.
void TfrmSETTINGS::FillActionCombo(int index) {
  QComboBox* combo = actionCombos[index];
  QSignalBlocker block(combo);
  QString text = combo->currentText();
  combo->clear();
  for (Action action : kCombos[index].words) combo->addItem(Text(texts_, WordKey(action)));
  combo->setEditText(text);
}

void TfrmSETTINGS::ActionComboChanged(int index) {
  const ActionCombo& combo = kCombos[index];
  const ActionGroup& group = ActionGroups()[combo.group];
  // Cleared before the comparison, so text that matches no offered word leaves the group without a
  // chosen action. If the word for Cure is "Cure", typing "Cur" selects nothing and the final "e"
  // selects it.
  group.Clear(config_.settings);
  std::string text = actionCombos[index]->currentText().toStdString();
  for (Action action : combo.words) {
    // An exact, case-sensitive comparison with the words of the current language, so texts_ and
    // the words in the combos have to change together.
    if (text == texts_[WordKey(action)]) {
      group.Select(config_.settings, action);
      break;
    }
  }
}

void TfrmSETTINGS::ShowActionsFromSettings() {
  for (int i = 0; i < kActionCombos; ++i) {
    Action action = Action::Report;
    // A group with no chosen action leaves its combo showing what it already had.
    if (!ActionGroups()[kCombos[i].group].Selected(config_.settings, action)) continue;
    // Shown as Report because the combos offer no Prompt; the stored setting stays Prompt, since
    // SetComboText does not write back.
    if (action == Action::Prompt) action = Action::Report;
    SetComboText(actionCombos[i], Text(texts_, WordKey(action)));
  }
}

void TfrmSETTINGS::LanguageComboChanged(const QString&) { ApplySelectedLanguage(); }

// Switches the language in three steps: the combo texts are turned into English with the old
// words, texts_ is replaced, and the English is turned into the new words. The first loop
// therefore has to run before texts_ changes, as the old words cannot be recognised afterwards.
// The action settings themselves are not touched.
void TfrmSETTINGS::ApplySelectedLanguage() {
  // Each action combo goes through English, so it stays on its action.
  for (int i = 0; i < kActionCombos; ++i) {
    // Used when the text matches no word of the old language. That also lets through the English
    // "Report" written by BuildActionsPage and by the default settings button.
    QString english = QStringLiteral("Report");
    std::string text = actionCombos[i]->currentText().toStdString();
    for (Action action : kCombos[i].words) {
      if (text == texts_[WordKey(action)]) {
        english = EnglishWord(action);
        break;
      }
    }
    SetComboText(actionCombos[i], english);
  }
  std::string selection = cbLANGUAGE_FILE_NAME->currentText().toStdString();
  if (selection == kBuiltInEnglish)
    texts_.ApplyBuiltInEnglish();
  else
    texts_.ApplyLanguageFile(selection);
  for (int i = 0; i < kActionCombos; ++i) {
    std::string text = actionCombos[i]->currentText().toStdString();
    for (Action action : kCombos[i].words) {
      if (QString::fromStdString(text) == EnglishWord(action)) {
        SetComboText(actionCombos[i], Text(texts_, WordKey(action)));
        break;
      }
    }
    // Comes after the text is translated, because FillActionCombo renews the list and keeps
    // whatever text it finds.
    FillActionCombo(i);
  }
  // This dialog is brought up to date before the signal goes out, as the listener refreshes the
  // other windows and not this one.
  ApplyTexts();
  emit languageChanged();
}

void TfrmSETTINGS::UpdateChecksFromSettings() {
  // Only the exact value 1 shows as ticked; a stored 2 would appear unticked and remain 2 until
  // the box is clicked.
  for (const auto& [box, field] : boundBoxes_) box->setChecked(config_.settings.*field == 1);
  if (config_.settings.CheckOnlyFilesWithSpecificExtensions)
    rbTEST_FILES_BY_EXT->setChecked(true);
  else
    rbTEST_FILES_BY_FORMAT->setChecked(true);
  // Called directly because setChecked on a radio button does not emit the clicked signal that
  // leads to ScanModeChanged.
  EnableMaskControls(rbTEST_FILES_BY_EXT->isChecked());
}

// Brings the controls into line with config_. The language goes first, since
// ShowActionsFromSettings looks up its words in texts_ and would otherwise show them in the
// previous language.
void TfrmSETTINGS::SynchronizeWithSettings() {
  {
    // Blocked so that the language is applied once, by the call below, and also when the text
    // happens to be unchanged.
    QSignalBlocker block(cbLANGUAGE_FILE_NAME);
    cbLANGUAGE_FILE_NAME->setEditText(config_.languageSelection == kLanguageBuiltInMarker
                                          ? QString::fromUtf8(kBuiltInEnglish.data(), kBuiltInEnglish.size())
                                          : QString::fromStdString(config_.languageSelection));
  }
  ApplySelectedLanguage();
  UpdateChecksFromSettings();
  lbUSER_EXTENSIONS->clear();
  for (const std::string& entry : config_.extensions) lbUSER_EXTENSIONS->addItem(QString::fromStdString(entry));
  ShowActionsFromSettings();
}

void TfrmSETTINGS::DisableSound() {
  // Written explicitly, because unticking the box from code does not reach the settings. The box
  // is then greyed out so that a click cannot turn the sound on.
  config_.settings.PlaySoundsIfInfiltrationFound = 0;
  cbPLAY_SOUND->setChecked(false);
  cbPLAY_SOUND->setEnabled(false);
}

// Stores what the radio buttons show at this moment, so running it on a mere change of page writes
// the same value again and does no harm.
void TfrmSETTINGS::ScanModeChanged() {
  bool masks = rbTEST_FILES_BY_EXT->isChecked();
  config_.settings.CheckOnlyFilesWithSpecificExtensions = masks ? 1 : 0;
  EnableMaskControls(masks);
}

// Greying out does not clear anything: the masks and the executables box keep their contents for
// when mask mode returns.
void TfrmSETTINGS::EnableMaskControls(bool masks) {
  for (QWidget* w : std::initializer_list<QWidget*>{lbUSER_EXTENSIONS, btnADD_EXT, btnDEL_EXT, cbEXECUTABLE_FILES})
    w->setEnabled(masks);
}

// The statistics box is not in this list, so it can be ticked again after it has disabled the
// rest.
void TfrmSETTINGS::LogControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{rbAPPEND_LOG, rbOVERWRITE_LOG, lblMAX_LOG_LENGTH,
                                                    edMAX_LOG_LENGTH, edLOG_FILE_NAME,
                                                    btnLOAD_LOG_FILE_NAME, gbLOG_MODE, gbLOG_SIZE_LIMIT})
    w->setEnabled(on);
}

void TfrmSETTINGS::btnADD_EXTClick() {
  // Null until SetExtensionDialog has been called, and then the button does nothing. Additions
  // come back through the extensionAdded signal.
  if (extensionDialog_ != nullptr) extensionDialog_->Open(this);
}

void TfrmSETTINGS::btnDEL_EXTClick() {
  QListWidgetItem* selected = lbUSER_EXTENSIONS->currentItem();
  // The current item can exist without being selected, and such an item must not be deleted on a
  // click.
  if (selected == nullptr || !selected->isSelected()) return;
  // takeItem removes the item from the list and hands its ownership to the caller, hence the
  // delete.
  delete lbUSER_EXTENSIONS->takeItem(lbUSER_EXTENSIONS->row(selected));
  RebuildExtensionList();
}

// Returns the masks in list order with duplicates kept, as no check is made here.
ExtensionList TfrmSETTINGS::UserMasks() const {
  ExtensionList list;
  for (int i = 0; i < lbUSER_EXTENSIONS->count(); ++i)
    list.push_back(lbUSER_EXTENSIONS->item(i)->text().toStdString());
  return list;
}

// Copies the whole list after each addition or removal, so the order in config_ always follows the
// display.
void TfrmSETTINGS::RebuildExtensionList() { config_.extensions = UserMasks(); }

bool TfrmSETTINGS::AppendLog() const { return rbAPPEND_LOG->isChecked(); }
std::string TfrmSETTINGS::LogFileName() const { return edLOG_FILE_NAME->text().toStdString(); }
// Passed on as typed, without a check that it is a number; whoever uses it has to convert it.
std::string TfrmSETTINGS::LogSizeText() const { return edMAX_LOG_LENGTH->text().toStdString(); }

// Resets the settings and the controls but not the configuration file, which changes when "Save"
// is pressed.
void TfrmSETTINGS::btnLOAD_DEFAULT_SETTINGSClick() {
  DialogDefaults(config_.settings);
  UpdateChecksFromSettings();
  // Written in English and without signals; the action settings come from DialogDefaults, and
  // ApplySelectedLanguage at the end translates the words.
  for (int i = 0; i < kActionCombos; ++i) SetComboText(actionCombos[i], QStringLiteral("Report"));
  {
    QSignalBlocker block(cbLANGUAGE_FILE_NAME);
    cbLANGUAGE_FILE_NAME->setEditText(QString::fromUtf8(kBuiltInEnglish.data(), kBuiltInEnglish.size()));
  }
  rbOVERWRITE_LOG->setChecked(true);
  edMAX_LOG_LENGTH->setText(QStringLiteral("512"));
  edLOG_FILE_NAME->setText(QStringLiteral("qvscan.log"));
  lbUSER_EXTENSIONS->clear();
  for (const std::string& entry : DefaultExtensionList()) lbUSER_EXTENSIONS->addItem(QString::fromStdString(entry));
  ApplySelectedLanguage();
}

void TfrmSETTINGS::btnSAVE_SETTINGSClick() {
  const std::string ini = places_.SettingsWritePath(kConfigurationFileName);
  // The preparation has to succeed before anything is saved. saved holds the first failure, so the
  // message names the cause from whichever step went wrong.
  platform::Status saved = places_.PrepareSettingsWrite(kConfigurationFileName);
  if (saved)
    saved = SaveConfiguration(ini, config_.settings, UserMasks(), cbLANGUAGE_FILE_NAME->currentText().toStdString());
  if (!saved) {
    gui::ShowMessageBox(this, MessageKind::kError, windowTitle(),
                        QString::fromStdString(platform::ProfileWriteErrorText(ini, saved.failure())));
    return;
  }
  gui::ShowMessageBox(this, MessageKind::kInformation, windowTitle(), Text(texts_, "DlgConfigurationFileSaved"));
}

void TfrmSETTINGS::btnLOAD_LOG_FILE_NAMEClick() {
  QFileDialog dialog(this);
  dialog.setObjectName("dlgLOG_FILE_NAME");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // AnyFile accepts a log that does not exist yet. With the default suffix, a name typed as "scan"
  // becomes "scan.log".
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("log"));
  dialog.setNameFilters({QStringLiteral("Quarvex Log (*.log)"), QStringLiteral("All files (*)")});
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edLOG_FILE_NAME->setText(dialog.selectedFiles().first());
}

void TfrmSETTINGS::btnLOAD_LANGUAGE_FILEClick() {
  QFileDialog dialog(this);
  dialog.setObjectName("dlgLANGUAGE_FILE");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("qvl"));
  dialog.setNameFilters({QStringLiteral("Quarvex language file (*.qvl)")});
  bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (chosen) {
    // Blocked because the language is applied below in any case, and the edit signal would apply
    // it a second time.
    QSignalBlocker block(cbLANGUAGE_FILE_NAME);
    cbLANGUAGE_FILE_NAME->setEditText(dialog.selectedFiles().first());
  }
  // Chosen or cancelled, the selection now in the combo applies.
  ApplySelectedLanguage();
}

}  // namespace qv

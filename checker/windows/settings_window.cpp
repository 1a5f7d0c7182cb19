/*
 * Shows the checker's configuration on six tabbed pages and writes each edit straight into the
 * running session. ShowConfiguration copies the configuration into the controls, and the handlers
 * connected in Bind copy changes back; loading_ is raised while the program itself fills controls,
 * so that this is not taken for the user's input. The extension list goes the other way round: it
 * is parsed anew from the whole list box after each addition or deletion. Saving is a separate
 * step, so leaving the window keeps the changes for this session without storing them.
 */
#include "checker/windows/settings_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "checker/windows/checker_windows.h"
#include "checker/windows/main_window.h"
#include "checker/windows/small_windows.h"
#include "gui/extension_dialog.h"
#include "gui/placement.h"
#include "platform/files.h"
#include "platform/system.h"

namespace qv::checkwin {
namespace {

std::string S(const QString& text) { return text.toStdString(); }

// The update address the page shows; the updater keeps its own in update.ini.
const char kUpdateUrl[] = "https://update.quarvex.net/qvdist/UPDATE/";

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QPushButton* Button(const char* name, QWidget* parent) {
  auto* b = Named(new QPushButton(parent), name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The steps depend on each other: the pages must exist before the Build methods put controls on
// them, and Bind comes last because it connects those controls. Until then no control's signal can
// reach the configuration. Bind also connects to the extension dialog, so app.ExtensionAdd() must
// already return it here.
TfrmSETTINGS::TfrmSETTINGS(CheckerWindows& app)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      app_(app) {
  setObjectName("TfrmSETTINGS");
  pcSETTINGS = Named(new QTabWidget(this), "pcSETTINGS");
  // Every page's tab stays in view: the window widens for longer texts.
  pcSETTINGS->setUsesScrollButtons(false);
  pcSETTINGS->tabBar()->setElideMode(Qt::ElideNone);
  tsSCAN = Named(new QWidget, "tsSCAN");
  tsFILE_TYPES = Named(new QWidget, "tsFILE_TYPES");
  tsACTIONS = Named(new QWidget, "tsACTIONS");
  tsLOG_FILE = Named(new QWidget, "tsLOG_FILE");
  tsUPDATE = Named(new QWidget, "tsUPDATE");
  tsLANGUAGE = Named(new QWidget, "tsLANGUAGE");
  // addTab hands the pages to the tab widget, which owns them from then on. Their order must match
  // the list of title keys in ApplyLanguage.
  for (QWidget* page : {tsSCAN, tsFILE_TYPES, tsACTIONS, tsLOG_FILE, tsUPDATE, tsLANGUAGE})
    pcSETTINGS->addTab(page, QString());
  BuildScanPage();
  BuildFileTypesPage();
  BuildActionsPage();
  BuildLogPage();
  BuildUpdatePage();
  BuildLanguagePage();

  btnLOAD_DEFAULT = Button("btnLOAD_DEFAULT", this);
  btnSAVE_SETTINGS = Button("btnSAVE_SETTINGS", this);
  btnSET = Button("btnSET", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnLOAD_DEFAULT);
  buttons->addStretch(1);
  buttons->addWidget(btnSAVE_SETTINGS);
  buttons->addWidget(btnSET);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcSETTINGS);
  layout->addLayout(buttons);
  // The window always takes the size its layout asks for; this is what lets it widen for longer
  // tab titles.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Bind();
}

// Rows 5 and 9 of the grid are left empty as gaps of 8 pixels between the groups, and row 13 takes
// the spare height. A label's buddy is the field that gets the focus through the label's shortcut
// key.
void TfrmSETTINGS::BuildScanPage() {
  QWidget* p = tsSCAN;
  lblAV_SCANNER_PATH = Named(new QLabel(p), "lblAV_SCANNER_PATH");
  edAV_SCANNER_PATH = Named(new QLineEdit(p), "edAV_SCANNER_PATH");
  btnAV_SCANNER_BROWSE = Button("btnAV_SCANNER_BROWSE", p);
  btnAV_SCANNER_BROWSE->setText(" ... ");
  lblAV_SCANNER_SWITCHS = Named(new QLabel(p), "lblAV_SCANNER_SWITCHS");
  edAV_SCANNER_SWITCHS = Named(new QLineEdit(p), "edAV_SCANNER_SWITCHS");
  cbSTART_AV_SCANNER = Named(new QCheckBox(p), "cbSTART_AV_SCANNER");
  lblOUTPUTLIST_NAME = Named(new QLabel(p), "lblOUTPUTLIST_NAME");
  edOUTPUTLIST_NAME = Named(new QLineEdit(p), "edOUTPUTLIST_NAME");
  cbWRITE_OUTPUT_LIST = Named(new QCheckBox(p), "cbWRITE_OUTPUT_LIST");
  cbPLAY_SOUND = Named(new QCheckBox(p), "cbPLAY_SOUND");
  cbEXCLUDE_FILES = Named(new QCheckBox(p), "cbEXCLUDE_FILES");
  btnEXCEPTIONS = Button("btnEXCEPTIONS", p);
  lblAV_SCANNER_PATH->setBuddy(edAV_SCANNER_PATH);
  lblAV_SCANNER_SWITCHS->setBuddy(edAV_SCANNER_SWITCHS);
  lblOUTPUTLIST_NAME->setBuddy(edOUTPUTLIST_NAME);
  edAV_SCANNER_PATH->setMinimumWidth(360);

  auto* g = new QGridLayout(p);
  g->addWidget(lblAV_SCANNER_PATH, 0, 0, 1, 2);
  g->addWidget(edAV_SCANNER_PATH, 1, 0);
  g->addWidget(btnAV_SCANNER_BROWSE, 1, 1);
  g->addWidget(lblAV_SCANNER_SWITCHS, 2, 0, 1, 2);
  g->addWidget(edAV_SCANNER_SWITCHS, 3, 0);
  g->addWidget(cbSTART_AV_SCANNER, 4, 0, 1, 2);
  g->setRowMinimumHeight(5, 8);
  g->addWidget(lblOUTPUTLIST_NAME, 6, 0, 1, 2);
  g->addWidget(edOUTPUTLIST_NAME, 7, 0);
  g->addWidget(cbWRITE_OUTPUT_LIST, 8, 0, 1, 2);
  g->setRowMinimumHeight(9, 8);
  g->addWidget(cbPLAY_SOUND, 10, 0, 1, 2);
  g->addWidget(cbEXCLUDE_FILES, 11, 0, 1, 2);
  // The row of its own with a stretch keeps the button at its natural width instead of filling the
  // column.
  auto* exceptions = new QHBoxLayout;
  exceptions->addWidget(btnEXCEPTIONS);
  exceptions->addStretch(1);
  g->addLayout(exceptions, 12, 0, 1, 2);
  g->setRowStretch(13, 1);
}

void TfrmSETTINGS::BuildFileTypesPage() {
  QWidget* p = tsFILE_TYPES;
  gbUSER_MASKS = Named(new QGroupBox(p), "gbUSER_MASKS");
  lbUSER_EXTENSIONS = Named(new QListWidget(gbUSER_MASKS), "lbUSER_EXTENSIONS");
  // Several entries can be selected together, and btnDELETE_EXTENSIONClick removes them all.
  lbUSER_EXTENSIONS->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btnADD_EXTENSION = Button("btnADD_EXTENSION", gbUSER_MASKS);
  btnDELETE_EXTENSION = Button("btnDELETE_EXTENSION", gbUSER_MASKS);
  auto* side = new QVBoxLayout;
  side->addWidget(btnADD_EXTENSION);
  side->addWidget(btnDELETE_EXTENSION);
  side->addStretch(1);
  auto* g = new QHBoxLayout(gbUSER_MASKS);
  g->addWidget(lbUSER_EXTENSIONS, 1);
  g->addLayout(side);
  // Programs without an extension: everything with an execute bit or an
  // ELF header, beside the masks.
  cbEXECUTABLE_FILES = Named(new QCheckBox(p), "cbEXECUTABLE_FILES");
  auto* l = new QVBoxLayout(p);
  l->addWidget(gbUSER_MASKS, 1);
  l->addWidget(cbEXECUTABLE_FILES);
}

void TfrmSETTINGS::BuildActionsPage() {
  QWidget* p = tsACTIONS;
  gbFILES = Named(new QGroupBox(p), "gbFILES");
  lblCHANGED_FILE = Named(new QLabel(gbFILES), "lblCHANGED_FILE");
  cbCHANGED_FILE = Named(new QComboBox(gbFILES), "cbCHANGED_FILE");
  lblCOMPANION_VIRUS = Named(new QLabel(gbFILES), "lblCOMPANION_VIRUS");
  cbCOMPANION_VIRUS = Named(new QComboBox(gbFILES), "cbCOMPANION_VIRUS");
  // One entry per choice, still without caption. The position in the box is the index into the
  // choice table, in both directions, so entries must not be sorted or left out.
  for (size_t i = 0; i < std::size(kChangedFileChoices); ++i) cbCHANGED_FILE->addItem(QString());
  for (size_t i = 0; i < std::size(kCompanionChoices); ++i) cbCOMPANION_VIRUS->addItem(QString());
  cbCHANGED_FILE->setMinimumWidth(160);
  cbCOMPANION_VIRUS->setMinimumWidth(160);
  lblCHANGED_FILE->setBuddy(cbCHANGED_FILE);
  lblCOMPANION_VIRUS->setBuddy(cbCOMPANION_VIRUS);
  auto* g = new QGridLayout(gbFILES);
  g->addWidget(lblCHANGED_FILE, 0, 0);
  g->addWidget(cbCHANGED_FILE, 0, 1);
  g->addWidget(lblCOMPANION_VIRUS, 1, 0);
  g->addWidget(cbCOMPANION_VIRUS, 1, 1);
  g->setColumnStretch(2, 1);
  auto* l = new QVBoxLayout(p);
  l->addWidget(gbFILES);
  l->addStretch(1);
}

// The two radio buttons share gbLOG_MODE as parent, which makes them exclude each other. The
// controls for name, mode and size are switched on and off by EnableLogControls, following the
// check box at the top.
void TfrmSETTINGS::BuildLogPage() {
  QWidget* p = tsLOG_FILE;
  cbWRITE_STATISTICS_TO_LOG_FILE = Named(new QCheckBox(p), "cbWRITE_STATISTICS_TO_LOG_FILE");
  edLOG_FILE_NAME = Named(new QLineEdit(p), "edLOG_FILE_NAME");
  btnLOG_BROWSE = Button("btnLOG_BROWSE", p);
  btnLOG_BROWSE->setText("...");
  gbLOG_MODE = Named(new QGroupBox(p), "gbLOG_MODE");
  rbAPPEND = Named(new QRadioButton(gbLOG_MODE), "rbAPPEND");
  rbOVERWRITE = Named(new QRadioButton(gbLOG_MODE), "rbOVERWRITE");
  gbLOG_SIZE_LIMIT = Named(new QGroupBox(p), "gbLOG_SIZE_LIMIT");
  lblMAX_LOG_LENGTH = Named(new QLabel(gbLOG_SIZE_LIMIT), "lblMAX_LOG_LENGTH");
  edMAX_LOG_LENGTH = Named(new QLineEdit(gbLOG_SIZE_LIMIT), "edMAX_LOG_LENGTH");
  edMAX_LOG_LENGTH->setMaximumWidth(90);
  lblMAX_LOG_LENGTH->setBuddy(edMAX_LOG_LENGTH);

  auto* mode = new QVBoxLayout(gbLOG_MODE);
  mode->addWidget(rbAPPEND);
  mode->addWidget(rbOVERWRITE);
  auto* size = new QHBoxLayout(gbLOG_SIZE_LIMIT);
  size->addWidget(lblMAX_LOG_LENGTH);
  size->addWidget(edMAX_LOG_LENGTH);
  size->addStretch(1);
  auto* name = new QHBoxLayout;
  name->addWidget(edLOG_FILE_NAME, 1);
  name->addWidget(btnLOG_BROWSE);
  auto* groups = new QHBoxLayout;
  groups->addWidget(gbLOG_MODE, 1);
  groups->addWidget(gbLOG_SIZE_LIMIT, 1);
  auto* l = new QVBoxLayout(p);
  l->addWidget(cbWRITE_STATISTICS_TO_LOG_FILE);
  l->addLayout(name);
  l->addLayout(groups);
  l->addStretch(1);
}

void TfrmSETTINGS::BuildUpdatePage() {
  QWidget* p = tsUPDATE;
  lblUPDATE_URL = Named(new QLabel(p), "lblUPDATE_URL");
  // The text is fixed and read-only, and no handler is connected to it, so this page changes
  // nothing in the configuration.
  edUPDATE_URL = Named(new QLineEdit(QString::fromLatin1(kUpdateUrl), p), "edUPDATE_URL");
  edUPDATE_URL->setReadOnly(true);
  lblUPDATE_URL->setBuddy(edUPDATE_URL);
  auto* l = new QVBoxLayout(p);
  l->addWidget(lblUPDATE_URL);
  l->addWidget(edUPDATE_URL);
  l->addStretch(1);
}

void TfrmSETTINGS::BuildLanguagePage() {
  QWidget* p = tsLANGUAGE;
  lblLANGUAGE_FILE = Named(new QLabel(p), "lblLANGUAGE_FILE");
  cbLANGUAGE_FILE_NAME = Named(new QComboBox(p), "cbLANGUAGE_FILE_NAME");
  // Entry 0 is the built-in language, and ShowConfiguration relies on that position. The length is
  // passed along, so the text needs no terminating zero.
  cbLANGUAGE_FILE_NAME->addItem(QString::fromLatin1(kBuiltInEnglish.data(), kBuiltInEnglish.size()));
  // The width comes from the 30 characters set below and not from the longest entry; otherwise a
  // language file with a long path would widen the whole window.
  cbLANGUAGE_FILE_NAME->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbLANGUAGE_FILE_NAME->setMinimumContentsLength(30);
  btnLANGUAGE_BROWSE = Button("btnLANGUAGE_BROWSE", p);
  btnLANGUAGE_BROWSE->setText("...");
  lblLANGUAGE_FILE->setBuddy(cbLANGUAGE_FILE_NAME);
  auto* row = new QHBoxLayout;
  row->addWidget(cbLANGUAGE_FILE_NAME, 1);
  row->addWidget(btnLANGUAGE_BROWSE);
  auto* l = new QVBoxLayout(p);
  l->addWidget(lblLANGUAGE_FILE);
  l->addLayout(row);
  l->addStretch(1);
}

// Every control changes the running configuration at once; nothing is saved
// until "Save settings".
void TfrmSETTINGS::Bind() {
  CheckerConfig& c = app_.Session().config;
  // Connects a text field to a string member given as a member pointer. The inner lambda copies
  // that pointer, because the helper's parameters are gone by the time the signal arrives, and it
  // fetches the session anew on each change.
  auto text = [this](QLineEdit* edit, std::string CheckerConfig::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& value) {
      if (!loading_) app_.Session().config.*field = S(value);
    });
  };
  auto flag = [this](QCheckBox* box, bool CheckerConfig::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
      if (!loading_) app_.Session().config.*field = on;
    });
  };
  (void)c;
  text(edAV_SCANNER_PATH, &CheckerConfig::scannerPath);
  text(edAV_SCANNER_SWITCHS, &CheckerConfig::scannerOptions);
  text(edOUTPUTLIST_NAME, &CheckerConfig::outputListName);
  text(edLOG_FILE_NAME, &CheckerConfig::logFileName);
  // The maximum length is kept as the text typed; no number is checked here.
  text(edMAX_LOG_LENGTH, &CheckerConfig::maxLogLengthText);
  flag(cbSTART_AV_SCANNER, &CheckerConfig::startScanner);
  flag(cbWRITE_OUTPUT_LIST, &CheckerConfig::outputList);
  flag(cbPLAY_SOUND, &CheckerConfig::playSounds);
  flag(cbEXECUTABLE_FILES, &CheckerConfig::executableFiles);
  connect(cbEXCLUDE_FILES, &QCheckBox::toggled, this, [this](bool on) {
    // While the configuration is being loaded into the controls, neither the flag nor the
    // exception list is touched.
    if (loading_) return;
    CheckerSession& s = app_.Session();
    s.config.acceptExceptions = on;
    // Turned on after a start without exceptions: the list is read now.
    // A list that cannot be read stays empty; the window shows nothing here.
    if (on && s.exceptions.Entries().empty()) (void)app_.Program().LoadExceptionList();
  });
  connect(cbWRITE_STATISTICS_TO_LOG_FILE, &QCheckBox::toggled, this, [this](bool on) {
    // Runs even during loading, since the dependent controls must match the box whoever changed
    // it; only the write to the configuration is held back.
    EnableLogControls(on);
    if (!loading_) app_.Session().config.statisticsToLogFile = on;
  });
  // One connection covers both radio buttons: choosing rbOVERWRITE switches rbAPPEND off, which
  // arrives here as false.
  connect(rbAPPEND, &QRadioButton::toggled, this, [this](bool on) {
    if (!loading_) app_.Session().config.logAppend = on;
  });
  connect(cbCHANGED_FILE, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A combo box without a selection reports index -1, which must not reach the table.
    if (!loading_ && index >= 0)
      app_.Session().config.changedFileAction = kChangedFileChoices[index].action;
  });
  connect(cbCOMPANION_VIRUS, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!loading_ && index >= 0)
      app_.Session().config.companionAction = kCompanionChoices[index].action;
  });
  connect(cbLANGUAGE_FILE_NAME, &QComboBox::currentIndexChanged, this,
          [this](int) { LanguageBoxChanged(); });

  connect(btnLOAD_DEFAULT, &QPushButton::clicked, this, &TfrmSETTINGS::btnLOAD_DEFAULTClick);
  connect(btnSAVE_SETTINGS, &QPushButton::clicked, this, &TfrmSETTINGS::btnSAVE_SETTINGSClick);
  connect(btnSET, &QPushButton::clicked, this, &TfrmSETTINGS::btnSETClick);
  connect(btnADD_EXTENSION, &QPushButton::clicked, this, &TfrmSETTINGS::btnADD_EXTENSIONClick);
  // The dialog hands the text over as typed; the run's list follows the box.
  connect(app_.ExtensionAdd(), &gui::ExtensionAddDialog::extensionAdded, this,
          [this](const QString& text) {
            // Adding an entry to the box does not change the configuration by itself, hence the
            // rebuild after it.
            lbUSER_EXTENSIONS->addItem(text);
            RebuildExtensionList();
          });
  connect(btnDELETE_EXTENSION, &QPushButton::clicked, this, &TfrmSETTINGS::btnDELETE_EXTENSIONClick);
  connect(btnAV_SCANNER_BROWSE, &QPushButton::clicked, this,
          &TfrmSETTINGS::btnAV_SCANNER_BROWSEClick);
  connect(btnLOG_BROWSE, &QPushButton::clicked, this, &TfrmSETTINGS::btnLOG_BROWSEClick);
  connect(btnLANGUAGE_BROWSE, &QPushButton::clicked, this, &TfrmSETTINGS::btnLANGUAGE_BROWSEClick);
  connect(btnEXCEPTIONS, &QPushButton::clicked, this, [this] { app_.ShowExceptions(); });
}

void TfrmSETTINGS::ApplyLanguage() {
  const LanguageTexts& t = app_.Texts();
  setWindowTitle(Q(t["DlgApplicationSettings"]));
  // Listed in the order in which the constructor adds the pages; a new page needs its key here and
  // a higher limit in the loop.
  const char* pages[] = {"DlgPageScan", "DlgPageFileTypes", "DlgPageActions",
                         "DlgPageLogFile", "DlgPageUpdate", "DlgPageLanguage"};
  for (int i = 0; i < 6; ++i) pcSETTINGS->setTabText(i, Q(t[pages[i]]));
  lblAV_SCANNER_PATH->setText(Q(t["DlgInfoAntiVirusScannerPath"]));
  lblAV_SCANNER_SWITCHS->setText(Q(t["DlgInfoAntiVirusScannerSwitchs"]));
  cbSTART_AV_SCANNER->setText(Q(t["DlgInfoExecAntiVirusScannerOnAppExit"]));
  lblOUTPUTLIST_NAME->setText(Q(t["DlgInfoOutputFileName"]));
  cbWRITE_OUTPUT_LIST->setText(Q(t["DlgInfoWriteOutputFile"]));
  cbPLAY_SOUND->setText(Q(t["DlgInfoPlaySoundIfSuspiciousFound"]));
  cbEXCLUDE_FILES->setText(Q(t["DlgInfoExcludeFilesInList"]));
  btnEXCEPTIONS->setText(Q(t["DlgExceptions"]));
  gbUSER_MASKS->setTitle(Q(t["DlgUserMasks"]));
  btnADD_EXTENSION->setText(Q(t["DlgAddFileExtension"]));
  btnDELETE_EXTENSION->setText(Q(t["DlgDeleteFileExtension"]));
  cbEXECUTABLE_FILES->setText(Q(t["DlgInfoExecutableFiles"]));
  gbFILES->setTitle(Q(t["DlgInfoActionOnFiles"]));
  lblCHANGED_FILE->setText(Q(t["DlgInfoActionOnChangedFile"]));
  lblCOMPANION_VIRUS->setText(Q(t["DlgInfoActionOnCompanionVirus"]));
  // The old value is put back afterwards instead of false, so that a caller that has already
  // raised the guard keeps it.
  bool wasLoading = loading_;
  loading_ = true;
  for (int i = 0; i < cbCHANGED_FILE->count(); ++i)
    cbCHANGED_FILE->setItemText(i, Q(t[kChangedFileChoices[i].captionKey]));
  for (int i = 0; i < cbCOMPANION_VIRUS->count(); ++i)
    cbCOMPANION_VIRUS->setItemText(i, Q(t[kCompanionChoices[i].captionKey]));
  loading_ = wasLoading;
  cbWRITE_STATISTICS_TO_LOG_FILE->setText(Q(t["DlgInfoWriteStatisticsToFile"]));
  gbLOG_MODE->setTitle(Q(t["DlgLogMode"]));
  rbAPPEND->setText(Q(t["DlgInfoLogModeAppend"]));
  rbOVERWRITE->setText(Q(t["DlgInfoLogModeOverwrite"]));
  gbLOG_SIZE_LIMIT->setTitle(Q(t["DlgLogSizeLimit"]));
  lblMAX_LOG_LENGTH->setText(Q(t["DlgInfoMaxFileSize"]));
  lblUPDATE_URL->setText(Q(t["DlgInfoUpdateFromURL"]));
  lblLANGUAGE_FILE->setText(Q(t["DlgInfoLanguageFile"]));
  btnLOAD_DEFAULT->setText(Q(t["DlgLoadDefaultSettings"]));
  btnSAVE_SETTINGS->setText(Q(t["DlgSaveSettings"]));
  btnSET->setText(Q(t["DlgSetSettings"]));
}

// Copies the configuration into every bound control with the guard raised. Without the guard the
// setters would set off the handlers: selecting the language entry would call SelectLanguage, and
// ticking the exceptions box could read the exception list.
void TfrmSETTINGS::ShowConfiguration() {
  const CheckerConfig& c = app_.Session().config;
  loading_ = true;
  cbWRITE_OUTPUT_LIST->setChecked(c.outputList);
  edOUTPUTLIST_NAME->setText(Q(c.outputListName));
  cbWRITE_STATISTICS_TO_LOG_FILE->setChecked(c.statisticsToLogFile);
  // Called directly because setChecked sends no signal when the box already has that state, and
  // the dependent controls would then keep whatever state they had.
  EnableLogControls(c.statisticsToLogFile);
  cbSTART_AV_SCANNER->setChecked(c.startScanner);
  edAV_SCANNER_PATH->setText(Q(c.scannerPath));
  edAV_SCANNER_SWITCHS->setText(Q(c.scannerOptions));
  cbEXCLUDE_FILES->setChecked(c.acceptExceptions);
  FillExtensionBox();
  cbEXECUTABLE_FILES->setChecked(c.executableFiles);
  cbPLAY_SOUND->setChecked(c.playSounds);
  cbCHANGED_FILE->setCurrentIndex(ChoiceIndex(kChangedFileChoices, c.changedFileAction));
  cbCOMPANION_VIRUS->setCurrentIndex(ChoiceIndex(kCompanionChoices, c.companionAction));
  edLOG_FILE_NAME->setText(Q(c.logFileName));
  // Both buttons are set, because clearing one of them does not select the other: with logAppend
  // false, it is the second call that selects rbOVERWRITE.
  rbAPPEND->setChecked(c.logAppend);
  rbOVERWRITE->setChecked(!c.logAppend);
  edMAX_LOG_LENGTH->setText(Q(c.maxLogLengthText));
  if (c.language == kNoLanguageFile) {
    cbLANGUAGE_FILE_NAME->setCurrentIndex(0);
  } else {
    // findText gives -1 for a file not yet listed. It is then added at the end and selected: if
    // the box held only the built-in entry, the count becomes 2 and at becomes 1. Listed files are
    // not added twice.
    int at = cbLANGUAGE_FILE_NAME->findText(Q(c.language));
    if (at < 0) {
      cbLANGUAGE_FILE_NAME->addItem(Q(c.language));
      at = cbLANGUAGE_FILE_NAME->count() - 1;
    }
    cbLANGUAGE_FILE_NAME->setCurrentIndex(at);
  }
  loading_ = false;
}

// Clears and greys the box with the guard raised, so playSounds in the configuration keeps its
// value. It has to run after ShowConfiguration, which ticks the box again from that value.
void TfrmSETTINGS::DisableSound() {
  bool was = loading_;
  loading_ = true;
  cbPLAY_SOUND->setChecked(false);
  cbPLAY_SOUND->setEnabled(false);
  loading_ = was;
}

// Starts on the first page but does not refresh the controls; that is the work of
// ShowConfiguration.
void TfrmSETTINGS::Open() {
  pcSETTINGS->setCurrentIndex(0);
  gui::CentreOn(this, app_.Main());
  gui::ShowInFront(this, app_.Main());
}

void TfrmSETTINGS::EnableLogControls(bool on) {
  // The element type is written out because the pointers are of different classes and none could
  // be deduced. The check box itself is not in the list, so it can always be ticked again.
  for (QWidget* w : std::initializer_list<QWidget*>{edLOG_FILE_NAME, btnLOG_BROWSE, rbAPPEND,
                                                    rbOVERWRITE, lblMAX_LOG_LENGTH,
                                                    edMAX_LOG_LENGTH, gbLOG_MODE, gbLOG_SIZE_LIMIT})
    w->setEnabled(on);
}

void TfrmSETTINGS::FillExtensionBox() {
  lbUSER_EXTENSIONS->clear();
  for (const std::string& e : app_.Session().config.extensions) lbUSER_EXTENSIONS->addItem(Q(e));
}

// Turns the whole box into one mask string and has it parsed into the session's list. The entries
// .abc and .xyz become "*.abc;*.xyz;", and an empty box gives an empty string.
void TfrmSETTINGS::RebuildExtensionList() {
  // Entries are taken as typed, the way the masks of crc.ini are read.
  std::string masks;
  for (int i = 0; i < lbUSER_EXTENSIONS->count(); ++i)
    masks += "*" + S(lbUSER_EXTENSIONS->item(i)->text()) + ";";
  ParseExtensionList(masks, app_.Session().config.extensions);
}

// Only opens the dialog, with the text of the last use cleared. The new extension arrives later
// through the extensionAdded signal connected in Bind.
void TfrmSETTINGS::btnADD_EXTENSIONClick() {
  app_.ExtensionAdd()->edEXTENSION_ADD->clear();
  app_.ExtensionAdd()->Open(this);
}

void TfrmSETTINGS::btnDELETE_EXTENSIONClick() {
  // Deleting an item also takes it out of the list box. The loop is not disturbed by this, because
  // selectedItems returns a separate list.
  for (QListWidgetItem* item : lbUSER_EXTENSIONS->selectedItems()) delete item;
  RebuildExtensionList();
}

void TfrmSETTINGS::btnAV_SCANNER_BROWSEClick() {
  QString file = ChooseFile(this, "dlgAV_SCANNER_SELECT", "Anti-Virus Scanners (On demand) (*)");
  if (file.isEmpty()) return;
  // Setting the text also updates the configuration, through the textChanged handler; an empty
  // choice has returned before this and changes nothing.
  edAV_SCANNER_PATH->setText(Q(platform::ShortPath(S(file))));
}

void TfrmSETTINGS::btnLOG_BROWSEClick() {
  QString file =
      ChooseFile(this, "dlgLOG_SELECT", "Quarvex Log (*.log);;All files (*)", "log");
  if (!file.isEmpty()) edLOG_FILE_NAME->setText(file);
}

void TfrmSETTINGS::btnLANGUAGE_BROWSEClick() {
  QString file =
      ChooseFile(this, "dlgLANGUAGE_SELECT", "Quarvex.CRC language file (*.crd)", "crd");
  if (file.isEmpty()) return;
  int at = cbLANGUAGE_FILE_NAME->findText(file);
  if (at < 0) {
    cbLANGUAGE_FILE_NAME->addItem(file);
    at = cbLANGUAGE_FILE_NAME->count() - 1;
  }
  // Choosing the entry that is already current would send no signal, so the handler is called
  // directly and the file is selected anew. Otherwise the index change calls it.
  if (at == cbLANGUAGE_FILE_NAME->currentIndex()) LanguageBoxChanged();
  else cbLANGUAGE_FILE_NAME->setCurrentIndex(at);
}

void TfrmSETTINGS::LanguageBoxChanged() {
  // Keeps ShowConfiguration from switching the language while it merely displays the configured
  // one.
  if (loading_) return;
  app_.SelectLanguage(S(cbLANGUAGE_FILE_NAME->currentText()));
}

// Resets the running configuration field by field, then shows it. Fields not named here, such as
// changedFileAction, companionAction and acceptExceptions, keep their values. Nothing is saved by
// this.
void TfrmSETTINGS::btnLOAD_DEFAULTClick() {
  CheckerConfig& c = app_.Session().config;
  const CheckerConfig defaults = DefaultCheckerConfig();
  c.outputList = false;
  c.outputListName.clear();
  c.statisticsToLogFile = true;
  c.logAppend = true;
  c.maxLogLengthText = defaults.maxLogLengthText;
  c.logFileName = defaults.logFileName;
  c.startScanner = false;
  c.scannerPath.clear();
  c.scannerOptions.clear();
  c.playSounds = false;
  // The run uses the list the box shows.
  c.extensions = DefaultCheckerExtensions();
  c.executableFiles = defaults.executableFiles;
  c.locality.clear();
  c.inputListName.clear();
  c.language = kNoLanguageFile;
  // Must follow the assignments, as it shows what they left in the configuration.
  ShowConfiguration();
  if (!app_.SoundAvailable()) DisableSound();
  // ShowConfiguration has set the language box with the guard raised, so no handler has switched
  // the language; it is done here.
  app_.SelectLanguage(std::string(kBuiltInEnglish));
}

// Saves the settings and leaves the window open.
void TfrmSETTINGS::btnSAVE_SETTINGSClick() { app_.Program().SaveSettings(app_.Ui()); }

// The main window is enabled as well as shown, since a disabled window would take no input.
void TfrmSETTINGS::GiveBack() {
  hide();
  app_.Main()->setEnabled(true);
  app_.Main()->show();
}

// Nothing needs to be copied here, because the handlers from Bind have already put each change
// into the configuration.
void TfrmSETTINGS::btnSETClick() { GiveBack(); }

void TfrmSETTINGS::closeEvent(QCloseEvent* event) {
  // The close is refused and the window merely hidden, so its controls remain for the next Open.
  // The title bar's button thus acts like btnSET: the changes stay in force and are not undone.
  event->ignore();
  GiveBack();
}

}  // namespace qv::checkwin

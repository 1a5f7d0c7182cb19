/*
 * Ties the windows of the checker to one CheckerProgram, whose session holds the configuration,
 * texts and lists they work on. Start has to run first: it loads that state, creates the windows,
 * applies the language and may run a first job. Jobs pass through RunJobOn, which hands ui_ to the
 * core so that its output lands in the report window. The main window is disabled while a window
 * or job opened from it is in front, and ReturnToMainWindow enables it again after a report.
 */
#include "checker/windows/checker_windows.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "checker/windows/exceptions_window.h"
#include "checker/windows/locality_dialog.h"
#include "checker/windows/main_window.h"
#include "checker/windows/pictures.h"
#include "checker/windows/report_window.h"
#include "checker/windows/settings_window.h"
#include "checker/windows/small_windows.h"
#include "gui/alert_player.h"
#include "gui/dialogs.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include "gui/placement.h"
#include "gui/report_grid.h"
#include "gui/report_rows_file.h"
#include "gui/svg_picture.h"
#include "gui/window_run_ui.h"
#include "platform/files.h"
#include "platform/places.h"

namespace qv::checkwin {
namespace {


// Subtracts half the window from the middle of the usable screen area: a 400 by 300 window on a
// free 1920 by 1080 screen at the origin moves to 959 - 199 = 760 and 539 - 149 = 390.
void Centre(QWidget* window) {
  if (QScreen* s = window->screen())
    window->move(s->availableGeometry().center() - window->rect().center());
}

}  // namespace

// The empty view lets program_.Start show its messages before there is a report window; MakeRunUi
// replaces it later.
CheckerWindows::CheckerWindows(std::string programFolder)
    : programFolder_(std::move(programFolder)),
      ui_(std::make_unique<gui::WindowRunUi>(gui::RunView{})),
      sound_(std::make_unique<gui::AlertPlayer>()) {}

// The pointers are null until Start creates the windows, so deleting them without a Start does
// nothing.
CheckerWindows::~CheckerWindows() {
  delete exceptions_;
  delete extensionAdd_;
  delete locality_;
  delete settings_;
  delete report_;
  delete main_;
}

// The reference is good only until the next ApplyLanguage, which destroys the object behind it;
// fetch it anew for each use.
RunUi& CheckerWindows::Ui() { return *ui_; }

void CheckerWindows::Start(const std::vector<std::string>& arguments) {
  auto* start = new TfrmQVCHECK_INIT;
  start->ShowAndPaint();

  program_.Start(programFolder_, arguments, *ui_);

  // Every window, message box and chooser carries the program's shield.
  QApplication::setWindowIcon(gui::SvgIcon(PictureFile(Picture::kProgram)));
  // The settings window binds to the "Add extension" dialog, so that comes first.
  extensionAdd_ = new gui::ExtensionAddDialog(Session().texts);
  main_ = new TfrmMAIN(*this);
  settings_ = new TfrmSETTINGS(*this);
  report_ = new TfrmREPORT(*this);
  locality_ = new TfrmLOCALITY_SELECT(*this);
  exceptions_ = new TfrmFILE_EXCEPTIONS(*this);
  help_ = std::make_unique<gui::HelpWindow>();
  start->hide();
  delete start;

  // Needs all the windows and help_ in place, as it uses them without a null check. It also binds
  // ui_ to the report window, so it must come before the first job.
  ApplyLanguage();
  settings_->ShowConfiguration();
  if (SoundAvailable()) sound_->Open(Q(program_.SoundPath()));
  else settings_->DisableSound();
  report_->SetBusy(false);

  Centre(main_);
  main_->show();
  // Asked before the "/" default is set further down: with that default in place, a run mode given
  // without a locality would count as a request to run over the root.
  if (program_.RunRequestedAtStart()) {
    // Returns only when the job is over, and writes the test rows itself.
    RunJobOn(Session().config.runMode, Session().config.locality);
  } else {
    WriteTestHook();
  }
  // "/?" asks for the help page.
  for (const std::string& a : arguments)
    if (a == "/?") OpenHelp();
  // The jobs of the main window work on the locality box, which starts at the
  // folder the program was started with, else at the root folder (the
  // counterpart of a first drive).
  if (Session().config.locality.empty()) Session().config.locality = "/";
  locality_->SetPathText(Session().config.locality);
}

void CheckerWindows::ApplyLanguage() {
  main_->ApplyLanguage();
  report_->ApplyLanguage();
  locality_->ApplyLanguage();
  settings_->ApplyLanguage();
  exceptions_->ApplyLanguage();
  extensionAdd_->ApplyTexts();
  const LanguageTexts& t = Texts();
  help_->SetTexts({Q(t["DlgHelp"]), Q(t["DlgBack"]), Q(t["DlgClose"]), Q(t["DlgHelpPageNotFound"]),
                   Q(t["DlgApplicationName"]), Q(t["DlgHelpLinkRefused"])});
  MakeRunUi();
}

void CheckerWindows::MakeRunUi() {
  gui::RunView view;
  view.grid = report_->REPORT;
  view.status = report_->lblCURRENTLY_SCANNED_OBJECT;
  view.progress = report_->SCAN_PROGRESS_BAR;
  view.alert = sound_.get();
  view.boxOwner = main_;
  view.boxCaption = Q(Texts()["DlgApplicationName"]);
  ui_ = std::make_unique<gui::WindowRunUi>(view);
}

// The configuration stores kNoLanguageFile rather than the marker text, the same value
// CheckerProgram::Start compares with. The texts are loaded before ApplyLanguage, which only
// copies them to the controls.
void CheckerWindows::SelectLanguage(const std::string& selection) {
  CheckerSession& s = Session();
  if (selection == kBuiltInEnglish) {
    s.config.language = kNoLanguageFile;
    s.texts.ApplyBuiltInEnglish();
  } else {
    s.config.language = selection;
    s.texts.ApplyLanguageFile(selection);
  }
  ApplyLanguage();
}

void CheckerWindows::RunJob(RunMode mode) { RunJobOn(mode, locality_->PathText()); }

void CheckerWindows::RunJobOn(RunMode mode, const std::string& locality) {
  // A job asked for while another runs is dropped, not queued.
  if (busy_) return;
  busy_ = true;
  main_->setEnabled(false);
  ShowReportWindow();
  report_->SetBusy(true);
  RunSummary summary = RunChecksums(Session(), mode, locality, *ui_);
  ui_->Flush();
  report_->SetBusy(false);
  busy_ = false;
  // After a job that did run, the main window stays disabled behind the report.
  if (summary.nothingToRun) ReturnToMainWindow();
  WriteTestHook();
  emit JobFinished();
}

void CheckerWindows::ClearHistory() { qv::ClearHistory(Session(), *ui_); }

void CheckerWindows::ReturnToMainWindow() {
  report_->hide();
  main_->setEnabled(true);
  main_->show();
}

void CheckerWindows::ShowReport() {
  main_->setEnabled(false);
  ShowReportWindow();
}

void CheckerWindows::ShowReportWindow() {
  // Opened over the main window; left where the user put it while it stays open.
  if (!report_->isVisible()) gui::CentreOn(report_, main_);
  gui::ShowInFront(report_, main_);
}

void CheckerWindows::ShowLocality() {
  main_->setEnabled(false);
  locality_->Open();
}

void CheckerWindows::ShowSettings() {
  main_->setEnabled(false);
  settings_->Open();
}

// Settings is disabled too, as this window can be opened from there; closing it enables both
// again.
void CheckerWindows::ShowExceptions() {
  main_->setEnabled(false);
  settings_->setEnabled(false);
  exceptions_->Open();
}

void CheckerWindows::OpenHelp() {
  help_->ShowPage(platform::Places::ForProgramFolder(programFolder_), "qvcheck.html", main_);
}

void CheckerWindows::OpenScannerHelp() {
  help_->ShowPage(platform::Places::ForProgramFolder(programFolder_), "qvscan.html", main_);
}

// The empty argument list keeps the path whole, even with spaces in it: "/opt/my qv/" starts
// "/opt/my qv/update".
void CheckerWindows::OpenUpdater() {
  // The updater is a program, not a document: started in its folder, not waited for.
  QProcess::startDetached(Q(programFolder_ + "update"), {}, Q(programFolder_));
}

std::string CheckerWindows::AboutText() const {
  return Texts()["DlgApplicationName"] + "\n\n ver.: 1.0.0 (01.04.2006)\n\nThe Quarvex project";
}

// Blank lines survive the split as empty entries, so a one-line application name gives five lines.
void CheckerWindows::ShowAbout() {
  gui::ShowAboutBox(main_, Q(Texts()["DlgApplicationName"]), Q(AboutText()).split('\n'));
}

// activeWindow() is null when no window of the program has the focus; the main window then owns
// the box.
void CheckerWindows::ShowMessage(MessageKind kind, const std::string& text) {
  QWidget* owner = QApplication::activeWindow();
  gui::ShowMessageBox(owner ? owner : main_, kind, Q(Texts()["DlgApplicationName"]), Q(text));
}

void CheckerWindows::PlayAlert() { sound_->Play(); }

int CheckerWindows::AlertPlays() const { return sound_->PlayCount(); }

// While the scanner is waited for, ExecAndWait keeps handling events, so the windows stay live;
// exiting_ marks that time and the disabled main window takes no commands. An output list that
// cannot be written is shown but does not stop the exit; only a scanner that fails to start does,
// and the windows then stay as they were. On success the main window is left to the caller.
bool CheckerWindows::ExitSequence() {
  exiting_ = true;
  main_->setEnabled(false);
  bool ended = program_.Exit(*ui_);
  exiting_ = false;
  main_->setEnabled(true);
  if (ended) {
    report_->hide();
    settings_->hide();
    locality_->hide();
    exceptions_->hide();
    help_->hide();
  }
  return ended;
}

// Tests of the real program read the report rows from the file named by
// QVCHECK_REPORT_ROWS_FILE, written after start-up and after every job.
void CheckerWindows::WriteTestHook() {
  gui::WriteReportRowsForTests(kReportRowsVariable, *report_->REPORT,
                               report_->lblCURRENTLY_SCANNED_OBJECT->text());
}

}  // namespace qv::checkwin

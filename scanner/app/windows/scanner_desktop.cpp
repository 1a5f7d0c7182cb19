/*
 * Creates the windows, connects their signals and carries each user request from a window to the
 * scan driver and back. Scans and memory tests both pass through WithReportBusy, which takes the
 * log options from the settings dialog, hands the driver a ScannerRun built on the report window's
 * widgets, and runs it to its end before returning. Events are processed while a run is going, so
 * clicks can arrive in the middle of it: busy_ turns away new runs and dialogs, and runUi_ carries
 * a stop request to the run. StartUp is meant to follow the constructor, once the windows exist.
 */
#include "scanner/app/windows/scanner_desktop.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <cstdlib>

#include "gui/dialogs.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include "gui/placement.h"
#include "gui/report_grid.h"
#include "gui/report_rows_file.h"
#include "gui/window_run_ui.h"
#include "platform/places.h"
#include "scanner/app/windows/locality_dialog.h"
#include "scanner/app/windows/main_window.h"
#include "scanner/app/windows/report_window.h"
#include "scanner/app/windows/settings_dialog.h"
#include "scanner/app/windows/splash.h"

namespace qv {

using gui::Text;

ScannerDesktop::ScannerDesktop(ScannerSession& session, const DefinitionSet& definitions, ModuleSource modules)
    : session_(session),
      definitions_(definitions),
      engine_(BuiltInEngine(definitions)),
      modules_(std::move(modules)) {
  // A caller that set the program folder alone gets its places here.
  if (session_.places.programFolder.empty())
    session_.places = platform::Places::ForProgramFolder(session_.programFolder);
  LanguageTexts& texts = session_.texts;
  main = std::make_unique<TfrmMAIN>(*this, texts);
  settings = std::make_unique<TfrmSETTINGS>(session_.config, texts, session_.places);
  // The report window keeps a reference to statistics, which is declared before the windows and so
  // is built before them and destroyed after them.
  report = std::make_unique<TfrmREPORT>(statistics, texts);
  locality = std::make_unique<TfrmLOCALITY_SELECT>(*this, texts);
  extension = std::make_unique<gui::ExtensionAddDialog>(texts);
  help = std::make_unique<gui::HelpWindow>();
  settings->SetExtensionDialog(extension.get());
  connect(settings.get(), &TfrmSETTINGS::languageChanged, this, &ScannerDesktop::ApplyTextsToWindows);
  connect(report.get(), &TfrmREPORT::returnRequested, this, &ScannerDesktop::ReturnToMainWindow);
  connect(report.get(), &TfrmREPORT::clearHistoryRequested, this, &ScannerDesktop::ClearHistoryClick);
  connect(report.get(), &TfrmREPORT::stopRequested, this, &ScannerDesktop::StopRun);
  ApplyTextsToWindows();
}

// Defined here because the header only forward-declares the window classes, and unique_ptr needs
// the complete types to delete them.
ScannerDesktop::~ScannerDesktop() = default;

// The settings dialog is left out: it refreshes its own captions before it emits languageChanged,
// the signal that leads here.
void ScannerDesktop::ApplyTextsToWindows() {
  main->ApplyTexts();
  report->ApplyTexts();
  locality->ApplyTexts();
  extension->ApplyTexts();
  const LanguageTexts& texts = session_.texts;
  help->SetTexts({Text(texts, "DlgHelp"), Text(texts, "DlgBack"), Text(texts, "DlgClose"),
                  Text(texts, "DlgHelpPageNotFound"), Text(texts, "DlgApplicationName"),
                  Text(texts, "DlgHelpLinkRefused")});
}

// The language comes first, so the warning about the sound and the captions of the main window
// already appear in the chosen language.
void ScannerDesktop::StartUp() {
  // Language, then the dialog brought into line with the settings.
  settings->SynchronizeWithSettings();
  report->REPORT->setCurrentIndex(report->REPORT->model()->index(0, 0));
  bool warn = false;
  // An empty path means there is no sound to play. The user is told only when warn was set, but
  // the sound option is switched off in both cases.
  if (const std::string sound = PrepareAlertSound(session_.config.settings, session_.places, warn); !sound.empty()) {
    alert.Open(QString::fromStdString(sound));
  } else {
    if (warn)
      gui::ShowMessageBox(nullptr, MessageKind::kWarning, Text(session_.texts, "DlgApplicationName"),
                          Text(session_.texts, "DlgCannotOpenSoundDeviceWavFileMissing"));
    settings->DisableSound();
  }
  report->SetBusy(false);

  AutomaticRun automatic = DecideAutomaticRun(session_.config);
  main->show();
  if (automatic.memoryTest) RunMemoryTestWithWindows();
  // After a memory test with no scan to follow, the main window comes back only if InfectedCount
  // is 0; with a count of 2, say, the report stays in front to be read.
  if (automatic.scan) {
    RunScanWithWindows();
  } else if (automatic.memoryTest && statistics.InfectedCount == 0) {
    ReturnToMainWindow();
  }
}

template <typename Body>
void ScannerDesktop::WithReportBusy(Body body) {
  busy_ = true;
  main->setEnabled(false);
  ShowReportWindow();
  report->SetBusy(true);
  // Read afresh at the start of each run, so log settings edited in the dialog count from the next
  // run on.
  logOptions.append = settings->AppendLog();
  logOptions.fileName = settings->LogFileName();
  logOptions.sizeLimitText = settings->LogSizeText();
  {
    gui::WindowRunUi ui({report->REPORT, report->lblCURRENTLY_SCANNED_OBJECT, report->SCAN_PROGRESS_BAR, &alert,
                         report.get(), Text(session_.texts, "DlgApplicationName")},
                        eventIntervalMs);
    ScannerRun run{session_, statistics, logOptions, ui};
    // Points at a local of this block, so it is reset before the block ends; outside a run StopRun
    // finds null and does nothing.
    runUi_ = &ui;
    body(run);
    runUi_ = nullptr;
  }
  report->SetBusy(false);
  busy_ = false;
  // Written before runFinished is emitted, so a listener finds the rows already in place.
  WriteRowsForTests();
  emit runFinished();
}

void ScannerDesktop::RunScanWithWindows() {
  if (busy_) return;
  bool nothingToScan = false;
  WithReportBusy([&](ScannerRun& run) {
    RunScan(run, engine_);
    // Copied out because the ScannerRun no longer exists when WithReportBusy returns.
    nothingToScan = run.endedWithNothingToScan;
  });
  if (nothingToScan) ReturnToMainWindow();
}

void ScannerDesktop::RunMemoryTestWithWindows() {
  if (busy_) return;
  WithReportBusy([&](ScannerRun& run) { RunMemoryTest(run, engine_, modules_); });
}

void ScannerDesktop::StopRun() {
  if (runUi_ != nullptr) runUi_->RequestStop();
}

// Undoes the disabling done when the report or locality window was opened. It can run while a scan
// is still winding down, and then busy_ keeps the enabled main window from starting another.
void ScannerDesktop::ReturnToMainWindow() {
  report->hide();
  main->setEnabled(true);
  main->show();
  main->raise();
  main->activateWindow();
}

void ScannerDesktop::ScanLocalityClick() { RunScanWithWindows(); }

void ScannerDesktop::ScanLocalityMenu() {
  // Stored first, because the run is handed the session and not the text of the edit field.
  SetLocality(locality->edLOCALITY->text().toStdString());
  RunScanWithWindows();
}

void ScannerDesktop::TestMemoryClick() { RunMemoryTestWithWindows(); }

void ScannerDesktop::OpenSettings() {
  if (busy_) return;
  settings->Open(main.get());
}

void ScannerDesktop::OpenLocality() {
  if (busy_) return;
  // Done here for the locality dialog, whereas TfrmSETTINGS::Open disables its opener itself.
  main->setEnabled(false);
  locality->Open(main.get());
}

void ScannerDesktop::OpenReport() {
  main->setEnabled(false);
  ShowReportWindow();
}

void ScannerDesktop::ShowReportWindow() {
  // Opened over the main window; left where the user put it while it stays open.
  if (!report->isVisible()) gui::CentreOn(report.get(), main.get());
  gui::ShowInFront(report.get(), main.get());
}

// The program name is appended directly to the folder, so programFolder has to end with a
// separator: "/opt/qv/" gives "/opt/qv/update".
void ScannerDesktop::StartUpdater() {
  const QString folder = QString::fromStdString(session_.programFolder);
  // Not waited for; a missing program gives no message.
  QProcess::startDetached(folder + QStringLiteral("update"), {}, folder);
}

void ScannerDesktop::OpenHelp() {
  help->ShowPage(platform::Places::ForProgramFolder(session_.programFolder), "qvscan.html", main.get());
}

void ScannerDesktop::ShowAbout() {
  QString name = Text(session_.texts, "DlgApplicationName");
  gui::ShowAboutBox(main.get(), name, AboutLines(name, definitions_.loaded));
}

void ScannerDesktop::ShowDefinitionProblems(const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  QStringList lines;
  for (const std::string& problem : problems) lines << QString::fromStdString(problem);
  gui::ShowListBox(main.get(), Text(session_.texts, "DlgApplicationName"),
                   Text(session_.texts, "DlgLocalDefinitionsNotLoaded"), lines);
}

void ScannerDesktop::ClearHistoryClick() {
  if (busy_) return;
  // A short-lived user interface without an alert player; runUi_ is not set, so stop requests do
  // not reach this step.
  gui::WindowRunUi ui({report->REPORT, report->lblCURRENTLY_SCANNED_OBJECT, report->SCAN_PROGRESS_BAR, nullptr,
                       report.get(), QString()});
  ScannerRun run{session_, statistics, logOptions, ui};
  ClearHistory(run);
}

void ScannerDesktop::Exit() {
  if (exitRequested_) return;
  exitRequested_ = true;
  // The stop request goes out before quit(), which only asks the event loop to end and does not
  // interrupt a run in progress.
  StopRun();
  HideWindowsButHelp();
  help->hide();
  QCoreApplication::quit();
}

void ScannerDesktop::HideWindowsButHelp() {
  for (QWidget* w : std::initializer_list<QWidget*>{settings.get(), report.get(), locality.get(), extension.get()})
    w->hide();
  main->hide();
}

void ScannerDesktop::WriteRowsForTests() const {
  gui::WriteReportRowsForTests(kReportRowsVariable, *report->REPORT, report->lblCURRENTLY_SCANNED_OBJECT->text());
}

}  // namespace qv

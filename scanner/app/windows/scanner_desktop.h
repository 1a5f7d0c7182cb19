// The scanner with windows: creates every window once, applies the language
// to all of them, and runs scans and memory tests on the window thread
// through the window side of the run seam.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "gui/alert_player.h"
#include "scanner/app/memory_test.h"
#include "scanner/app/scan_driver.h"
#include "scanner/app/scan_state.h"

namespace qv {

namespace gui {
class ExtensionAddDialog;
class HelpWindow;
class WindowRunUi;
}  // namespace gui

class TfrmMAIN;
class TfrmREPORT;
class TfrmSETTINGS;
class TfrmLOCALITY_SELECT;

// Environment variable naming a file that receives the report rows (four
// tab-separated cells a line) and then the status line, written whenever a
// scan or memory test ends. Used by tests that drive the real program.
inline constexpr const char* kReportRowsVariable = "QVSCAN_REPORT_ROWS_FILE";

class ScannerDesktop : public QObject {
  Q_OBJECT

 public:
  // Creates the windows in their start-up order: main window, settings
  // dialog, report window, locality dialog, extension dialog.
  // The scans and memory tests run with `definitions`, which must outlive
  // the desktop.
  ScannerDesktop(ScannerSession& session, const DefinitionSet& definitions,
                 ModuleSource modules = platform::ListProcessModules);
  ~ScannerDesktop() override;

  // The start-up steps once the windows exist: language, settings dialog,
  // alert sound, idle buttons, the main window, and the automatic memory
  // test and scan.
  void StartUp();
  // Set by "Exit", by closing the main window and by the help option.
  bool ExitRequested() const { return exitRequested_; }
  void RequestExitAfterStartUp() { exitRequested_ = true; }
  bool Busy() const { return busy_; }

  const std::string& Locality() const { return session_.config.scanLocality; }
  void SetLocality(const std::string& locality) { session_.config.scanLocality = locality; }

  void ScanLocalityClick();
  void ScanLocalityMenu();
  void TestMemoryClick();
  void OpenSettings();
  void OpenLocality();
  void OpenReport();
  void StartUpdater();
  // Shows qvscan.html in the help window, or a box naming the paths looked
  // at when the page is nowhere.
  void OpenHelp();
  void ShowAbout();
  // One box listing every local definition that was not loaded.
  void ShowDefinitionProblems(const std::vector<std::string>& problems);
  void ClearHistoryClick();
  void Exit();
  // The end of a start with "/?": every window but help hidden.
  void HideWindowsButHelp();

  void RunScanWithWindows();
  void RunMemoryTestWithWindows();
  void ReturnToMainWindow();
  // Asks the run in progress, if any, to stop.
  void StopRun();
  // Every window's captions from the current language texts.
  void ApplyTextsToWindows();

  ScannerSession& session() { return session_; }
  // Shortest time between two passes of event processing during a run
  // (tests set 0 to see every object).
  int eventIntervalMs = 40;
  ScanStatistics statistics;
  LogFileOptions logOptions;
  gui::AlertPlayer alert;
  std::unique_ptr<TfrmMAIN> main;
  std::unique_ptr<TfrmSETTINGS> settings;
  std::unique_ptr<TfrmREPORT> report;
  std::unique_ptr<TfrmLOCALITY_SELECT> locality;
  std::unique_ptr<gui::ExtensionAddDialog> extension;
  std::unique_ptr<gui::HelpWindow> help;

 signals:
  // A scan or memory test started from the windows has ended.
  void runFinished();

 private:
  // Runs `body` with the windows in their busy state.
  template <typename Body>
  void WithReportBusy(Body body);
  void WriteRowsForTests() const;
  // Shows the report window in front, centred on the main window when it opens.
  void ShowReportWindow();

  ScannerSession& session_;
  const DefinitionSet& definitions_;
  const DetectionEngine engine_;
  ModuleSource modules_;
  bool busy_ = false;
  // The user interface of the run in progress, which stop requests reach.
  RunUi* runUi_ = nullptr;
  bool exitRequested_ = false;
};

}  // namespace qv

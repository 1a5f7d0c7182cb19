// The checker's windows as one program: the run state of CheckerProgram, the
// windows created once at start-up, and the commands they share (the three
// jobs, "Clear history", help, update, About, the exit sequence).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "checker/startup.h"

class QWidget;

namespace qv::gui {
class AlertPlayer;
class ExtensionAddDialog;
class HelpWindow;
class WindowRunUi;
}  // namespace qv::gui

namespace qv::checkwin {

// The variable naming the report-rows file for tests of the real program.
inline constexpr const char* kReportRowsVariable = "QVCHECK_REPORT_ROWS_FILE";

// A text of the checker's core as a Qt string.
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

class TfrmMAIN;
class TfrmREPORT;
class TfrmLOCALITY_SELECT;
class TfrmSETTINGS;
class TfrmFILE_EXCEPTIONS;

class CheckerWindows : public QObject {
  Q_OBJECT

 public:
  // `programFolder` ends in "/": crc.ini, except.txt, the help files and the
  // updater are found there.
  explicit CheckerWindows(std::string programFolder);
  ~CheckerWindows() override;

  // The start-up of the program with windows, up to the message loop: the
  // start window, configuration and command line, exception list, windows,
  // language, settings controls, sound, then the run the command line asks for.
  void Start(const std::vector<std::string>& arguments);

  CheckerProgram& Program() { return program_; }
  CheckerSession& Session() { return program_.session; }
  const LanguageTexts& Texts() const { return program_.session.texts; }
  RunUi& Ui();

  TfrmMAIN* Main() const { return main_; }
  TfrmREPORT* Report() const { return report_; }
  TfrmLOCALITY_SELECT* Locality() const { return locality_; }
  TfrmSETTINGS* Settings() const { return settings_; }
  gui::ExtensionAddDialog* ExtensionAdd() const { return extensionAdd_; }
  TfrmFILE_EXCEPTIONS* Exceptions() const { return exceptions_; }
  gui::HelpWindow* Help() const { return help_.get(); }

  // A job on the locality typed in the locality dialog (main window commands).
  void RunJob(RunMode mode);
  // A job on `locality`: main window disabled, report window shown and busy
  // while it runs, idle afterwards.
  void RunJobOn(RunMode mode, const std::string& locality);
  bool Busy() const { return busy_; }

  void ClearHistory();
  void ReturnToMainWindow();
  // Each opens its window with the main window disabled.
  void ShowReport();
  void ShowLocality();
  void ShowSettings();
  // Disables the main and the settings window while it is open.
  void ShowExceptions();
  // qvcheck.html and qvscan.html in the help window, or a box naming the
  // paths looked at when the page is nowhere.
  void OpenHelp();
  void OpenScannerHelp();
  void OpenUpdater();
  void ShowAbout();
  // The About box's text: the application name, the version line, the maker.
  std::string AboutText() const;

  // Puts the current language texts on every control of every window.
  void ApplyLanguage();
  // The language box's rule: built-in English for its marker text, else the file.
  void SelectLanguage(const std::string& selection);

  // The exit sequence: output list, then the scanner waited for with the
  // windows kept alive. False when the scanner could not be started: the
  // program then stays open.
  bool ExitSequence();
  bool Exiting() const { return exiting_; }

  // A modal box with one OK button over the active window.
  void ShowMessage(MessageKind kind, const std::string& text);
  // True when alert.wav was found at start-up.
  bool SoundAvailable() const { return program_.SoundAvailable(); }
  void PlayAlert();
  // How often the alert sound was started.
  int AlertPlays() const;

 signals:
  // After every job, with the report rows in place.
  void JobFinished();

 private:
  void WriteTestHook();
  // Shows the report window in front, centred on the main window when it opens.
  void ShowReportWindow();
  // The run seam over the report window; rebuilt when the language (and so
  // the caption of message boxes) changes.
  void MakeRunUi();

  CheckerProgram program_;
  std::string programFolder_;
  std::unique_ptr<gui::WindowRunUi> ui_;
  TfrmMAIN* main_ = nullptr;
  TfrmREPORT* report_ = nullptr;
  TfrmLOCALITY_SELECT* locality_ = nullptr;
  TfrmSETTINGS* settings_ = nullptr;
  gui::ExtensionAddDialog* extensionAdd_ = nullptr;
  TfrmFILE_EXCEPTIONS* exceptions_ = nullptr;
  bool busy_ = false;
  bool exiting_ = false;
  std::unique_ptr<gui::AlertPlayer> sound_;
  std::unique_ptr<gui::HelpWindow> help_;
};

}  // namespace qv::checkwin

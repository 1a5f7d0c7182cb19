#include "checker/windows/checker_windows.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSoundEffect>
#include <QUrl>
#include <cstdlib>

#include "checker/windows/exceptions_window.h"
#include "checker/windows/locality_dialog.h"
#include "checker/windows/main_window.h"
#include "checker/windows/report_window.h"
#include "checker/windows/settings_window.h"
#include "checker/windows/small_windows.h"
#include "platform/files.h"
#include "platform/system.h"

namespace qv::checkwin {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kInformation: return QMessageBox::Information;
    case MessageKind::kWarning: return QMessageBox::Warning;
    case MessageKind::kError: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

void Centre(QWidget* window) {
  if (QScreen* s = window->screen())
    window->move(s->availableGeometry().center() - window->rect().center());
}

}  // namespace

// The alert sound: alert.wav of the current folder, played without waiting.
class CheckerWindows::AlertSound {
 public:
  void Open(const QString& file) {
    effect_.setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
  }
  void Play() {
    if (effect_.source().isEmpty()) return;
    effect_.stop();
    effect_.play();
  }

 private:
  QSoundEffect effect_;
};

// The run's seam: the report window's grid, label and progress bar, message
// boxes, and one pass of the event loop between items.
class WindowRunUi : public RunUi {
 public:
  explicit WindowRunUi(CheckerWindows& app) : app_(app) {}

  void SetStatus(const std::string& text) override {
    if (!app_.Report()) return;
    app_.Report()->lblCURRENTLY_SCANNED_OBJECT->setText(Q(text));
    app_.Report()->lblCURRENTLY_SCANNED_OBJECT->repaint();
  }
  void SetProgressMaximum(int maximum) override {
    if (app_.Report()) app_.Report()->SCAN_PROGRESS_BAR->setRange(0, std::max(maximum, 1));
  }
  void SetProgress(int position) override {
    if (app_.Report()) app_.Report()->SCAN_PROGRESS_BAR->setValue(position);
  }
  int AddRow(const std::string& object, const std::string& path, const std::string& status,
             const std::string& action) override {
    return app_.Report() ? app_.Report()->AddRow(object, path, status, action) : 0;
  }
  void SetCell(int row, int column, const std::string& text) override {
    if (app_.Report()) app_.Report()->SetCell(row, column, text);
  }
  void TrimRows(int rows) override {
    if (app_.Report()) app_.Report()->TrimRows(rows);
  }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    app_.ShowMessage(kind, text);
  }
  void ProcessPendingEvents() override { QApplication::processEvents(); }
  void PlayAlert() override { app_.PlayAlert(); }

 private:
  CheckerWindows& app_;
};

CheckerWindows::CheckerWindows(std::string programFolder)
    : programFolder_(std::move(programFolder)),
      ui_(std::make_unique<WindowRunUi>(*this)),
      sound_(std::make_unique<AlertSound>()) {}

CheckerWindows::~CheckerWindows() {
  delete exceptions_;
  delete extensionAdd_;
  delete locality_;
  delete settings_;
  delete report_;
  delete main_;
}

RunUi& CheckerWindows::Ui() { return *ui_; }

void CheckerWindows::Start(const std::vector<std::string>& arguments) {
  auto* start = new TfrmQVCHECK_INIT;
  start->show();
  start->repaint();
  QApplication::processEvents();

  program_.Start(programFolder_, arguments, *ui_);

  main_ = new TfrmMAIN(*this);
  settings_ = new TfrmSETTINGS(*this);
  report_ = new TfrmREPORT(*this);
  locality_ = new TfrmLOCALITY_SELECT(*this);
  extensionAdd_ = new TfrmEXTENSION_ADD;
  exceptions_ = new TfrmFILE_EXCEPTIONS(*this);
  start->hide();
  delete start;

  ApplyLanguage();
  settings_->ShowConfiguration();
  if (SoundAvailable()) sound_->Open(QStringLiteral("alert.wav"));
  else settings_->DisableSound();
  report_->SetBusy(false);

  Centre(main_);
  Centre(report_);
  main_->show();
  if (program_.RunRequestedAtStart()) {
    RunJobOn(Session().config.runMode, Session().config.locality);
  } else {
    WriteTestHook();
  }
  // The locality box starts at the root folder, the counterpart of a first drive.
  locality_->SetPathText("/");
  if (Session().config.locality.empty()) Session().config.locality = "/";
}

void CheckerWindows::ApplyLanguage() {
  main_->ApplyLanguage();
  report_->ApplyLanguage();
  locality_->ApplyLanguage();
  settings_->ApplyLanguage();
  exceptions_->ApplyLanguage();
  const LanguageTexts& t = Texts();
  extensionAdd_->setWindowTitle(Q(t["DlgApplicationAddExtension"]));
  extensionAdd_->lblADD_EXTENSION_INFO->setText(Q(t["DlgInfoExtensionAddExample"]));
  extensionAdd_->btnADD_EXTENSION->setText(Q(t["DlgAdd"]));
  extensionAdd_->btnCANCEL->setText(Q(t["DlgCancel"]));
}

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
  if (busy_) return;
  busy_ = true;
  main_->setEnabled(false);
  report_->show();
  report_->raise();
  report_->activateWindow();
  report_->SetBusy(true);
  RunSummary summary = RunChecksums(Session(), mode, locality, *ui_);
  report_->SetBusy(false);
  busy_ = false;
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
  report_->show();
  report_->raise();
  report_->activateWindow();
}

void CheckerWindows::ShowLocality() {
  main_->setEnabled(false);
  locality_->Open();
}

void CheckerWindows::ShowSettings() {
  main_->setEnabled(false);
  settings_->Open();
}

void CheckerWindows::ShowExceptions() {
  main_->setEnabled(false);
  settings_->setEnabled(false);
  exceptions_->Open();
}

void CheckerWindows::OpenHelp() { platform::ShellOpen(programFolder_ + "qvcheck.html", programFolder_); }

void CheckerWindows::OpenScannerHelp() {
  platform::ShellOpen(programFolder_ + "qvscan.html", programFolder_);
}

void CheckerWindows::OpenUpdater() {
  // The updater is a program, not a document: started in its folder, not waited for.
  QProcess::startDetached(Q(programFolder_ + "update"), {}, Q(programFolder_));
}

std::string CheckerWindows::AboutText() const {
  return Texts()["DlgApplicationName"] + "\n\n ver.: 1.0.0 (01.04.2006)\n\nThe Quarvex project";
}

void CheckerWindows::ShowAbout() { ShowMessage(MessageKind::kInformation, AboutText()); }

void CheckerWindows::ShowMessage(MessageKind kind, const std::string& text) {
  QWidget* parent = QApplication::activeWindow();
  if (parent == nullptr) parent = main_;
  QMessageBox box(IconOf(kind), Q(Texts()["DlgApplicationName"]), Q(text), QMessageBox::Ok,
                  parent);
  box.setObjectName("dlgMESSAGE");
  box.exec();
}

void CheckerWindows::PlayAlert() { sound_->Play(); }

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
  }
  return ended;
}

// With QV_CHECK_TEST_HOOK naming a file, the program writes there, after
// start-up and after every job, its main window's id and the report rows
// (cells separated by tabs), replacing the file whole. Tests of the real
// program read the rows back from it.
void CheckerWindows::WriteTestHook() {
  const char* hook = std::getenv("QV_CHECK_TEST_HOOK");
  if (hook == nullptr || *hook == '\0') return;
  QSaveFile file(QString::fromLocal8Bit(hook));
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray text = "window " + QByteArray::number(qulonglong(main_->winId())) + "\n";
  for (int row = 1; row <= report_->RowCount(); ++row) {
    for (int column = 0; column < 4; ++column) {
      if (column > 0) text += '\t';
      text += QByteArray::fromStdString(report_->Cell(row, column));
    }
    text += '\n';
  }
  file.write(text);
  file.commit();
}

}  // namespace qv::checkwin

// Renders every window and settings page of the checker to PNG files, for
// looking at them:
//   qvcheck_screenshots OUTPUT_FOLDER [long | LANGUAGE_FILE]
// "long" applies a generated language file whose texts are 40% longer than
// the English ones (pictures named *-long.png); a .crd file applies that
// language (pictures named *-lang.png).
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <cstdio>
#include <string>

#include "checker/windows/checker_windows.h"
#include "checker/windows/exceptions_window.h"
#include "checker/windows/locality_dialog.h"
#include "checker/windows/main_window.h"
#include "checker/windows/report_window.h"
#include "checker/windows/settings_window.h"
#include "checker/windows/small_windows.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include <QTextBrowser>
#include <QUrl>
#include "tests/checker_gui/gui_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Events are handled once between show() and grab(), which gives the window its first layout and
// paint before it is pictured. The folder must exist already, because saving a pixmap makes no
// folders. A picture that cannot be written is named on stderr and the run goes on with the next
// one. The window is left visible; hiding it is up to the caller.
void Save(QWidget* window, const QString& folder, const QString& name) {
  window->show();
  QApplication::processEvents();
  QString path = folder + "/" + name + ".png";
  if (!window->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  else std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qvcheck_screenshots OUTPUT_FOLDER [long | LANGUAGE_FILE]\n");
    return 2;
  }
  QApplication application(argc, argv);
  // The output folder is made absolute while the folder the program was called from is still
  // current. After the chdir() below, a relative name such as "pictures" would lead into the
  // temporary folder instead.
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const std::string language = argc > 2 ? argv[2] : "";
  const bool longTexts = language == "long";
  const QString suffix = language.empty() ? "" : longTexts ? "-long" : "-lang";
  QDir().mkpath(out);

  qv::test::TempDir tmp;
  const std::string program = tmp / "app/";
  const std::string data = tmp / "data";
  QDir().mkpath(QString::fromStdString(program));
  QDir().mkpath(QString::fromStdString(data + "/tools"));
  qv::test::WriteFile(program + "except.txt", data + "/tools/setup.exe\r\n" + data + "/old.exe\r\n");
  qv::test::WriteFile(tmp / "alert.wav", "");
  qv::test::WriteFile(data + "/edit.exe", "MZ program one");
  qv::test::WriteFile(data + "/edit.com", "companion");
  qv::test::WriteFile(data + "/tools/calc.exe", "MZ program two");
  if (chdir(tmp.path().c_str()) != 0) return 1;

  // This has to exist before the windows start: a modal box raised during start or during a job
  // would otherwise wait for a user and stop the run.
  qv::test::ModalAnswerer answerer;
  qv::checkwin::CheckerWindows windows(program);
  windows.Start({"/INI-", "/EX"});
  if (longTexts) {
    qv::test::WriteLongLanguageFile(tmp / "long.crd", 0.4);
    windows.SelectLanguage(tmp / "long.crd");
  } else if (!language.empty()) {
    windows.SelectLanguage(QFileInfo(QString::fromStdString(language)).absoluteFilePath().toStdString());
  }
  windows.RunJobOn(qv::RunMode::kCreate, data);
  // The checksums of calc.exe were made from the old content just above. Writing other bytes
  // between the two runs is what gives the report a changed file to show beside the edit.exe and
  // edit.com pair.
  qv::test::WriteFile(data + "/tools/calc.exe", "MZ program two, changed");
  windows.RunJobOn(qv::RunMode::kTest, data);

  Save(windows.Report(), out, "checker-report" + suffix);
  windows.ReturnToMainWindow();
  Save(windows.Main(), out, "checker-main" + suffix);
  windows.Locality()->SetPathText(data);
  Save(windows.Locality(), out, "checker-locality" + suffix);
  windows.Locality()->hide();
  const char* pages[] = {"scan", "file-types", "actions", "log-file", "update", "language"};
  // pages[i] names only the picture of tab i and chooses nothing. If a tab is added or moved, the
  // list and the count of 6 must follow, or pictures get the name of another page.
  for (int i = 0; i < 6; ++i) {
    windows.Settings()->pcSETTINGS->setCurrentIndex(i);
    Save(windows.Settings(), out, QString("checker-settings-") + pages[i] + suffix);
  }
  windows.Settings()->hide();
  windows.Exceptions()->Open();
  Save(windows.Exceptions(), out, "checker-exceptions" + suffix);
  windows.Exceptions()->hide();
  Save(windows.ExtensionAdd(), out, "checker-add-extension" + suffix);
  windows.ExtensionAdd()->hide();
  windows.Help()->ShowFile(QCoreApplication::applicationDirPath() + "/../bin/qvcheck.html");
  Save(windows.Help(), out, "checker-help" + suffix);
  // A link the window refuses, named on its status line.
  emit windows.Help()->browser->anchorClicked(QUrl("file:///etc/shadow"));
  Save(windows.Help(), out, "checker-help-refused" + suffix);
  windows.Help()->hide();
  qv::checkwin::TfrmQVCHECK_INIT start;
  Save(&start, out, "checker-start" + suffix);
  start.hide();
  // The box is built here and shown through Save() rather than opened with exec(), so control
  // comes back while it is still on screen to be grabbed.
  QMessageBox about(QMessageBox::Information, windows.Main()->windowTitle(),
                    QString::fromStdString(windows.AboutText()), QMessageBox::Ok);
  Save(&about, out, "checker-about" + suffix);
  return 0;
}

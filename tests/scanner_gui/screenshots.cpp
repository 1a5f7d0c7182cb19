// Renders every window of the scanner and every page of its settings dialog
// to PNG files, in built-in English or with a language file:
//   qvscan_screenshots OUTPUT_FOLDER [LANGUAGE_FILE] [FOLDER_TO_SCAN]
// The report window shows the scan of FOLDER_TO_SCAN (the sample folder).
//   qvscan_screenshots --long-language FILE
// writes a language file whose every text is 40% longer than the English
// one, to see that longer translations still fit.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "scanner/settings/scanner_keys.h"

#include "gui/command_label.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include "gui/report_grid.h"
#include "scanner/app/windows/locality_dialog.h"
#include "scanner/app/windows/main_window.h"
#include "scanner/app/windows/report_window.h"
#include "scanner/app/windows/scanner_desktop.h"
#include "scanner/app/windows/settings_dialog.h"
#include "scanner/app/windows/splash.h"

namespace {

QString outputFolder;

void Save(QWidget* widget, const QString& name) {
  widget->ensurePolished();
  QPixmap picture = widget->grab();
  QString path = outputFolder + "/" + name + ".png";
  if (!picture.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// `text` lengthened to 1.4 times by repeating its own words.
std::string Longer(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::string result = text;
  size_t target = (text.size() * 14 + 9) / 10;
  for (size_t i = 0; !words.empty() && result.size() < target; ++i) {
    if (!result.empty() && result.back() != ' ') result += ' ';
    result += words[i % words.size()];
  }
  if (result.size() > target) result.resize(target);
  return result;
}

int WriteLongLanguage(const char* path) {
  std::ofstream out(path, std::ios::binary);
  out << "[Windows]\r\n";
  for (const qv::LanguageKey& key : qv::ScannerLanguageKeys()) out << key.key << '=' << Longer(key.builtIn) << "\r\n";
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--long-language") return WriteLongLanguage(argv[2]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [LANGUAGE_FILE] [FOLDER_TO_SCAN]\n", argv[0]);
    return 2;
  }
  outputFolder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outputFolder);

  qv::TfrmQVSCAN_INIT splash;
  Save(&splash, "splash");

  qv::ScannerSession session;
  qv::StartupDefaults(session.config);
  session.programFolder = QDir::tempPath().toStdString() + "/";
  session.config.settings.TestMemory = 0;
  if (argc > 2 && argv[2][0] != '\0') session.config.languageSelection = argv[2];
  qv::DefinitionSet definitions;
  qv::LoadDefinitionTables(definitions, {});
  qv::ScannerDesktop desktop(session, definitions, [] { return std::vector<qv::platform::RunningModule>{}; });
  desktop.settings->SynchronizeWithSettings();
  desktop.main->show();
  Save(desktop.main.get(), "main");

  // A hovered command label.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(desktop.main->commandLabels[0], &enter);
  Save(desktop.main.get(), "main_hover");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(desktop.main->commandLabels[0], &leave);

  for (QMenu* menu : {desktop.main->MenuFile, desktop.main->MenuHelp}) {
    menu->adjustSize();
    Save(menu, "menu_" + menu->objectName());
  }

  if (argc > 3) {
    desktop.SetLocality(argv[3]);
    desktop.RunScanWithWindows();
  }
  desktop.report->REPORT->setCurrentIndex(desktop.report->REPORT->model()->index(0, 0));
  Save(desktop.report.get(), "report");
  desktop.report->resize(desktop.report->minimumSize());
  Save(desktop.report.get(), "report_minimum");
  desktop.report->pmACTION_ON_OBJECT->adjustSize();
  Save(desktop.report->pmACTION_ON_OBJECT, "report_popup");
  QMenu* cure = desktop.report->findChild<QMenu*>("CureMenu");
  cure->adjustSize();
  Save(cure, "report_popup_cure");

  desktop.settings->show();
  const char* pages[] = {"scan", "file_types", "actions", "log_file", "update", "language"};
  for (int i = 0; i < 6; ++i) {
    desktop.settings->tnPAGES->setCurrentIndex(i);
    Save(desktop.settings.get(), QString("settings_%1_%2").arg(i + 1).arg(pages[i]));
  }

  desktop.locality->Open(desktop.main.get());
  Save(desktop.locality.get(), "locality");
  desktop.extension->Open(desktop.settings.get());
  Save(desktop.extension.get(), "extension");

  // Help: first the box for a page found nowhere (the program folder here is
  // the temporary folder), then the page from beside the built programs.
  QTimer::singleShot(200, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      Save(box, "help_missing");
      box->close();
    }
  });
  desktop.OpenHelp();
  desktop.help->ShowFile(QCoreApplication::applicationDirPath() + "/../bin/qvscan.html");
  Save(desktop.help.get(), "help");
  desktop.help->ShowFile(QCoreApplication::applicationDirPath() + "/../bin/qvcheck.html#lists");
  Save(desktop.help.get(), "help_checker_lists");
  desktop.help->hide();

  QString name = QString::fromStdString(session.texts["DlgApplicationName"]);
  QMessageBox about(QMessageBox::Information, name, qv::AboutLines(name, definitions.loaded).join('\n'), QMessageBox::Ok);
  about.show();
  Save(&about, "about");
  return 0;
}

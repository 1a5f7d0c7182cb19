#include "scanner/app/windows/windowed_main.h"

#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include "gui/svg_picture.h"
#include "platform/system.h"
#include "platform/trust.h"
#include "scanner/app/definition_commands.h"
#include "scanner/app/startup.h"
#include "scanner/app/windows/main_window.h"
#include "scanner/app/windows/scanner_desktop.h"
#include "scanner/app/windows/splash.h"

namespace qv {

int RunWindowed(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt takes the whole locale from the environment; numbers stay plain C.
  std::setlocale(LC_NUMERIC, "C");
  app.setQuitOnLastWindowClosed(false);
  app.setApplicationName(QStringLiteral("qvscan"));
  app.setDesktopFileName(QStringLiteral("qvscan"));
  app.setWindowIcon(gui::SvgIcon(QStringLiteral(":/qvscan/qvscan.svg")));

  auto splash = std::make_unique<TfrmQVSCAN_INIT>();
  splash->ShowAndPaint();

  std::vector<std::string> arguments(argv + 1, argv + argc);
  ScannerSession session;
  ReadStartupConfiguration(session, arguments, platform::ProgramFolder());
  session.consoleMode = false;
  DefinitionSet definitions;
  const DefinitionLoad load = LoadStartupDefinitions(definitions, session.places);

  ScannerDesktop desktop(session, definitions);
  splash->hide();
  splash.reset();
  desktop.ShowDefinitionProblems(load.problems);
  // A fixed English text, as the settings that could name a language file
  // are what was passed over.
  if (!session.passedOver.empty()) {
    QStringList lines;
    for (const std::string& line : session.passedOver) lines << QString::fromStdString(line);
    gui::ShowListBox(desktop.main.get(), gui::Text(session.texts, "DlgApplicationName"),
                     QString::fromUtf8(platform::kPassedOverHeading), lines);
  }

  // "/?": the help page, and the end of the program after start-up. The help
  // window is ours, so the program then lives on until it is closed.
  const bool helpAsked = session.config.settings.ShowHelpRequested != 0;
  if (helpAsked) {
    desktop.OpenHelp();
    desktop.RequestExitAfterStartUp();
  }
  bool endAfterStartUp = desktop.ExitRequested();
  desktop.StartUp();
  if (helpAsked && desktop.help->isVisible()) {
    desktop.HideWindowsButHelp();
    QObject::connect(desktop.help.get(), &gui::HelpWindow::closed, &app, &QApplication::quit);
    app.exec();
    return 0;
  }
  if (endAfterStartUp || desktop.ExitRequested()) return 0;
  app.exec();
  return 0;
}

}  // namespace qv

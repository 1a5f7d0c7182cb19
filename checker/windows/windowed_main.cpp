#include "checker/windows/windowed_main.h"

#include <QApplication>
#include <string>
#include <vector>

#include "checker/windows/checker_windows.h"
#include "platform/system.h"

namespace qv::checkwin {

int RunWindowedChecker(int argc, char** argv) {
  QApplication application(argc, argv);
  // The toolkit has taken its own options out of argv; the rest is ours.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CheckerWindows windows(platform::ProgramFolder());
  windows.Start(arguments);
  QObject::connect(&application, &QApplication::lastWindowClosed, &application,
                   &QApplication::quit);
  application.exec();
  return 0;
}

}  // namespace qv::checkwin

// The updater program: a window, or the console run when there is no
// display or "/CONSOLE" is given.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "platform/staged_file.h"
#include "platform/system.h"
#include "updater/console.h"
#include "updater/main_window.h"

namespace {

bool IsConsoleSwitch(const std::string& arg) {
  if (arg.size() != 8) return false;
  std::string upper = arg;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "/CONSOLE";
}

}  // namespace

int main(int argc, char** argv) {
  bool console = !qv::platform::HasDisplay();
  for (int i = 1; i < argc; ++i)
    if (IsConsoleSwitch(argv[i])) console = true;

  const std::string folder = qv::platform::ProgramFolder();
  // Nothing half-downloaded stays behind: not from this run when it is
  // interrupted or terminated, nor from an earlier one that was killed.
  qv::platform::RemovePartFilesOnTermination();
  qv::platform::RemoveStalePartFiles(folder);
  if (console) {
    for (int i = 1; i < argc; ++i) {
      if (!IsConsoleSwitch(argv[i])) {
        std::fprintf(stderr, "Unknown argument: %s\n", argv[i]);
        return 2;
      }
    }
    return qv::updater::RunConsole(folder);
  }

  // The toolkit takes its own options out of argc and argv.
  QApplication app(argc, argv);
  if (argc > 1) {
    QMessageBox::critical(nullptr, QStringLiteral("Quarvex Update for Windows 95-XP v1.0.0"),
                          QStringLiteral("Unknown argument: ") + QString::fromLocal8Bit(argv[1]));
    return 2;
  }
  qv::updater::TfrmMAIN window(folder);
  window.show();
  return app.exec();
}

// The updater program: a window, or the console run when there is no
// display, the display cannot be reached, or "/CONSOLE" is given.
#include <QApplication>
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

constexpr const char* kUsage = R"(Usage: update [/CONSOLE]
Fetches the component list from the update server named in update.ini (in the
program's folder) and every listed component that is missing or has another
size, into the program's folder.

  /CONSOLE     run on the console even when a display is available
  /?           this text, on the console
  -h, --help   this text
  --version    the name and version

Exit status on the console:
  0  the list was fetched and every component is up to date
  2  an error: no connection, the list or a component could not be fetched
     or written, or the run was stopped
)";

// Every argument but "/CONSOLE" is ignored, as the updater takes none (a
// "/?" on the console has ended the program before).
void ReportIgnoredArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0' && !IsConsoleSwitch(argv[i])) std::fprintf(stderr, "Ignored argument: %s\n", argv[i]);
}

}  // namespace

int main(int argc, char** argv) {
  bool console = !qv::platform::HasDisplay();
  bool usageAsked = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("update (Quarvex) %s\n", QV_VERSION);
      return 0;
    }
    if (IsConsoleSwitch(arg)) console = true;
    if (arg == "/?") usageAsked = true;
  }
  if (!console && !qv::platform::DisplayReachable()) {
    std::fprintf(stderr, "%s\n", qv::platform::kDisplayUnreachableText);
    console = true;
  }
  // As with the other programs, "/?" on the console asks for the usage text
  // (and never starts an update).
  if (console && usageAsked) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  const std::string folder = qv::platform::ProgramFolder();
  // Nothing half-downloaded stays behind: not from this run when it is
  // interrupted or terminated, nor from an earlier one that was killed.
  qv::platform::RemovePartFilesOnTermination();
  qv::platform::RemoveStalePartFiles(folder);
  if (console) {
    ReportIgnoredArguments(argc, argv);
    return qv::updater::RunConsole(folder);
  }

  // The toolkit takes its own options out of argc and argv first.
  QApplication app(argc, argv);
  ReportIgnoredArguments(argc, argv);
  qv::updater::TfrmMAIN window(folder);
  window.show();
  return app.exec();
}

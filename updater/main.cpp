// The updater program: a window, or the console run when there is no
// display, the display cannot be reached, "/CONSOLE" is given, or the
// windows module cannot be loaded. The program links no Qt: the window is a
// module loaded only when it is opened.
#include <cstdio>
#include <string>

#include "platform/places.h"
#include "platform/system.h"
#include "platform/windows_module.h"
#include "updater/console.h"
#include "updater/settings.h"
#include "updater/update_run.h"

namespace {

constexpr const char* kUsage = R"(Usage: update [/CONSOLE]
Fetches the component list from the update server named in update.ini (in the
program's folder) and every listed component that is missing or has another
size, into the program's folder. An installed copy reads update.ini from
~/.config/quarvex/, then /etc/quarvex/, then the program's folder, and only
root updates it.

  /CONSOLE     run on the console even when a display is available
  /?           this text, on the console
  -h, --help   this text
  --version    the name and version

Exit status on the console:
  0  the list was fetched and every component is up to date
  2  an error: no connection, the list or a component could not be fetched
     or written, or the run was stopped; or an installed copy run by a user
     other than root (nothing is written)
)";

}  // namespace

int main(int argc, char** argv) {
  // Settings, definitions and the windows module come from the program's
  // folder; where it cannot be told, no other folder is trusted instead.
  if (!qv::platform::ProgramFolderKnown()) return 2;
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
    if (qv::updater::IsConsoleSwitch(arg)) console = true;
    if (arg == "/?") usageAsked = true;
  }
#ifdef QV_WITH_WINDOWS
  if (!console && !qv::platform::DisplayReachable()) {
    std::fprintf(stderr, "%s\n", qv::platform::kDisplayUnreachableText);
    console = true;
  }
  if (!console) {
    if (std::optional<int> status = qv::platform::RunWindowsModule("update-windows.so", argc, argv)) return *status;
  }
#else
  (void)console;  // built without windows: always the console
#endif
  // As with the other programs, "/?" on the console asks for the usage text
  // (and never starts an update).
  if (usageAsked) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  const qv::platform::Places places = qv::updater::UpdaterPlaces(qv::platform::ProgramFolder());
  // An installed copy is root's to update: anyone else is told so, and
  // nothing is written.
  if (const std::string refused = qv::updater::RootOnlyText(places); !refused.empty()) {
    qv::updater::ReportIgnoredArguments(argc, argv);
    std::fprintf(stderr, "%s\n", refused.c_str());
    return 2;
  }
  const std::string folder = places.programFolder;
  // Nothing half-downloaded stays behind: not from this run when it is
  // interrupted or terminated, nor from an earlier one that was killed.
  qv::updater::PrepareDownloadFolder(folder);
  qv::updater::ReportIgnoredArguments(argc, argv);
  return qv::updater::RunConsole(places);
}

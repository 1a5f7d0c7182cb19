// qvscan: the scanner's entry point.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system.h"
#include "scanner/app/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  qv::ScannerSession session;
  qv::ReadStartupConfiguration(session, arguments, qv::platform::ProgramFolder());
  qv::ApplyStartupLanguage(session);

  qv::ScannerSettings& settings = session.config.settings;
  if (settings.ShowHelpRequested)
    qv::platform::ShellOpen("qvscan.html", session.programFolder);

  bool warn = false;
  qv::PrepareAlertSound(settings, warn);
  if (warn)
    std::fprintf(stderr, "%s\n",
                 session.texts["DlgCannotOpenSoundDeviceWavFileMissing"].c_str());

  qv::AutomaticRun run = qv::DecideAutomaticRun(session.config);
  (void)run;
  return 0;
}

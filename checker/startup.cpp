#include "checker/startup.h"

#include <system_error>

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/spawn.h"
#include "platform/system.h"

namespace qv {

void CheckerProgram::Start(const std::string& programFolder,
                           const std::vector<std::string>& arguments, RunUi& ui) {
  programFolder_ = programFolder;
  CheckerConfig& config = session.config;
  std::string ini = programFolder_ + kCheckerIniName;
  config = DefaultCheckerConfig();
  if (platform::FileExists(ini)) ReadCheckerIni(ini, config);
  ApplyCheckerCommandLine(config, arguments);

  session.exceptions.SetEntries({});
  const std::string exceptionFile = programFolder_ + kExceptionFileName;
  bool quietlyMissing = consoleMode && platform::PathMissing(exceptionFile);
  if (config.acceptExceptions && !session.exceptions.Load(exceptionFile) && !quietlyMissing) {
    // A fixed English text: no language is applied yet.
    ui.ShowMessage(MessageKind::kError, "Unable to open exception list.");
  }

  if (config.language == kNoLanguageFile) session.texts.ApplyBuiltInEnglish();
  else session.texts.ApplyLanguageFile(config.language);

  // The sound is looked for in the current folder, whatever the setting.
  soundAvailable_ = false;
  if (platform::InSafeMode()) {
    config.playSounds = false;
  } else if (platform::FileExists("alert.wav")) {
    soundAvailable_ = true;
  } else {
    config.playSounds = false;
    if (!consoleMode)
      ui.ShowMessage(MessageKind::kWarning, session.texts.Text("DlgCannotOpenSoundDeviceWavFileMissing"));
  }
}

bool CheckerProgram::RunRequestedAtStart() const {
  const CheckerConfig& config = session.config;
  return config.runMode != RunMode::kNone && (config.inputList || !config.locality.empty());
}

RunSummary CheckerProgram::RunRequested(RunUi& ui) {
  return RunChecksums(session, session.config.runMode, session.config.locality, ui);
}

void CheckerProgram::SaveExceptionList(std::vector<std::string> entries, RunUi& ui) {
  session.exceptions.SetEntries(std::move(entries));
  // Both texts are fixed English, not language keys.
  if (!session.exceptions.Save(programFolder_ + kExceptionFileName)) {
    ui.ShowMessage(MessageKind::kError, "Unable to write file");
  } else {
    ui.ShowMessage(MessageKind::kInformation, "Exception list saved.");
  }
}

void CheckerProgram::SaveSettings(RunUi& ui) {
  try {
    SaveCheckerIni(programFolder_ + kCheckerIniName, session.config);
  } catch (const platform::ProfileWriteError& e) {
    ui.ShowMessage(MessageKind::kError, e.what());
    return;
  }
  ui.ShowMessage(MessageKind::kInformation, session.texts.Text("DlgConfigurationFileSaved"));
}

bool CheckerProgram::Exit(RunUi& ui) {
  const CheckerConfig& config = session.config;
  if (config.outputList) {
    if (config.outputListName.empty()) {
      ui.ShowMessage(MessageKind::kError, session.texts.Text("DlgOutputFileNameMissing"));
    } else if (!WriteTextLines(config.outputListName, session.outputList)) {
      ui.ShowMessage(MessageKind::kError, session.texts.Text("DlgOutputFileNameIncorrect"));
    }
  }
  if (config.startScanner && !config.scannerPath.empty()) {
    try {
      ExecAndWait(config.scannerPath + " " + config.scannerOptions, ui);
    } catch (const std::system_error& e) {
      ui.ShowMessage(MessageKind::kError, e.what());
      return false;
    }
  }
  return true;
}

void ExecAndWait(const std::string& commandLine, RunUi& ui) {
  int error = 0;
  platform::ChildProcess child = platform::ChildProcess::Start(commandLine, error);
  if (!child.Started()) {
    throw std::system_error(error, std::system_category(),
                            "Cannot start \"" + commandLine + "\"");
  }
  // The wait sleeps in the kernel between event passes.
  while (!child.WaitFor(50)) ui.ProcessPendingEvents();
}

}  // namespace qv

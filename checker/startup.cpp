#include "checker/startup.h"

#include <system_error>

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/spawn.h"
#include "platform/system.h"

namespace qv {

void CheckerProgram::Start(const std::string& programFolder,
                           const std::vector<std::string>& arguments, RunUi& ui) {
  places_ = platform::Places::ForProgramFolder(programFolder);
  CheckerConfig& config = session.config;
  std::string ini = places_.SettingsReadPath(kCheckerIniName);
  config = DefaultCheckerConfig();
  if (platform::FileExists(ini)) ReadCheckerIni(ini, config);
  ApplyCheckerCommandLine(config, arguments);

  session.exceptions.SetEntries({});
  std::string error;
  if (config.acceptExceptions && !LoadExceptionList(error) && !error.empty())
    ui.ShowMessage(MessageKind::kError, error);

  if (config.language == kNoLanguageFile) session.texts.ApplyBuiltInEnglish();
  else session.texts.ApplyLanguageFile(config.language);

  // The sound is looked for whatever the setting.
  soundPath_.clear();
  if (platform::InSafeMode()) {
    config.playSounds = false;
    return;
  }
  soundPath_ = places_.AlertSoundPath();
  if (soundPath_.empty()) {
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

bool CheckerProgram::LoadExceptionList(std::string& error) {
  error.clear();
  const std::string file = places_.SettingsReadPath(kExceptionFileName);
  int code = 0;
  if (session.exceptions.Load(file, &code)) return true;
  // A list never created is no error on the console, nor in an installed
  // copy (whose package ships none); one that is there but unreadable is.
  if ((consoleMode || places_.installed) && platform::PathMissing(file)) return false;
  // A fixed English text: no language is applied yet.
  error = platform::FileErrorText("Unable to open exception list.", file, code);
  return false;
}

void CheckerProgram::SaveExceptionList(std::vector<std::string> entries, RunUi& ui) {
  session.exceptions.SetEntries(std::move(entries));
  // Both texts are fixed English, not language keys.
  std::string why;
  if (!places_.PrepareSettingsWrite(kExceptionFileName, why) ||
      !session.exceptions.Save(places_.SettingsWritePath(kExceptionFileName), &why)) {
    ui.ShowMessage(MessageKind::kError, "Unable to write file\n" + why);
  } else {
    ui.ShowMessage(MessageKind::kInformation, "Exception list saved.");
  }
}

void CheckerProgram::SaveSettings(RunUi& ui) {
  try {
    SaveCheckerIni(places_.ProfileToWrite(kCheckerIniName), session.config);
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
    } else if (std::string why; !WriteTextLines(config.outputListName, session.outputList, &why)) {
      ui.ShowMessage(MessageKind::kError, session.texts.Text("DlgOutputFileNameIncorrect") + "\n" + why);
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

#include "checker/startup.h"

#include <algorithm>
#include <system_error>

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/spawn.h"
#include "platform/system.h"
#include "platform/trust.h"
#include "shared/escape.h"

namespace qv {

void CheckerProgram::Start(const std::string& programFolder,
                           const std::vector<std::string>& arguments, RunUi& ui) {
  places_ = platform::Places::ForProgramFolder(programFolder, platform::SystemSettingsGiven(arguments)
                                                                   ? platform::SettingsScope::kSystem
                                                                   : platform::SettingsScope::kUser);
  passedOver_ = places_.passedOver;
  CheckerConfig& config = session.config;
  const platform::SettingsFile ini = places_.FindSettings(kCheckerIniName);
  passedOver_.insert(passedOver_.end(), ini.passedOver.begin(), ini.passedOver.end());
  config = DefaultCheckerConfig();
  if (platform::FileExists(ini.path)) ReadCheckerIni(ini.path, config);
  ApplyCheckerCommandLine(config, arguments);

  session.exceptions.SetEntries({});
  platform::Status loaded;
  if (config.acceptExceptions) loaded = LoadExceptionList();
  // Named once, before anything else is said: a fixed English text, as the
  // settings that could name a language file are among what was passed over.
  if (!passedOver_.empty()) {
    // On the console a line each, as the scanner names them.
    std::string text = consoleMode ? std::string() : std::string(platform::kPassedOverHeading);
    for (const std::string& line : passedOver_)
      text += (text.empty() ? "" : "\n") + (consoleMode ? Escaped(line) : line);
    ui.ShowMessage(MessageKind::kWarning, text);
  }
  if (!loaded) ui.ShowMessage(MessageKind::kError, loaded.failure().Text());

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

platform::Status CheckerProgram::LoadExceptionList() {
  const platform::SettingsFile found = places_.FindSettings(kExceptionFileName);
  for (const std::string& line : found.passedOver)
    if (std::find(passedOver_.begin(), passedOver_.end(), line) == passedOver_.end()) passedOver_.push_back(line);
  // A list passed over is no list: the line naming it says why.
  if (found.path.empty()) {
    session.exceptions.SetEntries({});
    return {};
  }
  const std::string& file = found.path;
  const platform::Status loaded = session.exceptions.Load(file);
  if (loaded) return {};
  // A list never created is no error on the console, nor in an installed
  // copy (whose package ships none); one that is there but unreadable is.
  if ((consoleMode || places_.installed || places_.scope == platform::SettingsScope::kSystem) &&
      platform::PathMissing(file))
    return {};
  // A fixed English text: no language is applied yet.
  return platform::Failure{loaded.code(), {},
                           platform::FileErrorText("Unable to open exception list.", file, loaded.code())};
}

void CheckerProgram::SaveExceptionList(std::vector<std::string> entries, RunUi& ui) {
  session.exceptions.SetEntries(std::move(entries));
  // Both texts are fixed English, not language keys.
  platform::Status saved = places_.PrepareSettingsWrite(kExceptionFileName);
  if (saved) saved = session.exceptions.Save(places_.SettingsWritePath(kExceptionFileName));
  if (!saved) {
    ui.ShowMessage(MessageKind::kError, "Unable to write file\n" + saved.failure().Text());
  } else {
    ui.ShowMessage(MessageKind::kInformation, "Exception list saved.");
  }
}

void CheckerProgram::SaveSettings(RunUi& ui) {
  const std::string ini = places_.SettingsWritePath(kCheckerIniName);
  platform::Status saved = places_.PrepareSettingsWrite(kCheckerIniName);
  if (saved) saved = SaveCheckerIni(ini, session.config);
  if (!saved) {
    ui.ShowMessage(MessageKind::kError, platform::ProfileWriteErrorText(ini, saved.failure()));
    return;
  }
  ui.ShowMessage(MessageKind::kInformation, session.texts.Text("DlgConfigurationFileSaved"));
}

bool CheckerProgram::Exit(RunUi& ui) {
  const CheckerConfig& config = session.config;
  if (config.outputList) {
    if (config.outputListName.empty()) {
      ui.ShowMessage(MessageKind::kError, session.texts.Text("DlgOutputFileNameMissing"));
    } else if (platform::Status written = WriteTextLines(config.outputListName, session.outputList); !written) {
      ui.ShowMessage(MessageKind::kError,
                     session.texts.Text("DlgOutputFileNameIncorrect") + "\n" + written.failure().Text());
    }
  }
  if (config.startScanner && !config.scannerPath.empty()) {
    if (platform::Status ran = ExecAndWait(config.scannerPath + " " + config.scannerOptions, ui); !ran) {
      ui.ShowMessage(MessageKind::kError, ran.failure().Text());
      return false;
    }
  }
  return true;
}

platform::Status ExecAndWait(const std::string& commandLine, RunUi& ui) {
  platform::Result<platform::ChildProcess> child = platform::ChildProcess::Start(commandLine);
  if (!child) return platform::Fail(child.code(), "Cannot start \"" + commandLine + "\"");
  // The wait sleeps in the kernel between event passes.
  while (!child->WaitFor(50)) ui.ProcessPendingEvents();
  return {};
}

}  // namespace qv

// The scanner's persistent options: the settings record, the three default
// sets, and reading and writing "quarvex.ini".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shared/extension_list.h"

namespace qv {

// An action on an object of one class. Unset: none chosen, which a record
// holds before a default set or the file is applied, and after a typed combo
// text that names no action.
enum class Action : uint8_t { Unset, Report, Cure, Delete, Rename, Replace, Prompt };

// The options as one-byte flags, 0 or 1, and one action per object class.
struct ScannerSettings {
  uint8_t ListFileMode = 0;
  uint8_t TestFiles = 0;
  uint8_t TestMemory = 0;
  uint8_t TestBootSectors = 0;
  uint8_t StatisticsToLogFile = 0;
  uint8_t CheckOnlyFilesWithSpecificExtensions = 0;
  uint8_t RecognizePackedFile = 0;
  uint8_t PlaySoundsIfInfiltrationFound = 0;

  // Each named after its key in the file; ActionGroups() says which actions
  // each class allows.
  Action InfectedFile = Action::Unset;
  Action InfectedBootSector = Action::Unset;
  Action InfectedObjectInMemory = Action::Unset;
  Action IncurableFile = Action::Unset;
  Action IncurableBootSector = Action::Unset;
  Action IncurableObjectInMemory = Action::Unset;
  Action SuspiciousFile = Action::Unset;
  Action SuspiciousBootSector = Action::Unset;
  Action SuspiciousObjectInMemory = Action::Unset;

  uint8_t HeuristicAnalysis = 0;
  uint8_t CRCAnalysis = 0;
  uint8_t SinglePointAnalysis = 0;
  uint8_t ShowHelpRequested = 0;
  uint8_t SafeHeuristicAnalysis = 0;
  // "Executable files": with user masks, a file with an execute bit or an
  // ELF header is tested whatever its name.
  uint8_t ExecutableFiles = 0;

  bool operator==(const ScannerSettings&) const = default;
};

// The lower-case word of an action as the configuration file reads it
// ("report") and its capitalised written form ("Report"); empty for Unset.
std::string_view ActionWord(Action action);
std::string_view ActionWrittenWord(Action action);

// One object class: its key and the actions it allows.
struct ActionGroup {
  const char* iniKey;
  Action ScannerSettings::*choice;
  // In the order the file's words are compared: report, cure, delete,
  // rename, replace, prompt.
  std::span<const Action> actions;

  bool Allows(Action action) const;
  // Chooses `action`; false (nothing changed) when the class does not allow it.
  bool Select(ScannerSettings& s, Action action) const;
  // Leaves the class without a chosen action.
  void Clear(ScannerSettings& s) const;
  // The chosen action; false when none is.
  bool Selected(const ScannerSettings& s, Action& action) const;
};

enum ActionGroupId {
  kInfectedFile,
  kInfectedBootSector,
  kInfectedObjectInMemory,
  kIncurableFile,
  kIncurableBootSector,
  kIncurableObjectInMemory,
  kSuspiciousFile,
  kSuspiciousBootSector,
  kSuspiciousObjectInMemory,
  kActionGroupCount
};

const std::array<ActionGroup, kActionGroupCount>& ActionGroups();

inline constexpr std::string_view kLanguageBuiltInMarker = "N/A";
inline constexpr std::string_view kConfigurationFileName = "quarvex.ini";

// The scanner's process-wide values filled at start-up.
struct ScannerConfig {
  ScannerSettings settings;
  ExtensionList extensions;
  std::string languageSelection{kLanguageBuiltInMarker};  // "N/A" or a file path
  std::string scanLocality;                               // "*", "+", a path or empty
  std::string userListFile;
};

// The defaults used when there is no configuration file (and for "/INI-").
void StartupDefaults(ScannerConfig& config);

// Reads `iniPath` into `config`, or applies StartupDefaults when it does not
// exist. Missing keys and unknown words fall back silently.
void LoadConfiguration(ScannerConfig& config, const std::string& iniPath);

// The "Load default" set of the settings dialog (packed-file recognition and
// sound off), applied to the record only.
void DialogDefaults(ScannerSettings& settings);

// Writes every persistent key into section [Windows] of `iniPath`, one key at
// a time. `userMasks` is the dialog's mask list and `languageComboText` the
// text of its language combo. A refused write stops there and is the failure
// (platform::ProfileWriteErrorText gives its message); keys written before
// stay written. The caller shows the confirmation.
platform::Status SaveConfiguration(const std::string& iniPath, const ScannerSettings& settings,
                       const ExtensionList& userMasks, std::string_view languageComboText);

}  // namespace qv

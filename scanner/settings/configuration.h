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

// One-byte flags, 0 or 1. Within each action group exactly one flag is set,
// except after a typed combo text that names no action (then none is).
struct ScannerSettings {
  uint8_t ListFileMode = 0;
  uint8_t TestFiles = 0;
  uint8_t TestMemory = 0;
  uint8_t TestBootSectors = 0;
  uint8_t StatisticsToLogFile = 0;
  uint8_t CheckOnlyFilesWithSpecificExtensions = 0;
  uint8_t RecognizePackedFile = 0;
  uint8_t PlaySoundsIfInfiltrationFound = 0;

  uint8_t InfectedFileReport = 0, InfectedFileCure = 0, InfectedFileDelete = 0,
          InfectedFileRename = 0, InfectedFilePrompt = 0;
  uint8_t InfectedBootSectorReport = 0, InfectedBootSectorCure = 0,
          InfectedBootSectorReplace = 0, InfectedBootSectorPrompt = 0;
  uint8_t InfectedObjectInMemoryReport = 0, InfectedObjectInMemoryCure = 0,
          InfectedObjectInMemoryPrompt = 0;
  uint8_t IncurableFileReport = 0, IncurableFileDelete = 0, IncurableFileRename = 0,
          IncurableFilePrompt = 0;
  uint8_t IncurableBootSectorReport = 0, IncurableBootSectorReplace = 0,
          IncurableBootSectorPrompt = 0;
  uint8_t IncurableObjectInMemoryReport = 0, IncurableObjectInMemoryPrompt = 0;
  uint8_t SuspiciousFileReport = 0, SuspiciousFileDelete = 0, SuspiciousFileRename = 0,
          SuspiciousFilePrompt = 0;
  uint8_t SuspiciousBootSectorReport = 0, SuspiciousBootSectorPrompt = 0;
  uint8_t SuspiciousObjectInMemoryReport = 0, SuspiciousObjectInMemoryPrompt = 0;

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

enum class Action { Report, Cure, Delete, Rename, Replace, Prompt };

// The lower-case word of an action as the configuration file reads it
// ("report") and its capitalised written form ("Report").
std::string_view ActionWord(Action action);
std::string_view ActionWrittenWord(Action action);

struct ActionFlag {
  Action action;
  uint8_t ScannerSettings::*flag;
};

// One object class with its allowed actions, in the order of the record.
struct ActionGroup {
  const char* iniKey;
  std::span<const ActionFlag> flags;

  // Sets the flag of `action` and clears the others; false (nothing changed)
  // when the group has no such action.
  bool Select(ScannerSettings& s, Action action) const;
  void Clear(ScannerSettings& s) const;
  // The action whose flag is set; false when none is.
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

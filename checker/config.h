// The checker's configuration: its values, the defaults, reading and writing
// crc.ini, and the command line applied over them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shared/extension_list.h"

namespace qv {

inline constexpr const char* kCheckerIniName = "crc.ini";
// The language selection for built-in English.
inline constexpr const char* kNoLanguageFile = "N/A";

enum class RunMode { kNone, kCreate, kTest, kDelete };
enum class ChangedFileAction { kReport, kRestore, kDelete, kRename };
enum class CompanionAction { kReport, kDelete, kRename };

// An action an object class allows: its word in crc.ini (read ignoring case)
// and the language key of its caption in the settings window.
template <typename ActionT>
struct ActionChoice {
  ActionT action;
  const char* word;
  const char* captionKey;
};

// The actions of each class, in the order the settings window lists them;
// the first is the one a missing key or an unknown word gives.
inline constexpr ActionChoice<ChangedFileAction> kChangedFileChoices[] = {
    {ChangedFileAction::kReport, "Report", "DlgObjectReport"},
    {ChangedFileAction::kRestore, "Restore", "DlgObjectRestore"},
    {ChangedFileAction::kDelete, "Delete", "DlgObjectDelete"},
    {ChangedFileAction::kRename, "Rename", "DlgObjectRename"},
};
inline constexpr ActionChoice<CompanionAction> kCompanionChoices[] = {
    {CompanionAction::kReport, "Report", "DlgObjectReport"},
    {CompanionAction::kDelete, "Delete", "DlgObjectDelete"},
    {CompanionAction::kRename, "Rename", "DlgObjectRename"},
};

// The position of `action` in `choices` (0 when it is not there).
template <typename ActionT, size_t N>
constexpr int ChoiceIndex(const ActionChoice<ActionT> (&choices)[N], ActionT action) {
  for (size_t i = 0; i < N; ++i)
    if (choices[i].action == action) return static_cast<int>(i);
  return 0;
}

// The changed-file action of the same word as the companion action
// `action`: a companion is handled as a changed file would be.
constexpr ChangedFileAction AsChangedFileAction(CompanionAction action) {
  const std::string_view word = kCompanionChoices[ChoiceIndex(kCompanionChoices, action)].word;
  for (const ActionChoice<ChangedFileAction>& choice : kChangedFileChoices)
    if (word == choice.word) return choice.action;
  return kChangedFileChoices[0].action;
}
static_assert(AsChangedFileAction(CompanionAction::kDelete) == ChangedFileAction::kDelete &&
              AsChangedFileAction(CompanionAction::kRename) == ChangedFileAction::kRename &&
              AsChangedFileAction(CompanionAction::kReport) == ChangedFileAction::kReport);

struct CheckerConfig {
  bool inputList = false;
  std::string inputListName;
  bool outputList = false;
  std::string outputListName;
  RunMode runMode = RunMode::kNone;
  bool acceptExceptions = true;
  ChangedFileAction changedFileAction = ChangedFileAction::kReport;
  CompanionAction companionAction = CompanionAction::kReport;
  bool statisticsToLogFile = true;
  bool startScanner = false;
  std::string scannerPath;
  std::string scannerOptions;
  bool playSounds = false;
  ExtensionList extensions;
  // "Executable files": a file with an execute bit or an ELF header is a
  // program whatever its name.
  bool executableFiles = true;
  std::string language = kNoLanguageFile;
  std::string locality;

  // The log page's values: not stored in crc.ini, they start every run of
  // the program from these defaults.
  std::string logFileName = "qvcheck.log";
  bool logAppend = true;
  std::string maxLogLengthText = "1024";
};

// The nine default extensions, ".exe" to ".386".
const ExtensionList& DefaultCheckerExtensions();

// The values used without crc.ini and after /INI-.
CheckerConfig DefaultCheckerConfig();

// Reads every key of section [Windows] of `iniPath` into `config`, each with
// its rule for missing and unknown values. The log-page values are left alone.
void ReadCheckerIni(const std::string& iniPath, CheckerConfig& config);

// "Save settings": writes the keys the settings window owns and leaves every
// other line of the file as it was. A refused write stops there (keys
// written before stay written) and is the failure.
platform::Status SaveCheckerIni(const std::string& iniPath, const CheckerConfig& config);

// The crc.ini value of an extension list: "*" + extension + ";" for each.
std::string ExtensionMasksText(const ExtensionList& extensions);

// True when `argument` has the form of one of the checker's options: a known
// switch ("/TC", case ignored) or a known valued option with "=" ("/ue=...").
bool IsCheckerOption(std::string_view argument);

// True when the switch `name` ("console", "q"; case ignored) is given.
bool CheckerSwitchGiven(const std::vector<std::string>& arguments, std::string_view name);

// Windows when a display is named and the command line has no "/CONSOLE".
bool CheckerWindowsWanted(const std::vector<std::string>& arguments);

// The usage text of "--help": every option on one line, the locality rule
// and the exit status.
const char* CheckerUsageText();

// Applies the command line over `config`: /INI- (defaults), then the valued
// options, then the switches in their fixed order, then the locality from the
// first argument. `arguments` excludes the program's own path.
void ApplyCheckerCommandLine(CheckerConfig& config, const std::vector<std::string>& arguments);

// Splits an AntiVirus value or /av= text at its first blank into the scanner
// path and its options.
void SplitScannerCommand(std::string_view text, std::string& path, std::string& options);

}  // namespace qv

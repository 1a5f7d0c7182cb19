/*
 * Moves the scanner's options between the settings record and one section of an ini file. The key
 * tables and ActionGroups() pair each key with a pointer to its member, so loading and saving walk
 * the same lists and a key added there takes part in both. Loading turns text into flags and
 * actions with a fallback for each key, or applies the start-up set when there is no file. Saving
 * passes one Status through all its writers, so the first refused write stops those after it.
 */
#include "scanner/settings/configuration.h"

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace qv {
namespace {

using S = ScannerSettings;

using enum Action;

// The words a class accepts in the file and the actions Select allows for it. Delete and Rename
// occur only for files and Replace only for boot sectors. Report is in every list, so
// ReportEveryGroup is never refused. ActionGroup keeps just a span over these arrays, which
// therefore need static lifetime.
constexpr Action kInfectedFileActions[] = {Report, Cure, Delete, Rename, Prompt};
constexpr Action kInfectedBootSectorActions[] = {Report, Cure, Replace, Prompt};
constexpr Action kInfectedObjectInMemoryActions[] = {Report, Cure, Prompt};
constexpr Action kIncurableFileActions[] = {Report, Delete, Rename, Prompt};
constexpr Action kIncurableBootSectorActions[] = {Report, Replace, Prompt};
constexpr Action kIncurableObjectInMemoryActions[] = {Report, Prompt};
constexpr Action kSuspiciousFileActions[] = {Report, Delete, Rename, Prompt};
constexpr Action kSuspiciousBootSectorActions[] = {Report, Prompt};
constexpr Action kSuspiciousObjectInMemoryActions[] = {Report, Prompt};

// A Boolean key with its flag and the value taken for a word that is neither
// "yes" nor "no".
struct BoolKey {
  const char* key;
  uint8_t S::*flag;
  uint8_t otherWords;
};

constexpr const char* kSection = "Windows";

// `missing` is the text taken for an absent key and goes through the same comparison, so an absent
// key and an unknown word can differ: without CheckOnlyFilesWithSpecificExtensions the result is 0
// from "No", but the word "on" gives 1 from otherWords.
uint8_t ReadBool(const platform::ProfileReader& ini, const BoolKey& k, const char* missing) {
  std::string v = platform::LowerAsciiCopy(ini.Get(kSection, k.key, missing));
  if (v == "yes") return 1;
  if (v == "no") return 0;
  return k.otherWords;
}

// The writers below write nothing once `written` holds a refusal.
void WriteBool(platform::Status& written, const std::string& path, const char* key, uint8_t value) {
  if (written) written = platform::WriteProfileString(path, kSection, key, value ? "Yes" : "No");
}

void ReadActionGroup(const platform::ProfileReader& ini, S& s, const ActionGroup& group) {
  const std::string v = platform::LowerAsciiCopy(ini.Get(kSection, group.iniKey, "Report"));
  // The first of the group's words that is equal chooses; none chooses report.
  for (Action action : group.actions) {
    // Only this group's own words count: "Cure" under IncurableFile matches nothing and ends as
    // Report.
    if (v == ActionWord(action)) {
      s.*group.choice = action;
      return;
    }
  }
  s.*group.choice = Report;
}

// Report and prompt are both written "Report"; nothing at all is written when
// no action is chosen.
void WriteActionGroup(platform::Status& written, const std::string& path, const S& s, const ActionGroup& group) {
  Action action;
  // `action` has no value until Selected returns true. With nothing chosen, a value already in the
  // file for this key stays there.
  if (!written || !group.Selected(s, action)) return;
  // A saved Prompt is therefore read back as Report, although the word "prompt" in the file is
  // understood by ReadActionGroup.
  if (action == Prompt) action = Report;
  written = platform::WriteProfileString(path, kSection, group.iniKey, ActionWrittenWord(action));
}

void ReportEveryGroup(S& s) {
  for (const ActionGroup& group : ActionGroups()) group.Select(s, Report);
}

}  // namespace

// These words must stay lower-case, since ReadActionGroup compares them with text it has already
// lowered.
std::string_view ActionWord(Action action) {
  switch (action) {
    case Unset: return "";
    case Report: return "report";
    case Cure: return "cure";
    case Delete: return "delete";
    case Rename: return "rename";
    case Replace: return "replace";
    case Prompt: return "prompt";
  }
  // Reached only by a value outside the named enumerators, such as one made by a cast.
  return "";
}

std::string_view ActionWrittenWord(Action action) {
  switch (action) {
    case Unset: return "";
    case Report: return "Report";
    case Cure: return "Cure";
    case Delete: return "Delete";
    case Rename: return "Rename";
    case Replace: return "Replace";
    case Prompt: return "Prompt";
  }
  return "";
}

bool ActionGroup::Allows(Action action) const {
  for (Action allowed : actions)
    if (allowed == action) return true;
  return false;
}

bool ActionGroup::Select(S& s, Action action) const {
  if (!Allows(action)) return false;
  s.*choice = action;
  return true;
}

void ActionGroup::Clear(S& s) const { s.*choice = Unset; }

bool ActionGroup::Selected(const S& s, Action& action) const {
  // `action` is left untouched here, so callers must test the result before using it.
  if (s.*choice == Unset) return false;
  action = s.*choice;
  return true;
}

const std::array<ActionGroup, kActionGroupCount>& ActionGroups() {
  // The order must follow ActionGroupId for its values to index the right class, and it is also
  // the order in which the keys are written. An entry left out would still compile and leave a
  // group with a null key at the end.
  static constexpr std::array<ActionGroup, kActionGroupCount> kGroups = {{
      {"InfectedFile", &S::InfectedFile, kInfectedFileActions},
      {"InfectedBootSector", &S::InfectedBootSector, kInfectedBootSectorActions},
      {"InfectedObjectInMemory", &S::InfectedObjectInMemory, kInfectedObjectInMemoryActions},
      {"IncurableFile", &S::IncurableFile, kIncurableFileActions},
      {"IncurableBootSector", &S::IncurableBootSector, kIncurableBootSectorActions},
      {"IncurableObjectInMemory", &S::IncurableObjectInMemory, kIncurableObjectInMemoryActions},
      {"SuspiciousFile", &S::SuspiciousFile, kSuspiciousFileActions},
      {"SuspiciousBootSector", &S::SuspiciousBootSector, kSuspiciousBootSectorActions},
      {"SuspiciousObjectInMemory", &S::SuspiciousObjectInMemory, kSuspiciousObjectInMemoryActions},
  }};
  return kGroups;
}

// Sets every field of the settings and of the config, so nothing from an earlier load remains.
void StartupDefaults(ScannerConfig& config) {
  S& s = config.settings;
  s.ListFileMode = 0;
  s.TestFiles = s.TestMemory = s.TestBootSectors = s.StatisticsToLogFile = 1;
  s.CheckOnlyFilesWithSpecificExtensions = 0;
  s.RecognizePackedFile = 1;
  s.PlaySoundsIfInfiltrationFound = 0;
  ReportEveryGroup(s);
  s.HeuristicAnalysis = s.CRCAnalysis = s.SinglePointAnalysis = 1;
  s.ShowHelpRequested = 0;
  s.SafeHeuristicAnalysis = 0;
  s.ExecutableFiles = 1;
  config.extensions = DefaultExtensionList();
  config.languageSelection = kLanguageBuiltInMarker;
  config.scanLocality.clear();
  config.userListFile.clear();
}

// Leaves ListFileMode and ShowHelpRequested as they are, as neither is among the saved keys.
void DialogDefaults(S& s) {
  s.TestFiles = s.TestBootSectors = s.TestMemory = s.StatisticsToLogFile = 1;
  s.CheckOnlyFilesWithSpecificExtensions = 0;
  s.RecognizePackedFile = 0;
  s.PlaySoundsIfInfiltrationFound = 0;
  ReportEveryGroup(s);
  s.HeuristicAnalysis = s.CRCAnalysis = s.SinglePointAnalysis = 1;
  s.SafeHeuristicAnalysis = 0;
  s.ExecutableFiles = 1;
}

namespace {

// The Boolean keys before the extensions, between them and the language, and
// after the action groups, each in the writer's order.
constexpr BoolKey kLeadingBools[] = {
    {"TestFiles", &S::TestFiles, 1},
    {"TestMemory", &S::TestMemory, 1},
    {"TestBootSectors", &S::TestBootSectors, 1},
    {"StatisticsToLogFile", &S::StatisticsToLogFile, 1},
    {"CheckOnlyFilesWithSpecificExtensions", &S::CheckOnlyFilesWithSpecificExtensions, 1},
};
constexpr BoolKey kMiddleBools[] = {
    {"RecognizePackedFile", &S::RecognizePackedFile, 1},
    {"PlaySoundsIfInfiltrationFound", &S::PlaySoundsIfInfiltrationFound, 0},
};
constexpr BoolKey kTrailingBools[] = {
    {"HeuristicAnalysis", &S::HeuristicAnalysis, 1},
    {"CRCAnalysis", &S::CRCAnalysis, 1},
    {"SinglePointAnalysis", &S::SinglePointAnalysis, 1},
    {"SafeHeuristicAnalysis", &S::SafeHeuristicAnalysis, 0},
    {"ExecutableFiles", &S::ExecutableFiles, 1},
};

// Identifies the two keys that are off when absent by their member pointer, not by their name. The
// remaining keys, PlaySoundsIfInfiltrationFound among them, count as "Yes" when absent.
const char* MissingValue(const BoolKey& k) {
  return k.flag == &S::CheckOnlyFilesWithSpecificExtensions || k.flag == &S::SafeHeuristicAnalysis
             ? "No"
             : "Yes";
}

// Used when the file exists but has no Extensions key; without a file StartupDefaults takes
// DefaultExtensionList() instead. The final ";" matters, because the parser drops text after the
// last one and ".pif" would be lost.
constexpr const char* kDefaultExtensions =
    "*.asp;*.bat;*.bin;*.boo;*.com;*.dll;*.doc;*.drv;*.eml;*.exe;*.hta;*.htm;*.html;*.htt;*.htx;"
    "*.mpp;*.mso;*.msi;*.obj;*.ocx;*.ovl;*.prg;*.scr;*.sys;*.vxd;*.xls;*.xml;*.386;*.pif;";

}  // namespace

void LoadConfiguration(ScannerConfig& config, const std::string& iniPath) {
  if (!platform::FileExists(iniPath)) {
    StartupDefaults(config);
    return;
  }
  platform::ProfileReader ini(iniPath);
  S& s = config.settings;
  // From here on only saved options are assigned; ListFileMode, ShowHelpRequested, scanLocality
  // and userListFile keep what the caller had in them.
  for (const BoolKey& k : kLeadingBools) s.*k.flag = ReadBool(ini, k, MissingValue(k));
  ParseExtensionList(ini.Get(kSection, "Extensions", kDefaultExtensions), config.extensions);
  for (const BoolKey& k : kMiddleBools) s.*k.flag = ReadBool(ini, k, MissingValue(k));

  std::string language = ini.Get(kSection, "Language", "English (built in)");
  std::string lower = platform::LowerAsciiCopy(language);
  // SaveConfiguration writes "English" for the built-in language, and this turns it back into the
  // marker. The lowered copy serves the comparison only, so a file path keeps its letter case.
  if (language.empty() || lower == "english" || lower == "english (built in)")
    config.languageSelection = kLanguageBuiltInMarker;
  else
    config.languageSelection = language;

  for (const ActionGroup& group : ActionGroups()) ReadActionGroup(ini, s, group);
  for (const BoolKey& k : kTrailingBools) s.*k.flag = ReadBool(ini, k, MissingValue(k));
}

platform::Status SaveConfiguration(const std::string& iniPath, const S& s, const ExtensionList& userMasks,
                                   std::string_view languageComboText) {
  // Starts out as success; otherwise none of the guarded writes below would run.
  platform::Status written;
  for (const BoolKey& k : kLeadingBools) WriteBool(written, iniPath, k.key, s.*k.flag);

  std::string masks;
  // The entries ".exe" and ".com" become "*.exe;*.com;". Each needs its own ";" for
  // ParseExtensionList to accept it on the next load.
  for (const std::string& entry : userMasks) masks += "*" + entry + ";";
  if (written) written = platform::WriteProfileString(iniPath, kSection, "Extensions", masks);

  for (const BoolKey& k : kMiddleBools) WriteBool(written, iniPath, k.key, s.*k.flag);

  std::string language = "English";
  if (languageComboText != "English (built in)" && !languageComboText.empty())
    language = platform::ShortPath(std::string(languageComboText));
  if (written) written = platform::WriteProfileString(iniPath, kSection, "Language", language);

  for (const ActionGroup& group : ActionGroups()) WriteActionGroup(written, iniPath, s, group);
  for (const BoolKey& k : kTrailingBools) WriteBool(written, iniPath, k.key, s.*k.flag);
  return written;
}

}  // namespace qv

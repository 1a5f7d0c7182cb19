#include "scanner/settings/configuration.h"

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace qv {
namespace {

using S = ScannerSettings;

constexpr ActionFlag kInfectedFileFlags[] = {
    {Action::Report, &S::InfectedFileReport}, {Action::Cure, &S::InfectedFileCure},
    {Action::Delete, &S::InfectedFileDelete}, {Action::Rename, &S::InfectedFileRename},
    {Action::Prompt, &S::InfectedFilePrompt}};
constexpr ActionFlag kInfectedBootSectorFlags[] = {
    {Action::Report, &S::InfectedBootSectorReport}, {Action::Cure, &S::InfectedBootSectorCure},
    {Action::Replace, &S::InfectedBootSectorReplace},
    {Action::Prompt, &S::InfectedBootSectorPrompt}};
constexpr ActionFlag kInfectedObjectInMemoryFlags[] = {
    {Action::Report, &S::InfectedObjectInMemoryReport},
    {Action::Cure, &S::InfectedObjectInMemoryCure},
    {Action::Prompt, &S::InfectedObjectInMemoryPrompt}};
constexpr ActionFlag kIncurableFileFlags[] = {
    {Action::Report, &S::IncurableFileReport}, {Action::Delete, &S::IncurableFileDelete},
    {Action::Rename, &S::IncurableFileRename}, {Action::Prompt, &S::IncurableFilePrompt}};
constexpr ActionFlag kIncurableBootSectorFlags[] = {
    {Action::Report, &S::IncurableBootSectorReport},
    {Action::Replace, &S::IncurableBootSectorReplace},
    {Action::Prompt, &S::IncurableBootSectorPrompt}};
constexpr ActionFlag kIncurableObjectInMemoryFlags[] = {
    {Action::Report, &S::IncurableObjectInMemoryReport},
    {Action::Prompt, &S::IncurableObjectInMemoryPrompt}};
constexpr ActionFlag kSuspiciousFileFlags[] = {
    {Action::Report, &S::SuspiciousFileReport}, {Action::Delete, &S::SuspiciousFileDelete},
    {Action::Rename, &S::SuspiciousFileRename}, {Action::Prompt, &S::SuspiciousFilePrompt}};
constexpr ActionFlag kSuspiciousBootSectorFlags[] = {
    {Action::Report, &S::SuspiciousBootSectorReport},
    {Action::Prompt, &S::SuspiciousBootSectorPrompt}};
constexpr ActionFlag kSuspiciousObjectInMemoryFlags[] = {
    {Action::Report, &S::SuspiciousObjectInMemoryReport},
    {Action::Prompt, &S::SuspiciousObjectInMemoryPrompt}};

// A Boolean key with its flag and the value taken for a word that is neither
// "yes" nor "no".
struct BoolKey {
  const char* key;
  uint8_t S::*flag;
  uint8_t otherWords;
};

constexpr const char* kSection = "Windows";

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
  group.Clear(s);
  std::string v = platform::LowerAsciiCopy(ini.Get(kSection, group.iniKey, "Report"));
  // The group's words are compared in the order report, cure, delete,
  // rename, replace, prompt, which is the order of the flags in the record.
  for (const ActionFlag& f : group.flags) {
    if (v == ActionWord(f.action)) {
      s.*f.flag = 1;
      return;
    }
  }
  s.*group.flags.front().flag = 1;
}

// Report and prompt are both written "Report"; nothing at all is written when
// no flag of the group is set.
void WriteActionGroup(platform::Status& written, const std::string& path, const S& s, const ActionGroup& group) {
  Action action;
  if (!written || !group.Selected(s, action)) return;
  if (action == Action::Prompt) action = Action::Report;
  written = platform::WriteProfileString(path, kSection, group.iniKey, ActionWrittenWord(action));
}

void ReportEveryGroup(S& s) {
  for (const ActionGroup& group : ActionGroups()) group.Select(s, Action::Report);
}

}  // namespace

std::string_view ActionWord(Action action) {
  switch (action) {
    case Action::Report: return "report";
    case Action::Cure: return "cure";
    case Action::Delete: return "delete";
    case Action::Rename: return "rename";
    case Action::Replace: return "replace";
    case Action::Prompt: return "prompt";
  }
  return "report";
}

std::string_view ActionWrittenWord(Action action) {
  switch (action) {
    case Action::Report: return "Report";
    case Action::Cure: return "Cure";
    case Action::Delete: return "Delete";
    case Action::Rename: return "Rename";
    case Action::Replace: return "Replace";
    case Action::Prompt: return "Prompt";
  }
  return "Report";
}

bool ActionGroup::Select(S& s, Action action) const {
  for (const ActionFlag& f : flags) {
    if (f.action == action) {
      Clear(s);
      s.*f.flag = 1;
      return true;
    }
  }
  return false;
}

void ActionGroup::Clear(S& s) const {
  for (const ActionFlag& f : flags) s.*f.flag = 0;
}

bool ActionGroup::Selected(const S& s, Action& action) const {
  // Report and prompt win over the others, as the writer and the dialog read
  // a group.
  for (const ActionFlag& f : flags) {
    if ((f.action == Action::Report || f.action == Action::Prompt) && s.*f.flag) {
      action = f.action;
      return true;
    }
  }
  for (const ActionFlag& f : flags) {
    if (s.*f.flag) {
      action = f.action;
      return true;
    }
  }
  return false;
}

const std::array<ActionGroup, kActionGroupCount>& ActionGroups() {
  static const std::array<ActionGroup, kActionGroupCount> groups = {{
      {"InfectedFile", kInfectedFileFlags},
      {"InfectedBootSector", kInfectedBootSectorFlags},
      {"InfectedObjectInMemory", kInfectedObjectInMemoryFlags},
      {"IncurableFile", kIncurableFileFlags},
      {"IncurableBootSector", kIncurableBootSectorFlags},
      {"IncurableObjectInMemory", kIncurableObjectInMemoryFlags},
      {"SuspiciousFile", kSuspiciousFileFlags},
      {"SuspiciousBootSector", kSuspiciousBootSectorFlags},
      {"SuspiciousObjectInMemory", kSuspiciousObjectInMemoryFlags},
  }};
  return groups;
}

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

const char* MissingValue(const BoolKey& k) {
  return k.flag == &S::CheckOnlyFilesWithSpecificExtensions || k.flag == &S::SafeHeuristicAnalysis
             ? "No"
             : "Yes";
}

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
  for (const BoolKey& k : kLeadingBools) s.*k.flag = ReadBool(ini, k, MissingValue(k));
  ParseExtensionList(ini.Get(kSection, "Extensions", kDefaultExtensions), config.extensions);
  for (const BoolKey& k : kMiddleBools) s.*k.flag = ReadBool(ini, k, MissingValue(k));

  std::string language = ini.Get(kSection, "Language", "English (built in)");
  std::string lower = platform::LowerAsciiCopy(language);
  if (language.empty() || lower == "english" || lower == "english (built in)")
    config.languageSelection = kLanguageBuiltInMarker;
  else
    config.languageSelection = language;

  for (const ActionGroup& group : ActionGroups()) ReadActionGroup(ini, s, group);
  for (const BoolKey& k : kTrailingBools) s.*k.flag = ReadBool(ini, k, MissingValue(k));
}

platform::Status SaveConfiguration(const std::string& iniPath, const S& s, const ExtensionList& userMasks,
                                   std::string_view languageComboText) {
  platform::Status written;
  for (const BoolKey& k : kLeadingBools) WriteBool(written, iniPath, k.key, s.*k.flag);

  std::string masks;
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

/*
 * Checks how scanner settings are loaded from an ini text, what a missing or odd value turns into,
 * and which bytes a save leaves in the file. Load writes a text to a temporary file and reads it
 * into a fresh configuration. SelectedAction and FlagsSet then look at one action class through
 * the ActionGroups table, so the tests need not know which field holds which choice. The save
 * tests start from defaults or a loaded file, change settings in memory, save, and compare the
 * text or load it again. Each test works in its own temporary folder, so no state passes between
 * them.
 */
#include "scanner/settings/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The 29 default masks in the order a save writes them. Each one ends in ';', the last included,
// because the loader drops a mask that is not closed.
constexpr const char* kDefaultMasks =
    "*.asp;*.bat;*.bin;*.boo;*.com;*.dll;*.doc;*.drv;*.eml;*.exe;*.hta;*.htm;*.html;*.htt;*.htx;"
    "*.mpp;*.mso;*.msi;*.obj;*.ocx;*.ovl;*.prg;*.scr;*.sys;*.vxd;*.xls;*.xml;*.386;*.pif;";

// The folder lives only until the return, so the configuration handed back can't depend on the
// file still being there.
ScannerConfig Load(const std::string& iniText) {
  TempDir dir;
  WriteFile(dir / "quarvex.ini", iniText);
  ScannerConfig config;
  LoadConfiguration(config, dir / "quarvex.ini");
  return config;
}

// A class without a choice makes Selected return false, which fails the test here. The check is an
// EXPECT because ASSERT macros return without a value and don't compile in a function that returns
// one.
Action SelectedAction(const ScannerSettings& s, ActionGroupId id) {
  Action a = Action::Prompt;
  EXPECT_TRUE(ActionGroups()[id].Selected(s, a));
  return a;
}

// 1 when the class has an action chosen and allows it, else 0.
int FlagsSet(const ScannerSettings& s, ActionGroupId id) {
  // The choice is a pointer to member, so the same expression reads the field of whichever class
  // was asked for. Unset is tested first, and Allows is asked only about a real action.
  const ActionGroup& group = ActionGroups()[id];
  return s.*group.choice != Action::Unset && group.Allows(s.*group.choice) ? 1 : 0;
}

// Three sets of defaults are compared: no file at all, a file whose section lacks the keys, and
// the set DialogDefaults applies. They agree on most flags, so code that mixes them up shows only
// in the rows where they differ.
TEST(Configuration, DefaultSetsDiffer) {
  TempDir dir;
  ScannerConfig none;
  // Set beforehand to show that loading clears the field even when there is no file to read.
  none.scanLocality = "left over";
  LoadConfiguration(none, dir / "quarvex.ini");
  ScannerConfig sectionOnly = Load("[Windows]\r\n");
  // Starts as a copy of the key-missing set, so a flag that goes from 1 to 0 here was changed by
  // DialogDefaults itself.
  ScannerSettings dialog = sectionOnly.settings;
  DialogDefaults(dialog);

  struct Row {
    const char* what;
    uint8_t ScannerSettings::*flag;
    int noFile, keyMissing, dialogDefault;
  };
  // Two rows tell the sets apart: PlaySounds is 0, 1, 0, on only when a file exists without the
  // key, and RecognizePackedFile is 1, 1, 0, off only in the dialog set.
  const Row rows[] = {
      {"TestFiles", &ScannerSettings::TestFiles, 1, 1, 1},
      {"TestMemory", &ScannerSettings::TestMemory, 1, 1, 1},
      {"TestBootSectors", &ScannerSettings::TestBootSectors, 1, 1, 1},
      {"StatisticsToLogFile", &ScannerSettings::StatisticsToLogFile, 1, 1, 1},
      {"CheckOnly", &ScannerSettings::CheckOnlyFilesWithSpecificExtensions, 0, 0, 0},
      {"RecognizePackedFile", &ScannerSettings::RecognizePackedFile, 1, 1, 0},
      {"PlaySounds", &ScannerSettings::PlaySoundsIfInfiltrationFound, 0, 1, 0},
      {"Heuristic", &ScannerSettings::HeuristicAnalysis, 1, 1, 1},
      {"CRC", &ScannerSettings::CRCAnalysis, 1, 1, 1},
      {"SinglePoint", &ScannerSettings::SinglePointAnalysis, 1, 1, 1},
      {"SafeHeuristic", &ScannerSettings::SafeHeuristicAnalysis, 0, 0, 0},
      {"ExecutableFiles", &ScannerSettings::ExecutableFiles, 1, 1, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(none.settings.*r.flag, r.noFile) << r.what;
    EXPECT_EQ(sectionOnly.settings.*r.flag, r.keyMissing) << r.what;
    EXPECT_EQ(dialog.*r.flag, r.dialogDefault) << r.what;
  }
  // Action classes don't differ between the sets: each starts with Report, chosen and allowed.
  for (int g = 0; g < kActionGroupCount; ++g) {
    auto id = static_cast<ActionGroupId>(g);
    for (const ScannerSettings* s : {&none.settings, &sectionOnly.settings, &dialog}) {
      EXPECT_EQ(SelectedAction(*s, id), Action::Report);
      EXPECT_EQ(FlagsSet(*s, id), 1);
    }
  }
  EXPECT_EQ(none.extensions, DefaultExtensionList());
  EXPECT_EQ(none.extensions.size(), 29u);
  EXPECT_EQ(sectionOnly.extensions, DefaultExtensionList());
  EXPECT_EQ(none.languageSelection, "N/A");
  EXPECT_EQ(sectionOnly.languageSelection, "N/A");
  EXPECT_EQ(none.scanLocality, "");
}

TEST(Configuration, BooleanWords) {
  struct Case {
    const char* key;
    const char* value;
    uint8_t ScannerSettings::*flag;
    int expected;
  };
  // Flags follow one of two rules. TestFiles, CheckOnly, CRCAnalysis and ExecutableFiles go off
  // for "no" in any case, and other words turn them on: CheckOnly=maybe gives 1 although its
  // default is 0. PlaySounds and SafeHeuristic go on for "yes" in any case, and other words turn
  // them off: PlaySounds=1 gives 0 although a missing key gives 1. So a word that isn't understood
  // does not fall back to the key's default.
  const Case cases[] = {
      {"TestFiles", "YES", &ScannerSettings::TestFiles, 1},
      {"TestFiles", "yes", &ScannerSettings::TestFiles, 1},
      {"TestFiles", "1", &ScannerSettings::TestFiles, 1},
      {"TestFiles", "nO", &ScannerSettings::TestFiles, 0},
      {"TestFiles", "", &ScannerSettings::TestFiles, 1},
      {"CheckOnlyFilesWithSpecificExtensions", "maybe",
       &ScannerSettings::CheckOnlyFilesWithSpecificExtensions, 1},
      {"PlaySoundsIfInfiltrationFound", "1", &ScannerSettings::PlaySoundsIfInfiltrationFound, 0},
      {"PlaySoundsIfInfiltrationFound", "Yes", &ScannerSettings::PlaySoundsIfInfiltrationFound, 1},
      {"SafeHeuristicAnalysis", "true", &ScannerSettings::SafeHeuristicAnalysis, 0},
      {"SafeHeuristicAnalysis", "YES", &ScannerSettings::SafeHeuristicAnalysis, 1},
      {"CRCAnalysis", "no", &ScannerSettings::CRCAnalysis, 0},
      {"ExecutableFiles", "No", &ScannerSettings::ExecutableFiles, 0},
      {"ExecutableFiles", "maybe", &ScannerSettings::ExecutableFiles, 1},
  };
  for (const Case& c : cases) {
    ScannerConfig config = Load(std::string("[Windows]\r\n") + c.key + "=" + c.value + "\r\n");
    EXPECT_EQ(config.settings.*c.flag, c.expected) << c.key << "=" << c.value;
  }
}

TEST(Configuration, ActionWords) {
  struct Case {
    const char* line;
    ActionGroupId group;
    Action expected;
  };
  // Words match in any case. A word unknown to the class gives Report, even if another class
  // accepts it: "replace" works for InfectedBootSector but not for InfectedFile, and "cure" for
  // InfectedObjectInMemory but not for IncurableObjectInMemory.
  const Case cases[] = {
      {"InfectedFile=prompt", kInfectedFile, Action::Prompt},
      {"InfectedFile=DELETE", kInfectedFile, Action::Delete},
      {"InfectedFile=Rename", kInfectedFile, Action::Rename},
      {"InfectedFile=replace", kInfectedFile, Action::Report},
      {"InfectedFile=nonsense", kInfectedFile, Action::Report},
      {"InfectedBootSector=Replace", kInfectedBootSector, Action::Replace},
      {"IncurableObjectInMemory=cure", kIncurableObjectInMemory, Action::Report},
      {"InfectedObjectInMemory=Cure", kInfectedObjectInMemory, Action::Cure},
      {"SuspiciousBootSector=prompt", kSuspiciousBootSector, Action::Prompt},
      {"IncurableFile=rename", kIncurableFile, Action::Rename},
      // Blanks around a value, and quotes around it, are not part of it.
      {"InfectedFile = Delete ", kInfectedFile, Action::Delete},
      {"SuspiciousFile=\t\"rename\"", kSuspiciousFile, Action::Rename},
  };
  for (const Case& c : cases) {
    ScannerConfig config = Load(std::string("[Windows]\r\n") + c.line + "\r\n");
    EXPECT_EQ(SelectedAction(config.settings, c.group), c.expected) << c.line;
    EXPECT_EQ(FlagsSet(config.settings, c.group), 1) << c.line;
  }
}

TEST(Configuration, ExtensionsAndLanguage) {
  // A mask counts only once its ';' is read, so the unclosed "*.com" is lost. The leading '*' is
  // not stored.
  EXPECT_EQ(Load("[Windows]\nExtensions=*.exe;*.com\n").extensions, ExtensionList{".exe"});
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(Load("[Windows]\nExtensions=*.exe;*.com;\n").extensions,
            (ExtensionList{".exe", ".com"}));
  // An empty value means an empty list. Only a missing key brings the default masks.
  EXPECT_TRUE(Load("[Windows]\nExtensions=\n").extensions.empty());
  EXPECT_EQ(Load("[Windows]\nExtensions= \"*.exe;*.com;\" \n").extensions,
            (ExtensionList{".exe", ".com"}));
  ScannerSettings quoted = Load("[Windows]\nTestFiles = No \nSafeHeuristicAnalysis='yes'\n").settings;
  EXPECT_EQ(quoted.TestFiles, 0);
  EXPECT_EQ(quoted.SafeHeuristicAnalysis, 1);

  // Both names of the built-in language, in any case, and an empty value are stored as "N/A". Any
  // other text is kept as it stands, as the path below shows.
  for (const char* value : {"ENGLISH", "", "English (Built In)", "english"})
    EXPECT_EQ(Load(std::string("[Windows]\nLanguage=") + value + "\n").languageSelection, "N/A")
        << value;
  EXPECT_EQ(Load("[Windows]\nLanguage=/Lang/Czech.qvl\n").languageSelection, "/Lang/Czech.qvl");
}

TEST(Configuration, GarbageFileReadsWhatItCan) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes in the text; a plain literal would end at the first one. The
  // broken header comes before any section, so TestFiles=No below it belongs to none and the
  // default of 1 stays.
  std::string garbage = "\x01\x02=\xff\xfe\n[Windows\nTestFiles=No\n\0\0\0=\0\nno equals here\n"s;
  // A very long line without '=' must be passed over without losing the section that follows it.
  garbage += std::string(100000, 'x') + "\n[Windows]\nTestMemory=No\n";
  ScannerConfig config = Load(garbage);
  EXPECT_EQ(config.settings.TestFiles, 1);   // "[Windows" without "]" names no section
  EXPECT_EQ(config.settings.TestMemory, 0);  // so the real one is the first of the name
  EXPECT_EQ(config.extensions.size(), 29u);
}

// PlaySounds is the flag that tells the two load defaults apart: an existing file without the key
// would give 1, while no file gives 0.
TEST(Configuration, FolderInPlaceOfTheFileGivesKeyDefaults) {
  TempDir dir;
  ::mkdir((dir / "quarvex.ini").c_str(), 0755);
  ScannerConfig config;
  LoadConfiguration(config, dir / "quarvex.ini");
  // Not a file, so the start-up defaults apply (sound off).
  EXPECT_EQ(config.settings.PlaySoundsIfInfiltrationFound, 0);
  EXPECT_EQ(config.settings.TestFiles, 1);
}

TEST(SaveConfiguration, WritesEveryKeyInOrder) {
  TempDir dir;
  ScannerConfig config;
  StartupDefaults(config);
  ASSERT_TRUE(SaveConfiguration(dir / "quarvex.ini", config.settings, config.extensions, "English (built in)"));
  // A file made from nothing gets CR LF line ends and the keys in this fixed order. PlaySounds is
  // No because the start-up set was saved, and the combo text "English (built in)" is stored as
  // the plain word English.
  std::string expected = std::string("[Windows]\r\n") +
                         "TestFiles=Yes\r\nTestMemory=Yes\r\nTestBootSectors=Yes\r\n"
                         "StatisticsToLogFile=Yes\r\nCheckOnlyFilesWithSpecificExtensions=No\r\n"
                         "Extensions=" + kDefaultMasks + "\r\n"
                         "RecognizePackedFile=Yes\r\nPlaySoundsIfInfiltrationFound=No\r\n"
                         "Language=English\r\n"
                         "InfectedFile=Report\r\nInfectedBootSector=Report\r\n"
                         "InfectedObjectInMemory=Report\r\nIncurableFile=Report\r\n"
                         "IncurableBootSector=Report\r\nIncurableObjectInMemory=Report\r\n"
                         "SuspiciousFile=Report\r\nSuspiciousBootSector=Report\r\n"
                         "SuspiciousObjectInMemory=Report\r\n"
                         "HeuristicAnalysis=Yes\r\nCRCAnalysis=Yes\r\nSinglePointAnalysis=Yes\r\n"
                         "SafeHeuristicAnalysis=No\r\nExecutableFiles=Yes\r\n";
  EXPECT_EQ(ReadFile(dir / "quarvex.ini"), expected);
}

TEST(SaveConfiguration, RoundTripsAndRules) {
  TempDir dir;
  std::string ini = dir / "quarvex.ini";
  std::string language = dir / "czech.qvl";
  // The language file has to exist, since a save writes an empty Language for a path that does
  // not.
  WriteFile(language, "[Windows]\n");
  // The comment, the foreign section and the LF line ends are there to show that a save edits the
  // file in place instead of writing it anew.
  WriteFile(ini, "; my notes\n[Windows]\nInfectedFile=prompt\nInfectedBootSector=Replace\n"
                 "IncurableFile=Delete\n[Mine]\nkeep=this\n");
  ScannerConfig config;
  LoadConfiguration(config, ini);
  config.settings.TestFiles = 0;  // as an option would
  config.settings.ExecutableFiles = 0;
  // With no action chosen the save has nothing to write for this class, so the old line
  // IncurableFile=Delete must survive.
  ActionGroups()[kIncurableFile].Clear(config.settings);  // a typed combo word
  ASSERT_TRUE(SaveConfiguration(ini, config.settings, {".exe", "com"}, language));

  std::string text = ReadFile(ini);
  // rfind with position 0 matches only at the start, so this is a "starts with" test. It also
  // shows that Prompt is never stored: the loaded "prompt" is saved as Report.
  EXPECT_EQ(text.rfind("; my notes\n[Windows]\nInfectedFile=Report\n", 0), 0u) << text;
  EXPECT_NE(text.find("IncurableFile=Delete\n"), std::string::npos);
  EXPECT_NE(text.find("[Mine]\nkeep=this\n"), std::string::npos);
  // Each extension is written as '*', its text and ';'. The entry "com" has no dot, so it becomes
  // "*com;".
  EXPECT_NE(text.find("Extensions=*.exe;*com;\n"), std::string::npos);
  EXPECT_NE(text.find("Language=" + language + "\n"), std::string::npos);

  ScannerConfig again;
  LoadConfiguration(again, ini);
  EXPECT_EQ(again.settings.TestFiles, 0);
  EXPECT_EQ(again.settings.ExecutableFiles, 0);
  EXPECT_EQ(SelectedAction(again.settings, kInfectedFile), Action::Report);
  EXPECT_EQ(SelectedAction(again.settings, kInfectedBootSector), Action::Replace);
  EXPECT_EQ(SelectedAction(again.settings, kIncurableFile), Action::Delete);
  EXPECT_EQ(again.languageSelection, language);
  // "*com;" holds no dot, so it reads back as an empty extension and not as "com".
  EXPECT_EQ(again.extensions, (ExtensionList{".exe", ""}));
}

// Action keys as real files hold them, loaded and saved back in place: the
// choice each class gets and the bytes the save leaves.
TEST(SaveConfiguration, ActionKeysRoundTripByteForByte) {
  struct Case {
    const char* what;
    std::string file;
    ActionGroupId cleared;  // a class left without action (a typed combo text), or kActionGroupCount
    // Checked straight after loading, before a class is cleared and before the save. Classes not
    // listed here are checked only through actionLines.
    std::vector<std::pair<ActionGroupId, Action>> chosen;
    std::string actionLines;  // the action lines of the saved file, in file order
  };
  // The order in which a save adds action keys that the file lacks.
  const std::string reports =
      "InfectedFile=Report\r\nInfectedBootSector=Report\r\nInfectedObjectInMemory=Report\r\n"
      "IncurableFile=Report\r\nIncurableBootSector=Report\r\nIncurableObjectInMemory=Report\r\n"
      "SuspiciousFile=Report\r\nSuspiciousBootSector=Report\r\nSuspiciousObjectInMemory=Report\r\n";
  // Keys already in the file are rewritten where they stand, in the standard spelling, and missing
  // ones follow in the fixed order. With InfectedFile, IncurableFile and SuspiciousObjectInMemory
  // present, those three lines stay first and the other six come after them. Prompt is loaded as
  // Prompt but saved as Report. Of a key given twice only the first line is read and rewritten;
  // the second keeps its bytes.
  const Case cases[] = {
      {"no action key", "[Windows]\r\n", kActionGroupCount,
       {{kInfectedFile, Action::Report}, {kSuspiciousObjectInMemory, Action::Report}}, reports},
      {"every word of its class",
       "[Windows]\r\nInfectedFile=cure\r\nInfectedBootSector=REPLACE\r\nInfectedObjectInMemory=Cure\r\n"
       "IncurableFile=rename\r\nIncurableBootSector=Replace\r\nIncurableObjectInMemory=prompt\r\n"
       "SuspiciousFile=Delete\r\nSuspiciousBootSector=Prompt\r\nSuspiciousObjectInMemory=report\r\n",
       kActionGroupCount,
       {{kInfectedFile, Action::Cure}, {kInfectedBootSector, Action::Replace},
        {kIncurableFile, Action::Rename}, {kIncurableObjectInMemory, Action::Prompt},
        {kSuspiciousFile, Action::Delete}, {kSuspiciousBootSector, Action::Prompt}},
       "InfectedFile=Cure\r\nInfectedBootSector=Replace\r\nInfectedObjectInMemory=Cure\r\n"
       "IncurableFile=Rename\r\nIncurableBootSector=Replace\r\nIncurableObjectInMemory=Report\r\n"
       "SuspiciousFile=Delete\r\nSuspiciousBootSector=Report\r\nSuspiciousObjectInMemory=Report\r\n"},
      {"a key given twice: the first counts",
       "[Windows]\r\nInfectedFile=Delete\r\nInfectedFile=Rename\r\n", kActionGroupCount,
       {{kInfectedFile, Action::Delete}}, "InfectedFile=Delete\r\nInfectedFile=Rename\r\n" + reports.substr(std::strlen("InfectedFile=Report\r\n"))},
      {"empty values, words of another class",
       "[Windows]\r\nInfectedFile=\r\nIncurableFile=cure\r\nSuspiciousObjectInMemory=delete\r\n",
       kActionGroupCount,
       {{kInfectedFile, Action::Report}, {kIncurableFile, Action::Report},
        {kSuspiciousObjectInMemory, Action::Report}},
       "InfectedFile=Report\r\nIncurableFile=Report\r\nSuspiciousObjectInMemory=Report\r\n"
       "InfectedBootSector=Report\r\nInfectedObjectInMemory=Report\r\nIncurableBootSector=Report\r\n"
       "IncurableObjectInMemory=Report\r\nSuspiciousFile=Report\r\nSuspiciousBootSector=Report\r\n"},
      {"a class without action keeps its line",
       "[Windows]\r\nInfectedFile=Rename\r\nSuspiciousFile=nonsense\r\n", kInfectedFile,
       {{kSuspiciousFile, Action::Report}},
       "InfectedFile=Rename\r\nSuspiciousFile=Report\r\nInfectedBootSector=Report\r\n"
       "InfectedObjectInMemory=Report\r\nIncurableFile=Report\r\nIncurableBootSector=Report\r\n"
       "IncurableObjectInMemory=Report\r\nSuspiciousBootSector=Report\r\nSuspiciousObjectInMemory=Report\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string ini = dir / "quarvex.ini";
    WriteFile(ini, c.file);
    ScannerConfig config;
    LoadConfiguration(config, ini);
    for (const auto& [group, action] : c.chosen) EXPECT_EQ(SelectedAction(config.settings, group), action);
    // Cleared only after the loaded choices were checked, because SelectedAction fails for a class
    // without one.
    if (c.cleared != kActionGroupCount) ActionGroups()[c.cleared].Clear(config.settings);
    ASSERT_TRUE(SaveConfiguration(ini, config.settings, config.extensions, "English (built in)"));

    std::string lines;
    const std::string text = ReadFile(ini);
    // Cuts the text into lines with their ends kept, so the comparison covers the CR LF too. A
    // last line without '\n' runs to the end of the text, so the position moves forward on each
    // pass and the loop ends.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      for (const ActionGroup& group : ActionGroups())
        if (line.rfind(std::string(group.iniKey) + "=", 0) == 0) lines += line;
      at = end;
    }
    EXPECT_EQ(lines, c.actionLines);
  }
}

TEST(SaveConfiguration, LanguageComboTexts) {
  struct Case {
    std::string combo;
    std::string written;
  };
  TempDir dir;
  WriteFile(dir / "lang.qvl", "");
  // The cases share one ini file, so order matters: the missing file comes after a real path, and
  // the empty value has to replace that path instead of leaving it. An existing file is enough for
  // its path to be written, even an empty one.
  const Case cases[] = {{"English (built in)", "English"},
                        {"", "English"},
                        {dir / "lang.qvl", dir / "lang.qvl"},
                        {dir / "missing.qvl", ""}};
  ScannerConfig config;
  StartupDefaults(config);
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveConfiguration(dir / "q.ini", config.settings, {}, c.combo));
    // The fallback "?" tells a key that was never written from one written with an empty value.
    EXPECT_EQ(platform::ReadProfileString(dir / "q.ini", "Windows", "Language", "?"), c.written)
        << c.combo;
    EXPECT_EQ(platform::ReadProfileString(dir / "q.ini", "Windows", "Extensions", "?"), "");
  }
}

TEST(SaveConfiguration, RefusedWriteReportsAndKeepsFile) {
  TempDir dir;
  std::string ini = dir / "quarvex.ini";
  WriteFile(ini, "[Windows]\nTestFiles=No\n");
  ::chmod(ini.c_str(), 0444);
  ScannerConfig config;
  StartupDefaults(config);
  ScannerSettings before = config.settings;
  // The file can be read but not written. The save has to return the failure, leave the file's
  // bytes alone and not touch the settings in memory, so that the caller can show the message and
  // go on with them.
  const platform::Status saved = SaveConfiguration(ini, config.settings, config.extensions, "English (built in)");
  ASSERT_FALSE(saved) << "saved over a read-only file";
  EXPECT_EQ(platform::ProfileWriteErrorText(ini, saved.failure()),
            "Unable to write to " + ini + "\n" + ini + ": Permission denied");
  EXPECT_EQ(ReadFile(ini), "[Windows]\nTestFiles=No\n");
  EXPECT_EQ(config.settings, before);
}

}  // namespace
}  // namespace qv

/*
 * Checks how an argument list becomes a ScannerConfig: on/off switches, action choices, valued
 * options and the scan locality. Most tests start from the startup defaults, apply the arguments
 * to a copy and compare the resulting fields. The central rule is that switches take effect in a
 * fixed evaluation order, not in the order typed, while the locality depends on the first argument
 * alone. The last test calls the predicates that recognise an option's spelling directly, without
 * a configuration.
 */
#include "scanner/app/command_line.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

ScannerConfig Defaults() {
  ScannerConfig c;
  StartupDefaults(c);
  return c;
}

// The configuration is taken by value because ApplyCommandLine changes it in place, so a caller
// can reuse one base for several argument lists.
ScannerConfig Apply(std::vector<std::string> args, ScannerConfig start = Defaults()) {
  ApplyCommandLine(start, args);
  return start;
}

// Prompt is also a valid answer, so the check on the return value is what tells a real Prompt from
// a lookup that failed and left the initial value.
Action Selected(const ScannerConfig& c, ActionGroupId id) {
  Action a = Action::Prompt;
  EXPECT_TRUE(ActionGroups()[id].Selected(c.settings, a));
  return a;
}

using Flag = uint8_t ScannerSettings::*;

// Each switch pair, given alone and together in both orders: the later row of
// the evaluation order wins whatever the argument order.
TEST(CommandLine, FlagRowsAndConflictPairs) {
  struct Row {
    const char* off;
    const char* on;
    Flag flag;
    int together;  // value when both are given
  };
  // A 1 in the last column means the "on" row is evaluated later, a 0 that the "off" row is. Only
  // EX and HS end up off when both are given.
  const Row rows[] = {
      {"/TF-", "/TF", &ScannerSettings::TestFiles, 1},
      {"/TM-", "/TM", &ScannerSettings::TestMemory, 1},
      {"/TB-", "/TB", &ScannerSettings::TestBootSectors, 1},
      {"/RP-", "/RP", &ScannerSettings::StatisticsToLogFile, 1},
      {"/EX-", "/EX", &ScannerSettings::CheckOnlyFilesWithSpecificExtensions, 0},
      {"/TP-", "/TP", &ScannerSettings::RecognizePackedFile, 1},
      {"/AL-", "/AL", &ScannerSettings::PlaySoundsIfInfiltrationFound, 1},
      {"/HA-", "/HA", &ScannerSettings::HeuristicAnalysis, 1},
      {"/CA-", "/CA", &ScannerSettings::CRCAnalysis, 1},
      {"/SA-", "/SA", &ScannerSettings::SinglePointAnalysis, 1},
      {"/HS-", "/HS", &ScannerSettings::SafeHeuristicAnalysis, 0},
  };
  for (const Row& r : rows) {
    // Both starting values are needed: with the flag already 0, an "off" switch that did nothing
    // would still pass.
    for (int start : {0, 1}) {
      ScannerConfig base = Defaults();
      base.settings.*r.flag = static_cast<uint8_t>(start);
      EXPECT_EQ(Apply({r.off}, base).settings.*r.flag, 0) << r.off;
      EXPECT_EQ(Apply({r.on}, base).settings.*r.flag, 1) << r.on;
      EXPECT_EQ(Apply({r.off, r.on}, base).settings.*r.flag, r.together) << r.off << r.on;
      EXPECT_EQ(Apply({r.on, r.off}, base).settings.*r.flag, r.together) << r.on << r.off;
    }
  }
  EXPECT_EQ(Apply({"/?"}).settings.ShowHelpRequested, 1);
  EXPECT_EQ(Apply({"/tf-"}).settings.TestFiles, 0) << "switch names ignore case";
  EXPECT_EQ(Apply({"-TF-"}).settings.TestFiles, 1) << "only / introduces a switch";
  EXPECT_EQ(Apply({"/TF- "}).settings.TestFiles, 1) << "the whole argument must be the switch";
}

// Where two choices for one group compete, the evaluation order decides: /IFD beats /IFL either
// way round, and /UFR beats /UFD, giving Rename rather than Delete.
TEST(CommandLine, ActionRows) {
  struct Case {
    std::vector<std::string> args;
    ActionGroupId group;
    Action expected;
  };
  const Case cases[] = {
      {{"/IFL"}, kInfectedFile, Action::Report},
      {{"/IFC"}, kInfectedFile, Action::Cure},
      {{"/IFD", "/IFL"}, kInfectedFile, Action::Delete},
      {{"/IFL", "/IFD"}, kInfectedFile, Action::Delete},
      {{"/IFP", "/IFR"}, kInfectedFile, Action::Prompt},
      {{"/IBR"}, kInfectedBootSector, Action::Replace},
      {{"/IBP", "/IBC"}, kInfectedBootSector, Action::Prompt},
      {{"/IMC"}, kInfectedObjectInMemory, Action::Cure},
      {{"/IMP", "/IML"}, kInfectedObjectInMemory, Action::Prompt},
      {{"/UFR", "/UFD"}, kIncurableFile, Action::Rename},
      {{"/UFP"}, kIncurableFile, Action::Prompt},
      {{"/UBR"}, kIncurableBootSector, Action::Replace},
      {{"/UBP", "/UBL"}, kIncurableBootSector, Action::Prompt},
      {{"/UMP"}, kIncurableObjectInMemory, Action::Prompt},
      {{"/SFD"}, kSuspiciousFile, Action::Delete},
      {{"/SFR", "/SFL"}, kSuspiciousFile, Action::Rename},
      {{"/sbp"}, kSuspiciousBootSector, Action::Prompt},
      {{"/SMP", "/SML"}, kSuspiciousObjectInMemory, Action::Prompt},
  };
  for (const Case& c : cases) {
    ScannerConfig config = Apply(c.args);
    EXPECT_EQ(Selected(config, c.group), c.expected) << c.args.front();
    // The stored choice must also be one the group permits, not merely one that reads back as the
    // expected action.
    EXPECT_TRUE(ActionGroups()[c.group].Allows(config.settings.*ActionGroups()[c.group].choice));
  }
}

TEST(CommandLine, ValuedOptions) {
  ScannerConfig c = Apply({"/ue=*.exe;*.com;", "/LNF=/lang/x.qvl", "/@L=/tmp/list.txt"});
  // The star is dropped from each mask and the semicolon ends it, so "*.exe;*.com;" gives .exe and
  // .com.
  EXPECT_EQ(c.extensions, (ExtensionList{".exe", ".com"}));
  EXPECT_EQ(c.languageSelection, "/lang/x.qvl");
  EXPECT_EQ(c.userListFile, "/tmp/list.txt");
  EXPECT_EQ(c.settings.ListFileMode, 1);
  EXPECT_EQ(c.settings.CheckOnlyFilesWithSpecificExtensions, 0) << "/ue= alone does not switch masks on";
  EXPECT_EQ(c.scanLocality, "");

  EXPECT_EQ(Apply({"/ue="}).extensions.size(), 29u) << "an empty value changes nothing";
  // A mask without its closing semicolon is not stored, yet the default list is still replaced,
  // which leaves it empty.
  EXPECT_TRUE(Apply({"/ue=*.exe"}).extensions.empty());
  // A repeated /ue= replaces the earlier list instead of adding to it.
  EXPECT_EQ(Apply({"/ue=*.a;", "/ue=*.b;"}).extensions, ExtensionList{".b"});
  // List mode needs a path after the equals sign; an empty one leaves it off.
  EXPECT_EQ(Apply({"/@l="}).settings.ListFileMode, 0);
  EXPECT_EQ(Apply({"/@x=/list"}).settings.ListFileMode, 0);
  EXPECT_EQ(Apply({"/lnf=a", "/lnf=b"}).languageSelection, "b");
}

TEST(CommandLine, ExWinsOrLosesAroundTheValuedOptions) {
  // "EX" is applied before the valued options and "EX-" after them.
  ScannerConfig c = Apply({"/EX", "/ue=*.txt;"});
  EXPECT_EQ(c.settings.CheckOnlyFilesWithSpecificExtensions, 1);
  EXPECT_EQ(c.extensions, ExtensionList{".txt"});
  EXPECT_EQ(Apply({"/EX-", "/EX"}).settings.CheckOnlyFilesWithSpecificExtensions, 0);
}

// The reset has to come before the other options are applied, even those typed ahead of /INI-, or
// it would wipe them out too.
TEST(CommandLine, IniMinusDiscardsTheFileButNotOtherOptions) {
  ScannerConfig fromFile = Defaults();
  fromFile.settings.TestFiles = 0;
  fromFile.settings.PlaySoundsIfInfiltrationFound = 1;
  fromFile.extensions = {".only"};
  fromFile.languageSelection = "/lang/x.qvl";
  ScannerConfig c = Apply({"/INI-", "/AL", "/ue=*.z;"}, fromFile);
  // The 0 set above gives way to the startup default.
  EXPECT_EQ(c.settings.TestFiles, 1);
  EXPECT_EQ(c.settings.PlaySoundsIfInfiltrationFound, 1);
  EXPECT_EQ(c.extensions, ExtensionList{".z"});
  // With no /lnf= given, the earlier path does not survive the reset.
  EXPECT_EQ(c.languageSelection, "N/A");
}

TEST(CommandLine, Locality) {
  struct Case {
    std::vector<std::string> args;
    const char* locality;
  };
  // An option or an empty string in first place gives an empty locality, even if a path follows. A
  // leading slash alone does not make an option: /tmp and /xyz match no switch and are taken as
  // paths.
  const Case cases[] = {
      {{"*"}, "*"},
      {{"+"}, "+"},
      {{"/data/files"}, "/data/files"},
      {{"/tmp"}, "/tmp"},
      {{"/xyz"}, "/xyz"},
      {{"relative/dir"}, "relative/dir"},
      {{"/data/*.exe"}, "/data/*.exe"},
      {{"/TF-", "*"}, ""},
      {{"*", "/TF-"}, "*"},
      {{"/@l=/list.txt"}, ""},
      {{"/ue="}, ""},
      {{"/CONSOLE", "/data"}, ""},
      {{""}, ""},
      {{"", "/data"}, ""},
      {{"/data", "/other"}, "/data"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    ScannerConfig config = Defaults();
    // A leftover value shows that the locality is overwritten on every call, even with no
    // arguments.
    config.scanLocality = "stale";
    ApplyCommandLine(config, c.args);
    EXPECT_EQ(config.scanLocality, c.locality) << (c.args.empty() ? "(none)" : c.args.front());
  }
}

TEST(CommandLine, UnknownArgumentsChangeNothing) {
  ScannerConfig before = Defaults();
  // /data comes first and becomes the locality, which is why that field is not compared below.
  // /HS-- and /ue are near misses: one has a character too many, the other lacks its equals sign.
  ScannerConfig after = Apply({"/data", "/NOPE", "-TF-", "TF-", "/", "", "/ue", "/IFX", "/HS--"});
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(after.extensions, before.extensions);
  EXPECT_EQ(after.languageSelection, before.languageSelection);
}

TEST(CommandLine, OptionShapes) {
  for (const char* a : {"/TF", "/tf-", "/?", "/HS-", "/INI-", "/console", "/ue=", "/UE=x", "/@l=y", "/lnf=z",
                        "/Q", "/q", "--help", "-h", "--version"})
    EXPECT_TRUE(IsScannerOption(a)) << a;
  // Slash switches ignore case but the dashed forms do not, so --HELP is refused while /tf- is
  // accepted. Valued options count only with their equals sign.
  for (const char* a : {"/tmp", "/", "", "*", "TF", "/ue", "/@l", "-TF", "/TF-x", "/QQ", "--HELP", "-help", "--h"})
    EXPECT_FALSE(IsScannerOption(a)) << a;
  // Unlike the locality, this switch is found in a later position too.
  EXPECT_TRUE(ConsoleSwitchGiven({"/data", "/Console"}));
  EXPECT_FALSE(ConsoleSwitchGiven({"/data", "CONSOLE"}));
  EXPECT_TRUE(QuietSwitchGiven({"/data", "/q"}));
  EXPECT_FALSE(QuietSwitchGiven({"/data", "Q", "/Quiet"}));
  // The usage and version requests are never a locality.
  EXPECT_EQ(Apply({"--help", "/data"}).scanLocality, "");
}

}  // namespace
}  // namespace qv

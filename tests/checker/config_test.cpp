// crc.ini reading and writing, the command line, and the checker's key table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checker/checker_keys.h"
#include "checker/config.h"
#include "platform/ini.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteFile;

// Writes `body` below a [Windows] header and reads it over the defaults, so a test sees what the
// keys it gives change. An empty body still leaves a file with its section, which is not the same
// as having no file.
CheckerConfig FromIni(const std::string& body) {
  TempDir dir;
  WriteFile(dir / "crc.ini", "[Windows]\r\n" + body);
  CheckerConfig config = DefaultCheckerConfig();
  ReadCheckerIni(dir / "crc.ini", config);
  return config;
}

// crc.ini values are read as every INI value is: blanks and one pair of
// quotes around them go.
TEST(CheckerIniTest, BlanksAndQuotesAroundValuesAreNotPartOfThem) {
  // The three lines cover a blank on both sides of "=", a tab before double quotes, and single
  // quotes. The quotes of the last one go, but the blanks inside them belong to the name.
  CheckerConfig c = FromIni("ActionOnChangedFile = Delete \r\nAcceptExceptions=\t\"No\"\r\n"
                            "OutputList=' found list.txt '\r\n");
  EXPECT_EQ(c.changedFileAction, ChangedFileAction::kDelete);
  EXPECT_FALSE(c.acceptExceptions);
  EXPECT_TRUE(c.outputList);
  EXPECT_EQ(c.outputListName, " found list.txt ");
}

// The first config never meets a file, the second is read from one without keys. They differ in
// playSounds: false by default, true once a file is present.
TEST(CheckerIniTest, DefaultsWithoutFileAndWithEmptySectionDiffer) {
  CheckerConfig none = DefaultCheckerConfig();
  EXPECT_FALSE(none.playSounds);
  EXPECT_TRUE(none.acceptExceptions);
  EXPECT_TRUE(none.statisticsToLogFile);
  EXPECT_EQ(none.extensions, DefaultCheckerExtensions());
  EXPECT_EQ(none.language, "N/A");
  EXPECT_EQ(none.logFileName, "qvcheck.log");
  EXPECT_TRUE(none.logAppend);
  EXPECT_EQ(none.maxLogLengthText, "1024");
  EXPECT_TRUE(none.executableFiles);

  CheckerConfig empty = FromIni("");
  EXPECT_TRUE(empty.playSounds);  // a present file without the key means "Yes"
  EXPECT_TRUE(empty.acceptExceptions);
  EXPECT_FALSE(empty.inputList);
  EXPECT_FALSE(empty.outputList);
  EXPECT_FALSE(empty.startScanner);
  EXPECT_EQ(empty.extensions, DefaultCheckerExtensions());
  EXPECT_EQ(empty.changedFileAction, ChangedFileAction::kReport);
  EXPECT_EQ(empty.companionAction, CompanionAction::kReport);
  EXPECT_EQ(empty.language, "N/A");
  EXPECT_TRUE(empty.executableFiles);  // a crc.ini of an older copy keeps Linux programs in
}

TEST(CheckerIniTest, ExecutableFilesIsOffOnlyForNo) {
  // Only "no", in either case, switches the flag off; an unknown word and an empty value both
  // leave it on.
  const std::pair<const char*, bool> cases[] = {
      {"ExecutableFiles=No\r\n", false}, {"ExecutableFiles=NO\r\n", false},
      {"ExecutableFiles=Yes\r\n", true}, {"ExecutableFiles=maybe\r\n", true},
      {"ExecutableFiles=\r\n", true},
  };
  for (const auto& [text, on] : cases) EXPECT_EQ(FromIni(text).executableFiles, on) << text;
}

TEST(CheckerIniTest, EveryKeyFollowsItsReadRule) {
  // The values mix letter cases on purpose: "NONE" switches the output list off, and "rEsToRe" and
  // "RENAME" still name their actions.
  CheckerConfig c = FromIni(
      "InputList=/lists/in.txt\r\nOutputList=NONE\r\nActionOnChangedFile=rEsToRe\r\n"
      "ActionOnCompanionVirusSuspect=RENAME\r\nAcceptExceptions=maybe\r\n"
      "StatisticsToLogFile=No\r\nAntiVirus=/opt/scan -a -b\r\nPlaySounds=maybe\r\n"
      "Extensions=*.exe;*.com\r\nLanguage=/lang/de.crd\r\n");
  EXPECT_TRUE(c.inputList);
  EXPECT_EQ(c.inputListName, "/lists/in.txt");
  EXPECT_FALSE(c.outputList);
  EXPECT_EQ(c.changedFileAction, ChangedFileAction::kRestore);
  EXPECT_EQ(c.companionAction, CompanionAction::kRename);
  EXPECT_TRUE(c.acceptExceptions);  // anything but "no"
  EXPECT_FALSE(c.statisticsToLogFile);
  EXPECT_TRUE(c.startScanner);
  // The AntiVirus value is split at its first blank: "/opt/scan" becomes the path, and "-a -b"
  // stays together as the options.
  EXPECT_EQ(c.scannerPath, "/opt/scan");
  EXPECT_EQ(c.scannerOptions, "-a -b");
  EXPECT_FALSE(c.playSounds);  // anything but "yes"
  EXPECT_EQ(c.extensions, (ExtensionList{".exe"}));  // the last mask lacks ";"
  EXPECT_EQ(c.language, "/lang/de.crd");

  // Values that name nothing usable fall back: "cure" is no action, and "restore" is one for
  // changed files but not for companions, so both read as Report. An empty AntiVirus leaves the
  // scanner off, and the built-in language name reads as "N/A".
  CheckerConfig d = FromIni(
      "AcceptExceptions=NO\r\nActionOnChangedFile=cure\r\nActionOnCompanionVirusSuspect=restore\r\n"
      "AntiVirus=\r\nLanguage=English (Built In)\r\nOutputList=out.txt\r\n");
  EXPECT_FALSE(d.acceptExceptions);
  EXPECT_EQ(d.changedFileAction, ChangedFileAction::kReport);
  EXPECT_EQ(d.companionAction, CompanionAction::kReport);
  EXPECT_FALSE(d.startScanner);
  EXPECT_EQ(d.language, "N/A");
  EXPECT_TRUE(d.outputList);
  EXPECT_EQ(d.outputListName, "out.txt");
}

// Each action key as a real crc.ini may hold it: the action read, and the
// line a save writes back over it.
TEST(CheckerIniTest, ActionKeysRoundTripByteForByte) {
  struct Case {
    std::string lines;  // the action lines of the file
    ChangedFileAction changed;
    CompanionAction companion;
    std::string saved;  // the action lines after a save in place
  };
  // What a save writes when neither key held a usable action, whether the keys were absent, empty
  // or unknown.
  const std::string kBoth = "ActionOnChangedFile=Report\r\nActionOnCompanionVirusSuspect=Report\r\n";
  const Case cases[] = {
      {"", ChangedFileAction::kReport, CompanionAction::kReport, kBoth},
      {"ActionOnChangedFile=restore\r\nActionOnCompanionVirusSuspect=delete\r\n",
       ChangedFileAction::kRestore, CompanionAction::kDelete,
       "ActionOnChangedFile=Restore\r\nActionOnCompanionVirusSuspect=Delete\r\n"},
      {"ActionOnChangedFile=DELETE\r\nActionOnCompanionVirusSuspect=Rename\r\n",
       ChangedFileAction::kDelete, CompanionAction::kRename,
       "ActionOnChangedFile=Delete\r\nActionOnCompanionVirusSuspect=Rename\r\n"},
      {"ActionOnChangedFile=rename\r\nActionOnCompanionVirusSuspect=restore\r\n",
       ChangedFileAction::kRename, CompanionAction::kReport,
       "ActionOnChangedFile=Rename\r\nActionOnCompanionVirusSuspect=Report\r\n"},
      {"ActionOnChangedFile=\r\nActionOnCompanionVirusSuspect=cure\r\n", ChangedFileAction::kReport,
       CompanionAction::kReport, kBoth},
      // A key given twice: the first counts and is the one rewritten.
      {"ActionOnChangedFile=Delete\r\nActionOnChangedFile=Rename\r\n", ChangedFileAction::kDelete,
       CompanionAction::kReport,
       "ActionOnChangedFile=Delete\r\nActionOnChangedFile=Rename\r\nActionOnCompanionVirusSuspect=Report\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir dir;
    const std::string ini = dir / "crc.ini";
    WriteFile(ini, "[Windows]\r\n" + c.lines);
    CheckerConfig config = DefaultCheckerConfig();
    ReadCheckerIni(ini, config);
    EXPECT_EQ(config.changedFileAction, c.changed);
    EXPECT_EQ(config.companionAction, c.companion);
    // The file just read is saved over with the config unchanged, so each difference in its action
    // lines comes from the save itself, such as "DELETE" becoming "Delete".
    ASSERT_TRUE(SaveCheckerIni(ini, config));
    std::string saved;
    const std::string text = test::ReadFile(ini);
    // Gathers the lines that start with "ActionOn" in file order, line endings included. The other
    // keys a save writes are left out, so the cases need not list them, while a lost CR or a
    // changed order still shows.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      // `end` points just past the line feed, or to the end of the text when the last line has
      // none, so the loop moves on each time and stops.
      end = end == std::string::npos ? text.size() : end + 1;
      // 8 is the length of "ActionOn". Near the end of the text compare takes the shorter rest,
      // which is then simply unequal.
      if (text.compare(at, 8, "ActionOn") == 0) saved += text.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(saved, c.saved);
  }
}

TEST(CheckerIniTest, SaveWritesOwnKeysAndKeepsTheRest) {
  TempDir dir;
  const std::string ini = dir / "crc.ini";
  // InputList, AcceptExceptions, Custom and the note are there to survive the save.
  // AcceptExceptions=No also contradicts the config below, which keeps the default of true, so
  // writing that key by mistake would show.
  WriteFile(ini, "; note\r\n[Windows]\r\nInputList=/keep/me.txt\r\nAcceptExceptions=No\r\n"
                 "Custom=1\r\n");
  CheckerConfig c = DefaultCheckerConfig();
  c.outputList = true;  // on but without a name: "None"
  c.changedFileAction = ChangedFileAction::kRename;
  c.companionAction = CompanionAction::kDelete;
  c.statisticsToLogFile = false;
  c.startScanner = true;
  c.scannerPath = "/usr/bin/scan";
  c.scannerOptions = "/TF";
  c.playSounds = true;
  c.extensions = {".exe", ".bat"};
  c.executableFiles = false;
  ASSERT_TRUE(SaveCheckerIni(ini, c));

  // The fallback "?" is a value no save writes here, so a key missing from the file cannot pass
  // for one that was written.
  platform::ProfileReader r(ini);
  EXPECT_EQ(r.Get("Windows", "OutputList", "?"), "None");
  EXPECT_EQ(r.Get("Windows", "ActionOnChangedFile", "?"), "Rename");
  EXPECT_EQ(r.Get("Windows", "ActionOnCompanionVirusSuspect", "?"), "Delete");
  EXPECT_EQ(r.Get("Windows", "StatisticsToLogFile", "?"), "No");
  EXPECT_EQ(r.Get("Windows", "AntiVirus", "?"), "/usr/bin/scan /TF");
  EXPECT_EQ(r.Get("Windows", "PlaySounds", "?"), "Yes");
  // Each mask is saved with a closing ";", the last one too, because the reader drops a mask that
  // lacks it: without it ".bat" would be lost on the way back.
  EXPECT_EQ(r.Get("Windows", "Extensions", "?"), "*.exe;*.bat;");
  EXPECT_EQ(r.Get("Windows", "ExecutableFiles", "?"), "No");
  // The config's language is still the default "N/A", which is stored as "English".
  EXPECT_EQ(r.Get("Windows", "Language", "?"), "English");
  EXPECT_EQ(r.Get("Windows", "InputList", "?"), "/keep/me.txt");
  EXPECT_EQ(r.Get("Windows", "AcceptExceptions", "?"), "No");
  EXPECT_EQ(r.Get("Windows", "Custom", "?"), "1");
  // The note with its CRLF is exactly 8 characters long, so this checks that the text before the
  // section stays at the very start of the file.
  EXPECT_EQ(test::ReadFile(ini).substr(0, 8), "; note\r\n");

  // What was saved reads back as the same values.
  CheckerConfig back = DefaultCheckerConfig();
  ReadCheckerIni(ini, back);
  EXPECT_EQ(back.changedFileAction, c.changedFileAction);
  EXPECT_EQ(back.companionAction, c.companionAction);
  EXPECT_EQ(back.scannerPath, c.scannerPath);
  EXPECT_EQ(back.scannerOptions, c.scannerOptions);
  EXPECT_EQ(back.extensions, c.extensions);
  EXPECT_FALSE(back.executableFiles);
  // The one flag that does not come back: it was on without a name, was stored as "None", and so
  // reads as off.
  EXPECT_FALSE(back.outputList);

  // The scanner's path and options stay set; the flag alone decides that "None" is written over
  // the command saved before.
  c.startScanner = false;
  c.language = ini;  // an existing file is stored by its path
  ASSERT_TRUE(SaveCheckerIni(ini, c));
  // The file was written again after the first reader was opened, so a new one is made for the
  // second save.
  platform::ProfileReader r2(ini);
  EXPECT_EQ(r2.Get("Windows", "AntiVirus", "?"), "None");
  EXPECT_EQ(r2.Get("Windows", "Language", "?"), ini);
}

// Applies `args` to a copy of `base` and returns it, so the caller's config stays as it was and
// can serve several calls.
CheckerConfig WithArgs(std::vector<std::string> args, CheckerConfig base = DefaultCheckerConfig()) {
  ApplyCheckerCommandLine(base, args);
  return base;
}

// When switches of one group meet, their rank decides and not their place among the arguments. /TC
// wins over /CC both as the later and as the earlier one, and /DC wins over both. In the pairs
// further down the winner comes first, so a rule that lets the last switch win would fail.
TEST(CheckerCommandLineTest, SwitchesApplyInTableOrder) {
  EXPECT_EQ(WithArgs({"*", "/CC", "/TC"}).runMode, RunMode::kTest);
  EXPECT_EQ(WithArgs({"/tc", "x", "/cc"}).runMode, RunMode::kTest);
  EXPECT_EQ(WithArgs({"/DC", "/TC", "/CC"}).runMode, RunMode::kDelete);
  // /EX- holds although /EX follows it, while in the next two lines the plain switch outranks the
  // one with the minus sign.
  EXPECT_FALSE(WithArgs({"/EX-", "/EX"}).acceptExceptions);
  EXPECT_TRUE(WithArgs({"/RP", "/RP-"}).statisticsToLogFile);
  EXPECT_TRUE(WithArgs({"/AL", "/AL-"}).playSounds);
  EXPECT_EQ(WithArgs({"/CFU", "/CFD"}).changedFileAction, ChangedFileAction::kRestore);
  EXPECT_EQ(WithArgs({"/CFD", "/CFL"}).changedFileAction, ChangedFileAction::kDelete);
  EXPECT_EQ(WithArgs({"/CFR"}).changedFileAction, ChangedFileAction::kRename);
  EXPECT_EQ(WithArgs({"/CVD", "/CVL"}).companionAction, CompanionAction::kDelete);
}

TEST(CheckerCommandLineTest, LocalityComesFromAFirstArgumentThatIsNoOption) {
  // A leading slash does not make an option, since paths start with one too: "/data" and "/tmp"
  // are localities because they match no known switch.
  EXPECT_EQ(WithArgs({"/data", "/TC"}).locality, "/data");
  EXPECT_EQ(WithArgs({"/tmp"}).locality, "/tmp");
  EXPECT_EQ(WithArgs({"+"}).locality, "+");
  // Only the first argument can be the locality. Once a switch or a value option stands there, a
  // path after it is not taken up.
  EXPECT_EQ(WithArgs({"/TC", "/data"}).locality, "");
  EXPECT_EQ(WithArgs({"/@i=x.txt", "/data"}).locality, "");
  EXPECT_EQ(WithArgs({"/TC"}).runMode, RunMode::kTest);
  EXPECT_TRUE(IsCheckerOption("/console"));
  // A switch must match as a whole, so "/tcx" is not /TC with something added, and "/ue" lacks the
  // "=" that its value option needs.
  EXPECT_FALSE(IsCheckerOption("/tcx"));
  EXPECT_FALSE(IsCheckerOption("/ue"));
  for (const char* request : {"--help", "-h", "--version", "/Q"})
    EXPECT_EQ(WithArgs({request, "/TC"}).locality, "") << request;
  // The name is given without its slash and matched in any letter case against each argument, the
  // first or a later one; "/quiet" merely begins with it.
  EXPECT_TRUE(CheckerSwitchGiven({"/data", "/q"}, "Q"));
  EXPECT_FALSE(CheckerSwitchGiven({"/data", "/quiet"}, "q"));
}

// Windows need a named display and no "/CONSOLE" (case ignored) anywhere on
// the command line; an argument that merely contains it is no switch.
TEST(CheckerCommandLineTest, WindowsWantedWithADisplayAndWithoutConsole) {
  struct Case {
    const char* display;  // null: neither DISPLAY nor WAYLAND_DISPLAY
    std::vector<std::string> args;
    bool windows;
  };
  // All but the last two cases have a display, so the arguments alone decide there. In the last
  // two an empty and an absent DISPLAY must both mean no windows.
  const Case cases[] = {
      {":0", {}, true},
      {":0", {"/data", "/TC"}, true},
      {":0", {"/data", "/CONSOLE"}, false},
      {":0", {"/console", "/data"}, false},
      {":0", {"/data", "/CoNsOlE"}, false},
      {":0", {"/data", "/consolex"}, true},
      {":0", {"/data", "console"}, true},
      {":0", {"/data", "/con"}, true},
      {"", {"/data"}, false},
      {nullptr, {"/data"}, false},
  };
  // The test's own display settings come back afterwards.
  auto saved = [](const char* name) {
    // The value is copied into a string at once, because the pointer from getenv may no longer
    // hold it after the setenv and unsetenv calls below. An unset variable gives nullopt, which
    // keeps it apart from one set to an empty text.
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  // The counterpart of `saved`: a value is set again, an empty one included, and nullopt removes
  // the variable.
  auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  };
  // Both variables are read before either is touched. WAYLAND_DISPLAY is then removed for the
  // whole loop, or a Wayland session running the tests would count as a display in the cases that
  // want none.
  const std::optional<std::string> display = saved("DISPLAY"), wayland = saved("WAYLAND_DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  for (const Case& c : cases) {
    // DISPLAY is set anew for each case, so none inherits the setting of the one before.
    restore("DISPLAY", c.display != nullptr ? std::optional<std::string>(c.display) : std::nullopt);
    EXPECT_EQ(CheckerWindowsWanted(c.args), c.windows)
        << (c.display ? c.display : "no display") << " " << testing::PrintToString(c.args);
  }
  // Reached even when a case fails, since EXPECT_EQ records the failure and goes on; an ASSERT in
  // the loop would leave the changed settings to later tests.
  restore("DISPLAY", display);
  restore("WAYLAND_DISPLAY", wayland);
}

TEST(CheckerCommandLineTest, ValueOptions) {
  // Option names are matched in any letter case, while their values are kept as typed.
  CheckerConfig c = WithArgs({"/@I=first.txt", "/@i=dirs.txt", "/@O=out.txt",
                              "/UE=*.exe;*.scr;", "/LNF=/l/x.crd",
                              "/av=/usr/bin/scan --all /x"});
  EXPECT_TRUE(c.inputList);
  EXPECT_EQ(c.inputListName, "dirs.txt");  // the last one counts
  EXPECT_TRUE(c.outputList);
  EXPECT_EQ(c.outputListName, "out.txt");
  EXPECT_EQ(c.extensions, (ExtensionList{".exe", ".scr"}));
  EXPECT_EQ(c.language, "/l/x.crd");
  EXPECT_TRUE(c.startScanner);
  // As in crc.ini, the first blank ends the path. The options keep the rest whole, so "/x" stays
  // an option of the scanner and is not read as one of the checker's.
  EXPECT_EQ(c.scannerPath, "/usr/bin/scan");
  EXPECT_EQ(c.scannerOptions, "--all /x");

  // With path and options each in quotes, both pairs of quotes go.
  CheckerConfig q = WithArgs({"/av=\"/opt/s\" \"-q\""});
  EXPECT_EQ(q.scannerPath, "/opt/s");
  EXPECT_EQ(q.scannerOptions, "-q");
  EXPECT_FALSE(WithArgs({"/@i="}).inputList);  // needs at least one character
}

TEST(CheckerCommandLineTest, IniOffRestoresDefaultsBeforeOtherOptions) {
  // The base stands for a config already read from crc.ini; each field set here differs from its
  // default, so a field that was not reset would show.
  CheckerConfig base = DefaultCheckerConfig();
  base.playSounds = true;
  base.acceptExceptions = false;
  base.extensions = {".zzz"};
  base.outputList = true;
  base.outputListName = "x";
  // /INI- first puts the defaults back, then the other options apply: acceptExceptions returns to
  // true and the output list goes off, while ".bat" comes from /ue and not from the base's ".zzz".
  CheckerConfig c = WithArgs({"/INI-", "/AL", "/ue=*.bat;"}, base);
  EXPECT_TRUE(c.playSounds);
  EXPECT_TRUE(c.acceptExceptions);
  EXPECT_FALSE(c.outputList);
  EXPECT_EQ(c.extensions, (ExtensionList{".bat"}));
  // With /INI- alone playSounds is false, so the true above came from /AL and not from the base.
  CheckerConfig d = WithArgs({"/ini-"}, base);
  EXPECT_FALSE(d.playSounds);
  EXPECT_EQ(d.extensions, DefaultCheckerExtensions());
}

TEST(CheckerKeysTest, TableHoldsTheCheckerKeysWithFourFallbacks) {
  auto keys = CheckerLanguageKeys();
  // The 105 keys of a language file, then the help window's two, then the two
  // of "Executable files" and of a crc.dat not written, then the help window's
  // refused link, then the three of runs that leave something untested.
  ASSERT_EQ(keys.size(), 105u + 2 + 2 + 1 + 3);
  EXPECT_STREQ(keys.front().key, "DlgApplicationName");
  // Index 104 is the last of the 105 keys of a language file. Checking both sides of this border
  // catches a key added in the wrong group even when the total fits.
  EXPECT_STREQ(keys[104].key, "DlgUnableToOpenExceptionListFile");
  EXPECT_STREQ(keys[105].key, "DlgBack");
  EXPECT_STREQ(keys[106].key, "DlgHelpPageNotFound");
  EXPECT_STREQ(keys[107].key, "DlgInfoExecutableFiles");
  EXPECT_STREQ(keys[108].key, "DlgFileCRCDATNotCreated");
  EXPECT_STREQ(keys[109].key, "DlgHelpLinkRefused");
  std::set<std::string> names, differing;
  for (const LanguageKey& k : keys) {
    // insert reports false in `second` when the key is already there, so a key listed twice is
    // named in the failure.
    EXPECT_TRUE(names.insert(k.key).second) << k.key;
    // Collects the keys whose fallback under a language file is not their built-in text. A null
    // fileDefault means there is no separate fallback, and it must be tested before a string is
    // made from it.
    if (k.fileDefault != nullptr && std::string(k.fileDefault) != k.builtIn) differing.insert(k.key);
  }
  EXPECT_EQ(differing, (std::set<std::string>{"DlgApplicationSettings",
                                              "DlgProgramSettingsAdditionalInfo",
                                              "DlgCannotOpenSoundDeviceWavFileMissing",
                                              "DlgDelete"}));
}

TEST(CheckerKeysTest, EveryKeyTheCheckerAsksForIsInItsTable) {
  // A key missing from the table would show an empty text where a message
  // belongs: every key the checker's sources (and the shared ones it is
  // built with) name must be in the table.
  std::set<std::string> table;
  for (const LanguageKey& k : CheckerLanguageKeys()) table.insert(k.key);
  const std::set<std::string> named = test::LanguageKeysNamedIn({"checker", "shared", "gui"});
  // Guards the loop below: had the search found nothing, there would be no key to test and the
  // check would pass without checking.
  EXPECT_TRUE(named.count("DlgNoCRCFilesFound")) << "the search finds the keys";
  for (const std::string& key : named) EXPECT_TRUE(table.count(key)) << key;
}

TEST(CheckerKeysTest, LanguageFileReplacesItsKeysAndFallsBackForTheRest) {
  TempDir dir;
  // The file names just two keys, so the other texts checked after it is applied are fallbacks.
  WriteFile(dir / "de.crd", "[Windows]\r\nDlgStop=Halt\r\nDlgFileChanged=\" geaendert \"\r\n");
  LanguageTexts texts(CheckerLanguageKeys());
  texts.ApplyBuiltInEnglish();
  // Read before the file is applied, this is the built-in text. Afterwards the same key gives
  // "Delete", although the file does not name it: its fallback under a language file differs from
  // the built-in one.
  EXPECT_EQ(texts.Text("DlgDelete"), "Delete ...");
  EXPECT_EQ(texts.Text("DlgCheckedFiles"), "Checked files              : ");
  texts.ApplyLanguageFile(dir / "de.crd");
  EXPECT_EQ(texts.Text("DlgStop"), "Halt");
  // The quotes in the file keep the blanks at both ends of the text, and are not part of it
  // themselves.
  EXPECT_EQ(texts.Text("DlgFileChanged"), " geaendert ");
  EXPECT_EQ(texts.Text("DlgDelete"), "Delete");
  EXPECT_EQ(texts.Text("DlgApplicationSettings"), "Quarvex anti-virus program settings");
  EXPECT_EQ(texts.Text("DlgCannotOpenSoundDeviceWavFileMissing"),
            "Can not find file \"alert.wav\". Sound disabled.");
  EXPECT_EQ(texts.Text("DlgProgramSettingsAdditionalInfo"), "Configure Quarvex scanner ");
  // This key is not among the four with a differing fallback, so it shows the ordinary case of a
  // key the file leaves out.
  EXPECT_EQ(texts.Text("DlgNotValidExtension"), "No valid extension.");
  // Going back to the built-in texts must also undo what the file replaced, so "Halt" may not
  // linger.
  texts.ApplyBuiltInEnglish();
  EXPECT_EQ(texts.Text("DlgStop"), "Stop");
}

}  // namespace
}  // namespace qv

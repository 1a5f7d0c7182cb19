#include "language/language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "scanner/settings/scanner_keys.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(ScannerKeys, EveryKeyTheScannerAsksForIsInItsTable) {
  // A key missing from the table would show an empty text where a message
  // belongs: every key the scanner's sources (and the shared ones it is
  // built with) name must be in the table.
  std::set<std::string> table;
  for (const LanguageKey& k : ScannerLanguageKeys()) table.insert(k.key);
  const std::set<std::string> named =
      test::LanguageKeysNamedIn({"scanner/app", "scanner/engine", "scanner/settings", "shared", "gui"});
  EXPECT_TRUE(named.count("DlgFileTestSwitchedOff")) << "the search finds the keys";
  for (const std::string& key : named) EXPECT_TRUE(table.count(key)) << key;
}

TEST(ScannerKeys, TableShapeAndReadOrder) {
  auto keys = ScannerLanguageKeys();
  // The 126 keys of a language file, the help window's two, then the
  // "Executable files" box's and the local definitions' heading, then the help
  // window's refused link and the two of scans that check nothing.
  ASSERT_EQ(keys.size(), 126u + 2 + 1 + 1 + 1 + 2);
  std::set<std::string> names;
  int withOwnFallback = 0;
  for (const LanguageKey& k : keys) {
    EXPECT_TRUE(names.insert(k.key).second) << "duplicate " << k.key;
    EXPECT_EQ(std::string(k.key).rfind("Dlg", 0), 0u) << k.key;
    withOwnFallback += k.fileDefault != nullptr;
  }
  EXPECT_EQ(withOwnFallback, 3);
  LanguageTexts texts(keys);
  // Anchors of the read order: the application name first, the action words
  // after the boot-sector labels, the pop-up items before the messages.
  EXPECT_EQ(texts.IndexOf("DlgApplicationName"), 0u);
  EXPECT_EQ(texts.IndexOf("DlgInfoActionOnIncurableBootSector") + 1, texts.IndexOf("DlgObjectReport"));
  EXPECT_EQ(texts.IndexOf("DlgObjectReplace") + 1, texts.IndexOf("DlgInfoWriteStatisticsToFile"));
  EXPECT_EQ(texts.IndexOf("DlgObjectReplaceIncurable") + 1,
            texts.IndexOf("DlgCannotOpenSoundDeviceWavFileMissing"));
  EXPECT_EQ(texts.IndexOf("DlgUnableToOpenUserListFile"), 125u);
  EXPECT_EQ(texts.IndexOf("DlgBack"), 126u);
  EXPECT_EQ(texts.IndexOf("DlgHelpPageNotFound"), 127u);
  EXPECT_EQ(texts.IndexOf("DlgInfoExecutableFiles"), 128u);
  EXPECT_EQ(texts.IndexOf("DlgLocalDefinitionsNotLoaded"), 129u);
  EXPECT_EQ(texts.IndexOf("DlgHelpLinkRefused"), 130u);
  // A key not in the table (none the scanner asks for, as the test above
  // proves) has no place and an empty text.
  EXPECT_EQ(texts.IndexOf("DlgNoSuchKey"), LanguageTexts::kNoKey);
  EXPECT_EQ(texts.Text("DlgNoSuchKey"), "");
}

TEST(LanguageTexts, BuiltInEnglish) {
  LanguageTexts texts(ScannerLanguageKeys());
  EXPECT_EQ(texts["DlgApplicationName"], "Quarvex anti-virus scanner for Windows 95-XP");
  EXPECT_EQ(texts["DlgNotValidExtension"], "Not valid extension.");
  EXPECT_EQ(texts["DlgFileIsSuspicious"], " file is suspicious to contain ");
  EXPECT_EQ(texts["DlgCannotOpenSoundDeviceWavFileMissing"],
            "Can not find file alert.wav file. Sound disabled.");
  EXPECT_EQ(texts["DlgInfoExtensionAddExample"], "File extension,  example: (.exe)");
  EXPECT_EQ(texts["DlgAdd"], "Add");
  EXPECT_EQ(texts["DlgCancel"], "Cancel");
  // The statistics labels line up: 31 and 19 characters.
  for (const char* k : {"DlgFilesToScan", "DlgCheckedFiles", "DlgInfectedFiles", "DlgSuspiciousFiles"})
    EXPECT_EQ(texts[k].size(), 31u) << k;
  for (const char* k : {"DlgCuredFiles", "DlgDeletedFiles", "DlgRenamedFiles"})
    EXPECT_EQ(texts[k].size(), 19u) << k;
}

TEST(LanguageTexts, FileWithOneKeyUsesFileDefaultsForTheRest) {
  TempDir dir;
  WriteFile(dir / "one.qvl", "[Windows]\r\nDlgStop=\"  Halt  \"\r\nDlgClose=\r\n");
  LanguageTexts texts(ScannerLanguageKeys());
  texts.ApplyLanguageFile(dir / "one.qvl");
  EXPECT_EQ(texts["DlgStop"], "  Halt  ");
  EXPECT_EQ(texts["DlgClose"], "");
  EXPECT_EQ(texts["DlgObjectReport"], "Report");
  EXPECT_EQ(texts["DlgNotValidExtension"], "No valid extension.");
  EXPECT_EQ(texts["DlgFileIsSuspicious"], " File is suspicious to contain ");
  EXPECT_EQ(texts["DlgCannotOpenSoundDeviceWavFileMissing"],
            "Can not find file \"alert.wav\". Sound disabled.");

  texts.ApplyBuiltInEnglish();
  EXPECT_EQ(texts["DlgStop"], "Stop");
  EXPECT_EQ(texts["DlgClose"], "Close");
  EXPECT_EQ(texts["DlgNotValidExtension"], "Not valid extension.");
}

TEST(LanguageTexts, MissingOrBrokenFilesGiveFileDefaults) {
  TempDir dir;
  ::mkdir((dir / "folder.qvl").c_str(), 0755);
  WriteFile(dir / "garbage.qvl", std::string("\0\xff[\n=\n\xfe\xfe=x\n", 10) + std::string(70000, 'y'));
  WriteFile(dir / "nosection.qvl", "DlgStop=Halt\n");
  for (const char* name : {"missing.qvl", "folder.qvl", "garbage.qvl", "nosection.qvl"}) {
    LanguageTexts texts(ScannerLanguageKeys());
    texts.ApplyLanguageFile(dir / name);
    EXPECT_EQ(texts["DlgStop"], "Stop") << name;
    EXPECT_EQ(texts["DlgNotValidExtension"], "No valid extension.") << name;
  }
}

TEST(LanguageTexts, SwitchingFilesStartsFromEnglish) {
  TempDir dir;
  WriteFile(dir / "a.qvl", "[Windows]\nDlgStop=A-stop\nDlgClose=A-close\n");
  WriteFile(dir / "b.qvl", "[windows]\ndlgstop=B-stop\n");
  LanguageTexts texts(ScannerLanguageKeys());
  texts.ApplyLanguageFile(dir / "a.qvl");
  texts.ApplyLanguageFile(dir / "b.qvl");
  EXPECT_EQ(texts["DlgStop"], "B-stop");
  EXPECT_EQ(texts["DlgClose"], "Close");
}

}  // namespace
}  // namespace qv

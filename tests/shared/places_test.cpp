#include "platform/places.h"


#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/ini.h"
#include "tests/shared/temp_dir.h"

namespace qv::platform {
namespace {

using test::TempDir;
using test::WriteFile;

// A prefix laid out as an install puts it, with user and system folders of
// the test's own.
struct Layout {
  TempDir root;
  std::string program = root / "prefix/lib/quarvex/";
  std::string user = root / "config/quarvex/";
  std::string system = root / "etc/quarvex/";

  Layout() {
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(system);
  }
  Places Find() const {
    Places places = Places::ForProgramFolder(program);
    places.userConfigFolder = user;
    places.systemConfigFolder = system;
    return places;
  }
};

TEST(Places, PortableCopyKeepsEverythingInTheProgramFolder) {
  Layout layout;
  std::filesystem::create_directories(layout.user);
  WriteFile(layout.user + "crc.ini", "[x]\n");
  const Places places = layout.Find();
  EXPECT_FALSE(places.installed);
  EXPECT_EQ(places.SettingsReadPath("crc.ini"), layout.program + "crc.ini");
  EXPECT_EQ(places.SettingsWritePath("crc.ini"), layout.program + "crc.ini");
  EXPECT_EQ(places.DefinitionFolders(), std::vector<std::string>{layout.program + "definitions/"});
  EXPECT_EQ(places.HelpPagePath("qvscan.html"), "");
}

TEST(Places, InstalledCopyReadsTheFirstFoundAndWritesTheUsersFolder) {
  Layout layout;
  WriteFile(layout.program + kInstalledMarker, "");
  struct Case {
    bool inUser, inSystem, inProgram;
    std::string expected;
  };
  const Case cases[] = {
      {true, true, true, layout.user}, {false, true, true, layout.system},
      {false, false, true, layout.program}, {false, false, false, layout.user},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(layout.user);
    std::filesystem::remove(layout.system + "quarvex.ini");
    std::filesystem::remove(layout.program + "quarvex.ini");
    if (c.inUser) {
      std::filesystem::create_directories(layout.user);
      WriteFile(layout.user + "quarvex.ini", "u");
    }
    if (c.inSystem) WriteFile(layout.system + "quarvex.ini", "s");
    if (c.inProgram) WriteFile(layout.program + "quarvex.ini", "p");
    const Places places = layout.Find();
    EXPECT_TRUE(places.installed);
    EXPECT_EQ(places.SettingsReadPath("quarvex.ini"), c.expected + "quarvex.ini") << c.expected;
    EXPECT_EQ(places.SettingsWritePath("quarvex.ini"), layout.user + "quarvex.ini");
  }
}

TEST(Places, FirstWriteStartsFromTheAdministratorsFileInAPrivateFolder) {
  Layout layout;
  WriteFile(layout.program + kInstalledMarker, "");
  WriteFile(layout.system + "update.ini", "[Update]\nURL=http://mirror/\n");
  const Places places = layout.Find();
  Status prepared = places.PrepareSettingsWrite("update.ini");
  ASSERT_TRUE(prepared) << prepared.failure().Text();
  EXPECT_EQ(*ReadWholeFile(layout.user + "update.ini"), "[Update]\nURL=http://mirror/\n");
  struct stat st {};
  ASSERT_EQ(::stat(layout.user.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A file the user already has is never overwritten by the defaults.
  WriteFile(layout.user + "update.ini", "mine");
  prepared = places.PrepareSettingsWrite("update.ini");
  ASSERT_TRUE(prepared) << prepared.failure().Text();
  EXPECT_EQ(*ReadWholeFile(layout.user + "update.ini"), "mine");
}

TEST(Places, PrepareFailsWithTheReasonWhenTheFolderCannotBeMade) {
  Layout layout;
  WriteFile(layout.program + kInstalledMarker, "");
  WriteFile(layout.root / "config", "a file where the folder should be");
  const Status prepared = layout.Find().PrepareSettingsWrite("crc.ini");
  EXPECT_FALSE(prepared);
  const std::string error = prepared.failure().Text();
  EXPECT_NE(error.find("config"), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

// An INI file to be written: its path once the folder is ready, or the
// refusal naming the file and what failed on the way.
TEST(Places, ProfileWriteReadiesTheFolderOrNamesWhatFailed) {
  Layout layout;
  WriteFile(layout.program + kInstalledMarker, "");
  EXPECT_TRUE(layout.Find().PrepareSettingsWrite("crc.ini"));
  EXPECT_EQ(layout.Find().SettingsWritePath("crc.ini"), layout.user + "crc.ini");
  EXPECT_TRUE(std::filesystem::is_directory(layout.user));
  std::filesystem::remove_all(layout.root / "config");
  WriteFile(layout.root / "config", "a file where the folder should be");
  const Status refused = layout.Find().PrepareSettingsWrite("crc.ini");
  ASSERT_FALSE(refused);
  EXPECT_EQ(ProfileWriteErrorText(layout.Find().SettingsWritePath("crc.ini"), refused.failure()),
            "Unable to write to " + layout.user + "crc.ini\n" + layout.root / "config/quarvex: Not a directory");
  // A portable copy writes its own folder, with nothing to make.
  std::filesystem::remove(layout.program + kInstalledMarker);
  EXPECT_TRUE(layout.Find().PrepareSettingsWrite("crc.ini"));
  EXPECT_EQ(layout.Find().SettingsWritePath("crc.ini"), layout.program + "crc.ini");
}

TEST(Places, InstalledCopyFindsDefinitionsSoundAndHelpInTheirPlaces) {
  Layout layout;
  WriteFile(layout.program + kInstalledMarker, "");
  const std::string docs = layout.root / "prefix/share/doc/quarvex/";
  std::filesystem::create_directories(docs);
  WriteFile(docs + "qvcheck.html", "<html/>");
  WriteFile(layout.program + "alert.wav", "RIFF");
  const Places places = layout.Find();
  EXPECT_EQ(places.DefinitionFolders(),
            (std::vector<std::string>{layout.program + "definitions/", layout.system + "definitions/",
                                      layout.user + "definitions/"}));
  EXPECT_EQ(places.HelpPagePath("qvcheck.html"), docs + "qvcheck.html");
  EXPECT_EQ(places.HelpPagePath("qvscan.html"), "");
  // The current folder's sound comes first.
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(layout.root.path());
  EXPECT_EQ(places.AlertSoundPath(), layout.program + "alert.wav");
  WriteFile(layout.root / "alert.wav", "RIFF");
  EXPECT_EQ(places.AlertSoundPath(), "alert.wav");
  std::filesystem::current_path(before);
}

TEST(Places, UserFolderFollowsXdgConfigHomeOnlyWhenAbsolute) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = savedConfig != nullptr ? savedConfig : "";
  const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(UserConfigFolder(), "/tmp/cfg/quarvex/");
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/quarvex/");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/quarvex/");
  if (savedConfig != nullptr) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace qv::platform

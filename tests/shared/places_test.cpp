#include "platform/places.h"


#include <gtest/gtest.h>
#include <sys/stat.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>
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

// A setting saved is read back: the scopes that never read a home folder
// save to the system folder (made readable by all), never the user's.
TEST(Places, ScopesWithoutAHomeFolderSaveWhereTheyRead) {
  Layout layout;
  WriteFile(layout.program + kInstalledMarker, "");
  std::filesystem::remove_all(layout.system);
  for (SettingsScope scope : {SettingsScope::kSystem, SettingsScope::kNoHomeFolder}) {
    Places places = layout.Find();
    places.scope = scope;
    EXPECT_EQ(places.SettingsWritePath("update.ini"), layout.system + "update.ini");
    const Status prepared = places.PrepareSettingsWrite("update.ini");
    ASSERT_TRUE(prepared) << prepared.failure().Text();
    ASSERT_TRUE(WriteProfileString(places.SettingsWritePath("update.ini"), "Windows", "URL", "http://h/"));
    EXPECT_EQ(places.SettingsReadPath("update.ini"), layout.system + "update.ini");
    struct stat st {};
    ASSERT_EQ(::stat(layout.system.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_FALSE(std::filesystem::exists(layout.user));
  }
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

// Sets HOME and XDG_CONFIG_HOME for one test and puts them back after it.
struct HomeEnvironment {
  std::string home = Saved("HOME"), config = Saved("XDG_CONFIG_HOME");
  bool hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
  static std::string Saved(const char* name) { return std::getenv(name) != nullptr ? std::getenv(name) : ""; }
  ~HomeEnvironment() {
    ::setenv("HOME", home.c_str(), 1);
    if (hadConfig) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
};

TEST(Places, UserFolderFollowsXdgConfigHomeOnlyWhenAbsolute) {
  HomeEnvironment saved;
  // Folders of the running user (root's own when root runs the test).
  TempDir tmp;
  const std::string home = tmp / "home", cfg = tmp / "cfg";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(cfg);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  std::vector<std::string> passed;
  EXPECT_EQ(UserConfigFolder(&passed), cfg + "/quarvex/");
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(UserConfigFolder(&passed), home + "/.config/quarvex/");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserConfigFolder(&passed), home + "/.config/quarvex/");
  EXPECT_TRUE(passed.empty());
}

// Root takes the folders its environment names only when they are root's
// own: another user's (as "sudo -E" leaves them) are passed over, each named
// once, for root's home from the password database.
TEST(Places, RootPassesOverAnotherUsersHomeFromItsEnvironment) {
  if (::geteuid() != 0) GTEST_SKIP() << "root's rule";
  HomeEnvironment saved;
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  const std::string home = tmp / "home", cfg = home + "/.config";
  std::filesystem::create_directories(cfg);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(cfg.c_str(), 65534, 65534), 0);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  std::vector<std::string> passed;
  const std::string folder = UserConfigFolder(&passed);
  EXPECT_NE(folder.rfind(home, 0), 0u) << folder;
  EXPECT_EQ(folder, std::string(::getpwuid(0)->pw_dir) + "/.config/quarvex/");
  EXPECT_EQ(passed, (std::vector<std::string>{
                        "$XDG_CONFIG_HOME " + cfg + ": passed over: its folder " + home +
                            " belongs to another user; root's own folder is used",
                        "$HOME " + home + ": passed over: it belongs to another user; root's own folder is used"}));
  // A folder of root's own inside it does not make the way root's.
  const std::string rootsOwn = cfg + "/root";
  std::filesystem::create_directories(rootsOwn);
  ::setenv("XDG_CONFIG_HOME", rootsOwn.c_str(), 1);
  EXPECT_EQ(UserConfigFolder(), std::string(::getpwuid(0)->pw_dir) + "/.config/quarvex/");
}

// Every file read as settings, and every folder on its way from "/", belongs
// to the running user or root and nobody else may write it; one that does
// not is passed over, named with the reason, and the next place is read.
TEST(Places, SettingsAreReadOnlyFromFilesNobodyElseMayWrite) {
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const Layout&)> spoil;
    std::string reason;  // empty: the user's file is read
  };
  const Case cases[] = {
      {"own files", false, [](const Layout&) {}, ""},
      {"a group-writable file", false,
       [](const Layout& l) { ::chmod((l.user + "crc.ini").c_str(), 0664); }, "it may be written by other users"},
      {"a folder on the way others may write", false,
       [](const Layout& l) { ::chmod((l.root / "config").c_str(), 0777); },
       "its folder {root}/config may be written by other users"},
      {"a sticky folder open to all on the way", false,
       [](const Layout& l) { ::chmod((l.root / "config").c_str(), 01777); }, ""},
      // Only the file's owner or root may rename or remove it there.
      {"a sticky folder open to all holding the file", false,
       [](const Layout& l) { ::chmod(l.user.c_str(), 01777); }, ""},
      {"a folder open to all holding the file", false,
       [](const Layout& l) { ::chmod(l.user.c_str(), 0777); },
       "its folder {root}/config/quarvex may be written by other users"},
      {"another user's file", true,
       [](const Layout& l) { ASSERT_EQ(::chown((l.user + "crc.ini").c_str(), 65534, 65534), 0); },
       "it belongs to another user"},
      {"another user's folder", true,
       [](const Layout& l) { ASSERT_EQ(::chown((l.root / "config").c_str(), 65534, 65534), 0); },
       "its folder {root}/config belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    Layout layout;
    std::filesystem::create_directories(layout.user);
    WriteFile(layout.user + "crc.ini", "[Windows]\nAntiVirus=/bin/user\n");
    WriteFile(layout.system + "crc.ini", "[Windows]\nAntiVirus=/bin/system\n");
    ::chmod(layout.user.c_str(), 0700);
    c.spoil(layout);
    Places places = layout.Find();
    places.installed = true;
    const SettingsFile found = places.FindSettings("crc.ini");
    if (c.reason.empty()) {
      EXPECT_EQ(found.path, layout.user + "crc.ini");
      EXPECT_TRUE(found.passedOver.empty());
      continue;
    }
    std::string reason = c.reason;
    if (size_t at = reason.find("{root}"); at != std::string::npos) reason.replace(at, 6, layout.root.path());
    EXPECT_EQ(found.path, layout.system + "crc.ini");
    EXPECT_EQ(found.passedOver, std::vector<std::string>{layout.user + "crc.ini: passed over: " + reason});
    // Passed over with nothing after it: nothing is read at all.
    places.scope = SettingsScope::kUser;
    places.systemConfigFolder = layout.root / "none/";
    places.programFolder = layout.root / "none/";
    EXPECT_EQ(places.FindSettings("crc.ini").path, "");
  }
}

// The system's settings only: /etc/quarvex/ (here the layout's), never the
// user's folder nor the program folder, for an installed or a portable copy.
TEST(Places, SystemScopeReadsOnlyTheSystemFolder) {
  for (bool installed : {true, false}) {
    Layout layout;
    std::filesystem::create_directories(layout.user);
    WriteFile(layout.user + "quarvex.ini", "[Windows]\n");
    WriteFile(layout.program + "quarvex.ini", "[Windows]\n");
    Places places = Places::ForProgramFolder(layout.program, SettingsScope::kSystem);
    places.installed = installed;
    places.userConfigFolder = layout.user;
    places.systemConfigFolder = layout.system;
    EXPECT_EQ(places.SettingsReadPath("quarvex.ini"), layout.system + "quarvex.ini");
    WriteFile(layout.system + "quarvex.ini", "[Windows]\n");
    EXPECT_EQ(places.SettingsReadPath("quarvex.ini"), layout.system + "quarvex.ini");
    EXPECT_EQ(places.DefinitionFolders(),
              (std::vector<std::string>{layout.program + "definitions/", layout.system + "definitions/"}));
  }
}

}  // namespace
}  // namespace qv::platform

// The real `update` program, copied into a temporary folder and run in
// console mode against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/test_support.h"
#include "tests/updater/http_server.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

struct RunOptions {
  std::vector<std::string> args{"/CONSOLE"};
  std::string display;      // DISPLAY for the child; empty leaves it unset
  bool ownNetwork = false;  // run in a network namespace of its own
};

// The layout: <root>/app/update, so that anything written outside the
// program's folder lands in <root> where the tests can see it.
class UpdaterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path() + "/";
    app_ = root_ + "app/";
    fs::create_directory(app_);
    fs::copy_file(BinDir() + "/update", app_ + "update");
  }

  // update.ini pointing at the test server.
  void UseServer(const std::string& path = "/qvdist/UPDATE/") {
    base_ = server_.Url(path);
    WriteFile(app_ + "update.ini", "[Windows]\r\nURL=" + base_ + "\r\nLogDetails=No\r\n");
  }

  // Runs the copy from another folder, so nothing may rely on the current
  // one, with no display and no proxy between it and the test server.
  ProcessResult Run(const RunOptions& options = RunOptions()) {
    std::vector<std::string> extra;
    if (!options.display.empty()) extra.push_back("DISPLAY=" + options.display);
    const std::vector<std::string> unset{"DISPLAY",    "WAYLAND_DISPLAY", "http_proxy",
                                         "HTTP_PROXY", "https_proxy",     "HTTPS_PROXY",
                                         "all_proxy",  "ALL_PROXY"};
    if (!options.ownNetwork) return RunProgram(app_ + "update", options.args, root_, extra, unset);
    std::vector<std::string> args{"--net", app_ + "update"};
    args.insert(args.end(), options.args.begin(), options.args.end());
    return RunProgram("/usr/bin/unshare", args, root_, extra, unset);
  }

  static std::string Line(int64_t size, const std::string& name) {
    std::string s = std::to_string(size);
    return std::string(10 - s.size(), ' ') + s + " " + name + "\r\n";
  }

  void Serve(const std::string& name, const std::string& body) {
    server_.Set("/qvdist/UPDATE/" + name, {200, body});
  }

  // Every entry of the program's folder, apart from the program itself and
  // the updater's folder for partial downloads.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names = ListFolder(app_);
    std::erase(names, "update");
    std::erase(names, kParts);
    return names;
  }

  static constexpr const char* kParts = ".update-partial";

  std::vector<std::string> Requests(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (auto& n : names) paths.push_back("/qvdist/UPDATE/" + n);
    return paths;
  }

  TestHttpServer server_;
  TempDir tmp_;
  std::string root_;
  std::string app_;
  std::string base_;
};

TEST_F(UpdaterProgram, NothingToDoWhenEveryComponentHasItsListedSize) {
  UseServer();
  WriteFile(app_ + "dosdef.dat", "12345");
  WriteFile(app_ + "empty.dat", "");
  Serve("LIST.TXT", Line(5, "dosdef.dat") + Line(0, "empty.dat"));
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Total downloaded files: 0\n");
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT"}));
}

TEST_F(UpdaterProgram, FetchesMissingAndResizedComponentsOnly) {
  UseServer();
  WriteFile(app_ + "same.dat", "abc");
  WriteFile(app_ + "resized.dat", "old contents");
  Serve("LIST.TXT", Line(3, "same.dat") + Line(7, "resized.dat") + Line(4, "missing.dat") +
                        "\r\n");  // a blank last line names nothing
  Serve("SAME.DAT", "xyz");
  Serve("RESIZED.DAT", "new one");
  Serve("MISSING.DAT", "here");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "Copying: " + base_ + "resized.dat\nCopying: " + base_ + "missing.dat\n");
  EXPECT_EQ(o.err, "Total downloaded files: 2\n");
  EXPECT_EQ(ReadFile(app_ + "same.dat"), "abc");
  EXPECT_EQ(ReadFile(app_ + "resized.dat"), "new one");
  EXPECT_EQ(ReadFile(app_ + "missing.dat"), "here");
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "RESIZED.DAT", "MISSING.DAT"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list.txt", "missing.dat", "resized.dat",
                                                 "same.dat", "update.ini"}));
}

TEST_F(UpdaterProgram, RequestsUpperCaseAndStoresTheNameAsListed) {
  UseServer();
  Serve("LIST.TXT", Line(6, "w32Def.dat"));
  Serve("W32DEF.DAT", "w32def");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "Copying: " + base_ + "w32Def.dat\n");
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "W32DEF.DAT"}));
  EXPECT_EQ(ReadFile(app_ + "w32Def.dat"), "w32def");
  EXPECT_FALSE(Exists(app_ + "W32DEF.DAT"));
}

TEST_F(UpdaterProgram, AFailedDownloadKeepsTheOldFileAndIsNotCounted) {
  UseServer();
  for (const char* name : {"cut.dat", "error.dat", "short.dat", "long.dat"})
    WriteFile(app_ + name, std::string("old ") + name);
  Serve("LIST.TXT", Line(4, "first.dat") + Line(3000, "cut.dat") + Line(10, "error.dat") +
                        Line(10, "short.dat") + Line(10, "long.dat") + Line(4, "last.dat"));
  Serve("FIRST.DAT", "1st!");
  server_.Set("/qvdist/UPDATE/CUT.DAT", {200, std::string(3000, 'c'), 1200});
  server_.Set("/qvdist/UPDATE/ERROR.DAT", {500, "0123456789"});
  Serve("SHORT.DAT", "012345678");
  Serve("LONG.DAT", "0123456789A");
  Serve("LAST.DAT", "end!");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "Copying: " + base_ + "first.dat\nCopying: " + base_ + "last.dat\n");
  for (const char* name : {"cut.dat", "error.dat", "short.dat", "long.dat"}) {
    EXPECT_EQ(ReadFile(app_ + name), std::string("old ") + name);
    EXPECT_NE(o.err.find(std::string("\n\"") + name + "\": "), std::string::npos) << name;
  }
  EXPECT_NE(o.err.find("These components could not be updated:"), std::string::npos);
  EXPECT_NE(o.err.find("status 500"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("9 bytes instead of the listed 10"), std::string::npos) << o.err;
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 2\n")) << o.err;
  EXPECT_EQ(ReadFile(app_ + "first.dat"), "1st!");
  EXPECT_EQ(ReadFile(app_ + "last.dat"), "end!");
  // No temporary file is left beside the components.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cut.dat", "error.dat", "first.dat", "last.dat",
                                                 "list.txt", "long.dat", "short.dat",
                                                 "update.ini"}));
}

TEST_F(UpdaterProgram, RefusesListedNamesThatLeaveTheFolder) {
  UseServer();
  // Whatever is asked for would be served, so only the name rules stand
  // between the list and the file system.
  server_.SetDefault({200, "pwned"});
  fs::create_directory(app_ + "lang");
  const std::string outside = root_ + "outside.txt";
  const std::string longName(300, 'n');
  Serve("LIST.TXT", Line(5, outside) + Line(5, "../escape.txt") + Line(5, "lang/../../up.txt") +
                        Line(5, "..") + Line(5, longName) + Line(5, "..\\back.txt") +
                        "         5 \r\n" + Line(5, "good.dat") + Line(5, "lang/en.qvl") +
                        Line(5, ".update-partial/.x.dat.part-abcdef") + Line(5, ".update-partial"));
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "Copying: " + base_ + "good.dat\nCopying: " + base_ + "lang/en.qvl\n");
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 2\n")) << o.err;
  for (const std::string& name : {outside, std::string("../escape.txt"),
                                  std::string("lang/../../up.txt"), std::string(".."),
                                  longName, std::string("..\\\\back.txt"), std::string(),
                                  std::string(".update-partial/.x.dat.part-abcdef"),
                                  std::string(".update-partial")})
    EXPECT_NE(o.err.find("\n\"" + name + "\": refused: "), std::string::npos) << name;
  EXPECT_NE(o.err.find("an absolute path is not allowed"), std::string::npos);
  EXPECT_NE(o.err.find("the name leads out of the folder"), std::string::npos);
  EXPECT_NE(o.err.find("the name is too long"), std::string::npos);
  EXPECT_NE(o.err.find("the name is empty"), std::string::npos);
  EXPECT_NE(o.err.find("the name is that of the folder for partial downloads"), std::string::npos);
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "GOOD.DAT", "LANG/EN.QVL"}));
  // Nothing new outside the program's folder.
  EXPECT_EQ(ListFolder(root_), std::vector<std::string>{"app"});
  EXPECT_EQ(ReadFile(app_ + "lang/en.qvl"), "pwned");
}

// Names from the server's list reach the console escaped like the other
// programs' rows: a control sequence, a C1 control or a direction override in a
// name is written out, never passed to the terminal.
TEST_F(UpdaterProgram, ListedNamesReachTheConsoleEscaped) {
  UseServer();
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"esc\x1b]0;owned\x07.dat", "esc\\x1B]0;owned\\x07.dat"},
      {"csi\xc2\x9b" "2J.dat", "csi\\xC2\\x9B" "2J.dat"},
      {"rlo\xe2\x80\xaetxt.exe", "rlo\\u{202E}txt.exe"},
      {"line\xe2\x80\xa8" "break.dat", "line\\u{2028}break.dat"},
  };
  std::string list;
  for (const Case& c : cases) list += Line(5, c.name);
  Serve("LIST.TXT", list);
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  for (const Case& c : cases) {
    EXPECT_EQ(o.err.find(c.name), std::string::npos) << c.shown;
    EXPECT_NE(o.err.find("\n\"" + c.shown + "\": "), std::string::npos) << c.shown << "\n" << o.err;
  }
  for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x80\xa8"}) {
    EXPECT_EQ(o.err.find(raw), std::string::npos);
    EXPECT_EQ(o.out.find(raw), std::string::npos);
  }
}

// A symbolic link in the program's folder never carries a download out of
// it: a linked folder on the way is refused, and a linked file is replaced
// by the downloaded one instead of being written through.
TEST_F(UpdaterProgram, SymbolicLinksNeverLeadADownloadOutOfTheFolder) {
  UseServer();
  server_.SetDefault({200, "pwned"});
  fs::create_directory(root_ + "elsewhere");
  fs::create_directory_symlink(root_ + "elsewhere", app_ + "lang");
  fs::create_directory_symlink(root_ + "elsewhere", app_ + "deep");
  fs::create_directory(root_ + "elsewhere/sub");
  WriteFile(root_ + "outside.dat", "keep me");
  fs::create_symlink(root_ + "outside.dat", app_ + "linked.dat");
  fs::create_directory(app_ + "real");
  Serve("LIST.TXT", Line(5, "lang/en.qvl") + Line(5, "deep/sub/x.dat") + Line(5, "linked.dat") +
                        Line(5, "real/ok.dat"));
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  for (const char* name : {"lang/en.qvl", "deep/sub/x.dat"})
    EXPECT_NE(o.err.find(std::string("\n\"") + name +
                         "\": refused: the name leads through a symbolic link"),
              std::string::npos)
        << name << "\n" << o.err;
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 2\n")) << o.err;
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "LINKED.DAT", "REAL/OK.DAT"}));
  EXPECT_EQ(ListFolder(root_ + "elsewhere"), std::vector<std::string>{"sub"});
  EXPECT_EQ(ListFolder(root_ + "elsewhere/sub"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(root_ + "outside.dat"), "keep me");
  EXPECT_FALSE(fs::is_symlink(app_ + "linked.dat"));
  EXPECT_EQ(ReadFile(app_ + "linked.dat"), "pwned");
  EXPECT_EQ(ReadFile(app_ + "real/ok.dat"), "pwned");
}

TEST_F(UpdaterProgram, ABadSizeFieldSkipsOnlyThatLine) {
  UseServer();
  WriteFile(app_ + "bad.dat", "old");
  Serve("LIST.TXT", "  12x45678 bad.dat\r\n" + Line(2, "ok.dat"));
  server_.SetDefault({200, "ok"});
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("\"bad.dat\": the listed size \"  12x45678\" is not a whole number"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(ReadFile(app_ + "bad.dat"), "old");
  EXPECT_EQ(ReadFile(app_ + "ok.dat"), "ok");
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 1\n")) << o.err;
}

TEST_F(UpdaterProgram, AReadOnlyComponentIsReportedAndLeftAlone) {
  UseServer();
  WriteFile(app_ + "ro.dat", "old");
  ASSERT_EQ(::chmod((app_ + "ro.dat").c_str(), 0444), 0);
  Serve("LIST.TXT", Line(3, "ro.dat") + Line(5, "rw.dat"));
  Serve("RW.DAT", "fresh");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;  // the right size: nothing to do
  EXPECT_EQ(ReadFile(app_ + "rw.dat"), "fresh");

  Serve("LIST.TXT", Line(4, "ro.dat"));
  Serve("RO.DAT", "new!");
  o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("\"ro.dat\": the existing file is read-only"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile(app_ + "ro.dat"), "old");
}

TEST_F(UpdaterProgram, NoServerAtAll) {
  // A port that was open a moment ago and is closed now.
  std::string base;
  {
    TestHttpServer gone;
    base = gone.Url("/qvdist/UPDATE/");
  }
  WriteFile(app_ + "update.ini", "[Windows]\r\nURL=" + base + "\r\n");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(o.err.starts_with("Error during update!\n" + base + "LIST.TXT: ")) << o.err;
  EXPECT_TRUE(o.err.ends_with("\nCannot retrieve component list.\n")) << o.err;
  EXPECT_EQ(Entries(), std::vector<std::string>{"update.ini"});
}

TEST_F(UpdaterProgram, AListLeftFromAnEarlierRunIsUsedWhenNoNewOneComes) {
  UseServer();
  const std::string oldList = Line(3, "old.dat");
  WriteFile(app_ + "list.txt", oldList);
  Serve("OLD.DAT", "old");
  // No LIST.TXT on the server: 404.
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);  // the server's list was not seen
  EXPECT_TRUE(o.err.starts_with("Error during update!\n" + base_ + "LIST.TXT: ")) << o.err;
  EXPECT_NE(o.err.find("status 404"), std::string::npos) << o.err;
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 1\n")) << o.err;
  EXPECT_EQ(ReadFile(app_ + "list.txt"), oldList);  // not overwritten by the error page
  EXPECT_EQ(ReadFile(app_ + "old.dat"), "old");

  // Once the server has a list again, it replaces the earlier one.
  const std::string newList = Line(3, "new.dat");
  Serve("LIST.TXT", newList);
  Serve("NEW.DAT", "new");
  o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "Total downloaded files: 1\n");
  EXPECT_EQ(ReadFile(app_ + "list.txt"), newList);
  EXPECT_EQ(ReadFile(app_ + "new.dat"), "new");
}

TEST_F(UpdaterProgram, AListThatCannotBeOpened) {
  UseServer();
  ASSERT_EQ(::mkfifo((app_ + "list.txt").c_str(), 0644), 0);
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.ends_with("\nCannot open component list.\n")) << o.err;
}

TEST_F(UpdaterProgram, ConsoleWithoutADisplayOrByTheSwitch) {
  UseServer();
  Serve("LIST.TXT", Line(2, "a.dat"));
  Serve("A.DAT", "aa");
  RunOptions noDisplay;
  noDisplay.args = {};
  ProcessResult o = Run(noDisplay);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "Total downloaded files: 1\n");

  // With a display named, the switch alone keeps windows away (the display
  // given here does not exist, so any attempt to open a window fails).
  RunOptions withSwitch;
  withSwitch.args = {"/console"};
  withSwitch.display = ":4711";
  o = Run(withSwitch);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "Total downloaded files: 0\n");

  // The updater takes no arguments: others are named and the run goes on.
  RunOptions unknown;
  unknown.args = {"/CONSOLE", "/NOSUCH"};
  o = Run(unknown);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "Ignored argument: /NOSUCH\nTotal downloaded files: 0\n");
}

TEST_F(UpdaterProgram, NoNetworkConnection) {
  // A documentation address: never contacted, since no network is up.
  WriteFile(app_ + "update.ini", "[Windows]\r\nURL=http://192.0.2.1/qvdist/UPDATE/\r\n");
  RunOptions isolated;
  isolated.ownNetwork = true;
  if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare program here";
  ProcessResult o = Run(isolated);
  if (o.err.starts_with("unshare:")) GTEST_SKIP() << "no network namespace here: " << o.err;
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err,
            "ORMA Quarvex Update for Windows 95-XP was unable to detect Internet connection.\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"update.ini"});

  // A name that merely begins like a loopback address is no server here.
  for (const char* url : {"http://127.0.0.1.example/qvdist/UPDATE/",
                          "http://localhost.example/qvdist/UPDATE/", "http://127.evil/"}) {
    WriteFile(app_ + "update.ini", std::string("[Windows]\r\nURL=") + url + "\r\n");
    o = Run(isolated);
    EXPECT_EQ(o.err,
              "ORMA Quarvex Update for Windows 95-XP was unable to detect Internet connection.\n")
        << url;
  }

  // A server on this machine needs no network: the run goes on to the
  // download (which finds nobody listening inside the namespace).
  WriteFile(app_ + "update.ini", "[Windows]\r\nURL=http://127.0.0.1:9/qvdist/UPDATE/\r\n");
  o = Run(isolated);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.starts_with("Error during update!\nhttp://127.0.0.1:9/qvdist/UPDATE/LIST.TXT: "))
      << o.err;
}

// The limits of a run, set low in update.ini so that the test is quick.
TEST_F(UpdaterProgram, ARunIsBoundedBySizeAndSpeed) {
  UseServer();
  WriteFile(app_ + "update.ini", "[Windows]\r\nURL=" + base_ +
                                     "\r\nMaxComponentSize=1000\r\nMinTransferSpeed=1024\r\n"
                                     "SlowTransferTime=1\r\n");
  Serve("LIST.TXT", Line(1001, "big.dat") + Line(600, "slow.dat") + Line(1000, "fits.dat"));
  Serve("BIG.DAT", std::string(1001, 'b'));
  Reply slow{200, std::string(600, 's')};
  slow.trickleEveryMs = 100;
  slow.trickleBytes = 10;  // about 100 bytes per second: six seconds if waited for
  server_.Set("/qvdist/UPDATE/SLOW.DAT", slow);
  Serve("FITS.DAT", std::string(1000, 'f'));
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "Copying: " + base_ + "fits.dat\n");
  EXPECT_NE(o.err.find("\"big.dat\": refused: the listed size of 1001 bytes is above the limit of "
                       "1000 bytes"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("\"slow.dat\": the transfer stayed below 1024 bytes per second for 1 seconds"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "SLOW.DAT", "FITS.DAT"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"fits.dat", "list.txt", "update.ini"}));
}

// A component that trickles in just above the lowest speed is given up on
// when the whole transfer takes longer than MaxTransferTime.
TEST_F(UpdaterProgram, ATransferThatTakesTooLongIsGivenUp) {
  UseServer();
  WriteFile(app_ + "update.ini", "[Windows]\r\nURL=" + base_ +
                                     "\r\nMinTransferSpeed=50\r\nSlowTransferTime=1\r\n"
                                     "MaxTransferTime=2\r\n");
  Serve("LIST.TXT", Line(800, "slow.dat") + Line(4, "fast.dat"));
  Reply slow{200, std::string(800, 's')};
  slow.trickleEveryMs = 100;
  slow.trickleBytes = 10;  // about 100 bytes per second: eight seconds if waited for
  server_.Set("/qvdist/UPDATE/SLOW.DAT", slow);
  Serve("FAST.DAT", "fast");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "Copying: " + base_ + "fast.dat\n");
  EXPECT_NE(o.err.find("\"slow.dat\": the transfer did not end within 2 seconds"), std::string::npos)
      << o.err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"fast.dat", "list.txt", "update.ini"}));
  EXPECT_EQ(ListFolder(app_ + kParts), std::vector<std::string>{});
}

// Without a limit in update.ini, a listed size above 512 MB is refused
// before anything is requested.
TEST_F(UpdaterProgram, AHugeListedSizeIsRefusedByDefault) {
  UseServer();
  Serve("LIST.TXT", Line(9999999999, "huge.dat") + Line(536870913, "over.dat") + Line(2, "ok.dat"));
  server_.SetDefault({200, "ok"});
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 2);
  for (const char* size : {"9999999999", "536870913"})
    EXPECT_NE(o.err.find(std::string("the listed size of ") + size +
                         " bytes is above the limit of 536870912 bytes"),
              std::string::npos)
        << o.err;
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 1\n")) << o.err;
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "OK.DAT"}));
}

// Starts the program in the background (output thrown away) and returns
// its process id.
pid_t StartInBackground(const std::string& program, const std::string& folder) {
  std::vector<std::string> env;
  const std::vector<std::string> unset{"DISPLAY",     "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY",
                                       "https_proxy", "HTTPS_PROXY",     "all_proxy",  "ALL_PROXY"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (std::find(unset.begin(), unset.end(), entry.substr(0, entry.find('='))) == unset.end())
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string console = "/CONSOLE";
  char* argv[] = {const_cast<char*>(program.c_str()), console.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The signals the tests send take their default course even where this
  // test runs with them ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

class UpdaterEnded : public UpdaterProgram {
 protected:
  // Starts a run whose one component comes slowly, and waits (up to ten
  // seconds) until the component's partial file is in the updater's folder
  // for partial downloads.
  pid_t StartSlowDownload() {
    UseServer();
    Serve("LIST.TXT", Line(100000, "slow.dat"));
    Reply slow{200, std::string(100000, 's')};
    slow.trickleEveryMs = 50;
    slow.trickleBytes = 100;
    server_.Set("/qvdist/UPDATE/SLOW.DAT", slow);
    pid_t pid = StartInBackground(app_ + "update", root_);
    for (int i = 0; i < 200 && PartFiles(".slow.dat.part-").empty(); ++i) ::usleep(50000);
    return pid;
  }
  std::vector<std::string> PartFiles(const std::string& prefix = ".") const {
    std::vector<std::string> parts;
    if (!Exists(app_ + kParts)) return parts;
    for (const std::string& name : ListFolder(app_ + kParts))
      if (name.starts_with(prefix) && name.find(".part-") != std::string::npos) parts.push_back(name);
    return parts;
  }
};

TEST_F(UpdaterEnded, InterruptOrTerminationRemovesThePartialFile) {
  for (int signal : {SIGINT, SIGTERM}) {
    pid_t pid = StartSlowDownload();
    ASSERT_EQ(PartFiles().size(), 1u) << strsignal(signal);
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (signal == SIGINT)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "Ctrl+C is a stopped run";
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"list.txt", "update.ini"})) << strsignal(signal);
    EXPECT_EQ(ListFolder(app_ + kParts), std::vector<std::string>{}) << strsignal(signal);
  }
}

TEST_F(UpdaterEnded, AKilledRunsPartialFileGoesAtTheNextStart) {
  pid_t pid = StartSlowDownload();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  std::vector<std::string> left = PartFiles();
  ASSERT_EQ(left.size(), 1u);
  // Files of others beside the components, named like partial files or not, stay.
  WriteFile(app_ + "slow.dat.part-abcdef", "not hidden, not ours");
  WriteFile(app_ + ".slow.dat.part-abcdef", "hidden, still not ours");

  Serve("LIST.TXT", "");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(ListFolder(app_ + kParts), std::vector<std::string>{});
  EXPECT_EQ(Entries(), (std::vector<std::string>{".slow.dat.part-abcdef", "list.txt",
                                                 "slow.dat.part-abcdef", "update.ini"}));
}

// Files named like partial downloads in the program folder and in a folder
// the list names are someone's own files: the run leaves them alone, and its
// own partial files never go there.
TEST_F(UpdaterProgram, FilesNamedLikePartialDownloadsBesideTheComponentsStay) {
  UseServer();
  fs::create_directory(app_ + "lang");
  for (const std::string& folder : {app_, app_ + "lang/"}) WriteFile(folder + ".notes.part-backup", "my notes");
  Serve("LIST.TXT", Line(3, "new.dat") + Line(2, "lang/en.qvl"));
  Serve("NEW.DAT", "new");
  Serve("LANG/EN.QVL", "en");
  ProcessResult o = Run();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  for (const std::string& folder : {app_, app_ + "lang/"})
    EXPECT_EQ(ReadFile(folder + ".notes.part-backup"), "my notes") << folder;
  EXPECT_EQ(Entries(), (std::vector<std::string>{".notes.part-backup", "lang", "list.txt", "new.dat",
                                                 "update.ini"}));
  EXPECT_EQ(ListFolder(app_ + "lang"), (std::vector<std::string>{".notes.part-backup", "en.qvl"}));
  // The folder for partial downloads is the updater's alone, and empty.
  struct stat st;
  ASSERT_EQ(::lstat((app_ + kParts).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(ListFolder(app_ + kParts), std::vector<std::string>{});
}

// A folder of that name that is not the updater's own is neither used nor
// cleaned: the run ends before anything is fetched.
TEST_F(UpdaterProgram, AFolderForPartialDownloadsThatIsNotItsOwnEndsTheRun) {
  UseServer();
  Serve("LIST.TXT", Line(3, "new.dat"));
  Serve("NEW.DAT", "new");
  const std::string parts = app_ + kParts;
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a link", [&] { fs::create_directory_symlink(root_ + "elsewhere", parts); }, "it is not a folder"},
      {"open to all", [&] { fs::create_directory(parts); ::chmod(parts.c_str(), 0777); },
       "others have permissions on it"},
      {"another user's", [&] { fs::create_directory(parts); ::chmod(parts.c_str(), 0700);
                               ASSERT_EQ(::chown(parts.c_str(), 65534, 65534), 0); },
       "it belongs to another user"},
  };
  fs::create_directory(root_ + "elsewhere");
  ::chmod((root_ + "elsewhere").c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && ::geteuid() != 0) {
      std::printf("[  SKIPPED ] another user's folder: not root here\n");
      continue;
    }
    fs::remove_all(parts);
    c.make();
    const std::string there = Exists(parts + "/") ? parts + "/" : root_ + "elsewhere/";
    WriteFile(there + ".x.dat.part-abcdef", "someone's");
    ProcessResult o = Run();
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "Error during update!\nthe folder " + parts + "/ is not this user's own (" + c.reason + ")\n");
    EXPECT_EQ(ReadFile(there + ".x.dat.part-abcdef"), "someone's");
    EXPECT_FALSE(Exists(app_ + "new.dat"));
    // Nothing was written anywhere else.
    EXPECT_EQ(ListFolder(there), std::vector<std::string>{".x.dat.part-abcdef"});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"update.ini"}));
    fs::remove(there + ".x.dat.part-abcdef");
  }
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace qv::test

// The real `update` program, copied into a temporary folder and run in
// console mode against a real HTTP server on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/updater/http_server.h"
#include "tests/updater/test_folder.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args{"/CONSOLE"};
  std::string display;          // DISPLAY for the child; empty leaves it unset
  bool ownNetwork = false;      // run in a network namespace of its own
};

constexpr int kNoNamespace = 99;

// The layout: <root>/app/update, so that anything written outside the
// program's folder lands in <root> where the tests can see it.
class UpdaterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = root_.Path() + "app/";
    fs::create_directory(app_);
    fs::copy_file(std::string(QV_BIN_DIR) + "/update", app_ + "update");
  }

  // update.ini pointing at the test server.
  void UseServer(const std::string& path = "/qvdist/UPDATE/") {
    base_ = server_.Url(path);
    WriteFile(app_ + "update.ini", "[Windows]\r\nURL=" + base_ + "\r\nLogDetails=No\r\n");
  }

  Outcome Run(const RunOptions& options = RunOptions()) {
    const std::string outPath = root_.Path() + "stdout.txt";
    const std::string errPath = root_.Path() + "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string v = *e;
      std::string key = v.substr(0, v.find('='));
      std::string lower = key;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || lower.find("proxy") != std::string::npos)
        continue;
      env.push_back(v);
    }
    if (!options.display.empty()) env.push_back("DISPLAY=" + options.display);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = app_ + "update";
    std::vector<std::string> args{program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // A folder other than the program's, so nothing may rely on it.
      if (::chdir(root_.Path().c_str()) != 0) ::_exit(98);
      if (options.ownNetwork && ::unshare(CLONE_NEWNET) != 0) ::_exit(kNoNamespace);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(97);
    }
    Outcome o;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "update did not end within 60 s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return o;
  }

  static std::string Line(int64_t size, const std::string& name) {
    std::string s = std::to_string(size);
    return std::string(10 - s.size(), ' ') + s + " " + name + "\r\n";
  }

  void Serve(const std::string& name, const std::string& body) {
    server_.Set("/qvdist/UPDATE/" + name, {200, body});
  }

  // Every entry of the program's folder, apart from the program itself.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(app_))
      if (e.path().filename() != "update") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> Requests(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (auto& n : names) paths.push_back("/qvdist/UPDATE/" + n);
    return paths;
  }

  TestHttpServer server_;
  TempFolder root_;
  std::string app_;
  std::string base_;
};

TEST_F(UpdaterProgram, NothingToDoWhenEveryComponentHasItsListedSize) {
  UseServer();
  WriteFile(app_ + "dosdef.dat", "12345");
  WriteFile(app_ + "empty.dat", "");
  Serve("LIST.TXT", Line(5, "dosdef.dat") + Line(0, "empty.dat"));
  Outcome o = Run();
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
  Outcome o = Run();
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
  Outcome o = Run();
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
  Outcome o = Run();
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
  const std::string outside = root_.Path() + "outside.txt";
  const std::string longName(300, 'n');
  Serve("LIST.TXT", Line(5, outside) + Line(5, "../escape.txt") + Line(5, "lang/../../up.txt") +
                        Line(5, "..") + Line(5, longName) + Line(5, "..\\back.txt") +
                        "         5 \r\n" + Line(5, "good.dat") + Line(5, "lang/en.qvl"));
  Outcome o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "Copying: " + base_ + "good.dat\nCopying: " + base_ + "lang/en.qvl\n");
  EXPECT_TRUE(o.err.ends_with("Total downloaded files: 2\n")) << o.err;
  for (const std::string& name : {outside, std::string("../escape.txt"),
                                  std::string("lang/../../up.txt"), std::string(".."),
                                  longName, std::string("..\\back.txt"), std::string()})
    EXPECT_NE(o.err.find("\n\"" + name + "\": refused: "), std::string::npos) << name;
  EXPECT_NE(o.err.find("an absolute path is not allowed"), std::string::npos);
  EXPECT_NE(o.err.find("the name leads out of the folder"), std::string::npos);
  EXPECT_NE(o.err.find("the name is too long"), std::string::npos);
  EXPECT_NE(o.err.find("the name is empty"), std::string::npos);
  EXPECT_EQ(server_.Requests(), Requests({"LIST.TXT", "GOOD.DAT", "LANG/EN.QVL"}));
  // Nothing new outside the program's folder.
  std::vector<std::string> rootEntries;
  for (auto& e : fs::directory_iterator(root_.Path()))
    rootEntries.push_back(e.path().filename().string());
  EXPECT_EQ(rootEntries, std::vector<std::string>{"app"});
  EXPECT_EQ(ReadFile(app_ + "lang/en.qvl"), "pwned");
}

TEST_F(UpdaterProgram, ABadSizeFieldSkipsOnlyThatLine) {
  UseServer();
  WriteFile(app_ + "bad.dat", "old");
  Serve("LIST.TXT", "  12x45678 bad.dat\r\n" + Line(2, "ok.dat"));
  server_.SetDefault({200, "ok"});
  Outcome o = Run();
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
  Outcome o = Run();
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
  Outcome o = Run();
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
  Outcome o = Run();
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
  Outcome o = Run();
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.ends_with("\nCannot open component list.\n")) << o.err;
}

TEST_F(UpdaterProgram, ConsoleWithoutADisplayOrByTheSwitch) {
  UseServer();
  Serve("LIST.TXT", Line(2, "a.dat"));
  Serve("A.DAT", "aa");
  RunOptions noDisplay;
  noDisplay.args = {};
  Outcome o = Run(noDisplay);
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

  RunOptions unknown;
  unknown.args = {"/CONSOLE", "/NOSUCH"};
  o = Run(unknown);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "Unknown argument: /NOSUCH\n");
}

TEST_F(UpdaterProgram, NoNetworkConnection) {
  // A documentation address: never contacted, since no network is up.
  WriteFile(app_ + "update.ini", "[Windows]\r\nURL=http://192.0.2.1/qvdist/UPDATE/\r\n");
  RunOptions isolated;
  isolated.ownNetwork = true;
  Outcome o = Run(isolated);
  if (o.exitCode == kNoNamespace) GTEST_SKIP() << "no network namespace may be created here";
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err,
            "ORMA Quarvex Update for Windows 95-XP was unable to detect Internet connection.\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"update.ini"});
}

}  // namespace
}  // namespace qv::test

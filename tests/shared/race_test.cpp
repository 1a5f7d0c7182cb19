// Both programs run by root over a tree that another, unprivileged user owns
// and changes while they run: a folder swapped for a symbolic link to a
// root-owned folder, again and again or right after crc.dat was read. Nothing
// outside the tree may be deleted, renamed or written. Also: trees deeper than
// the descriptor limit, the log and output list refusing links, and files
// behind a folder the user may not search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <set>

#include "tests/support/test_support.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;
constexpr int kRuns = 20;
using test::kEicar;

// prefix + i + suffix (built in steps: GCC 12 warns falsely on the one-line form).
std::string Numbered(const char* prefix, int i, const char* suffix) {
  std::string name = prefix;
  name += std::to_string(i);
  name += suffix;
  return name;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename());
  return names;
}

// A little-endian crc.dat record naming `path` with length and sum 1, so that
// the file it names always reads as changed.
std::string ChangedRecord(const std::string& path) {
  std::string r(272, '\0');
  r[0] = static_cast<char>(path.size());
  r.replace(1, path.size(), path);
  r[256] = 1;
  r[264] = 1;
  return r;
}

// The attacker: race_swapper as the unprivileged user, running until Stop.
class Attacker {
 public:
  // Starts `race_swapper args...`; true once it said it is ready.
  bool Start(const std::string& swapper, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups", swapper};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
      ::close(out[0]);
      pid_ = -1;
      return false;
    }
    char buffer[16] = {};
    ssize_t n = ::read(out[0], buffer, sizeof buffer - 1);
    ::close(out[0]);
    return n > 0 && std::string(buffer).rfind("ready", 0) == 0;
  }
  ~Attacker() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class RaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the race tests need root to play the victim";
    // Everything the other user touches must be reachable for it.
    ::chmod(base_.path().c_str(), 0755);
    fs::create_directories(program_);
    for (const char* p : {"qvscan", "qvcheck"}) fs::copy_file(test::BinDir() + "/" + p, program_ + "/" + p);
    fs::copy_file(QV_RACE_SWAPPER, program_ + "/race_swapper");
    for (const char* p : {"qvscan", "qvcheck", "race_swapper"}) ::chmod((program_ + "/" + p).c_str(), 0755);
    ::chmod(program_.c_str(), 0755);
    fs::create_directories(work_);
    auto probe = test::RunProgram("/usr/bin/setpriv",
                                  {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   program_ + "/race_swapper"},
                                  work_);
    if (probe.exitCode != 64) GTEST_SKIP() << "no unprivileged user can be made here";
  }

  // A fresh tree owned by the other user, and a root-owned folder outside it.
  void FreshTree() {
    std::error_code ec;
    fs::remove_all(tree_, ec);
    fs::remove_all(victim_, ec);
    fs::create_directories(tree_ + "/d");
    fs::create_directories(victim_);
    ::chmod(victim_.c_str(), 0755);
    fs::create_directory_symlink(victim_, tree_ + "/l");
  }
  void GiveTreeToTheOtherUser() {
    for (const auto& e : fs::recursive_directory_iterator(tree_))
      EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    EXPECT_EQ(::lchown(tree_.c_str(), kNobody, kNobody), 0) << tree_;
  }
  // After the attack: d is the real folder again.
  void Settle() {
    if (fs::is_symlink(tree_ + "/d"))
      ::renameat2(AT_FDCWD, (tree_ + "/d").c_str(), AT_FDCWD, (tree_ + "/l").c_str(), RENAME_EXCHANGE);
  }

  test::ProcessResult Run(const char* program, std::vector<std::string> args) {
    args.push_back("/CONSOLE");
    return test::RunProgram(program_ + "/" + program, args, work_);
  }

  std::string Swapper() const { return program_ + "/race_swapper"; }

  TempDir base_;
  std::string program_ = base_.path() + "/program";
  std::string work_ = base_.path() + "/work";
  std::string tree_ = base_.path() + "/tree";
  std::string victim_ = base_.path() + "/victim";
};

TEST_F(RaceTest, CheckerActsOnlyInTheFolderWhoseCrcDatItRead) {
  for (const char* action : {"/CFD", "/CFR"}) {
    for (int run = 0; run < kRuns; ++run) {
      FreshTree();
      std::string records;
      std::set<std::string> victims;
      for (int i = 0; i < 50; ++i) {
        const std::string name = Numbered("f", i, ".exe");
        WriteFile(tree_ + "/d/" + name, "user " + std::to_string(i));
        WriteFile(victim_ + "/" + name, "root " + std::to_string(i));
        records += ChangedRecord(tree_ + "/d/" + name);
        victims.insert(name);
      }
      WriteFile(tree_ + "/d/crc.dat", records);
      GiveTreeToTheOtherUser();

      Attacker attacker;
      ASSERT_TRUE(attacker.Start(Swapper(), {"inotify", tree_ + "/d/crc.dat", tree_ + "/d",
                                             tree_ + "/l", "10"}));
      auto r = Run("qvcheck", {tree_, "/TC", action});
      attacker.Stop();
      Settle();
      ASSERT_EQ(Names(victim_), victims) << action << " run " << run << "\n" << r.out;
      for (int i = 0; i < 50; ++i)
        ASSERT_EQ(ReadFile(victim_ + "/f" + std::to_string(i) + ".exe"), "root " + std::to_string(i));
    }
  }
}

TEST_F(RaceTest, ScanActsOnlyOnTheFilesItTestedInsideTheTree) {
  for (const char* action : {"/IFD", "/IFR"}) {
    for (int run = 0; run < kRuns; ++run) {
      FreshTree();
      std::set<std::string> victims;
      for (int i = 0; i < 100; ++i) {
        const std::string name = Numbered("x", i, ".com");
        WriteFile(tree_ + "/d/" + name, kEicar);
        WriteFile(victim_ + "/" + name, kEicar);
        victims.insert(name);
      }
      GiveTreeToTheOtherUser();
      Attacker attacker;
      ASSERT_TRUE(attacker.Start(Swapper(), {"loop", tree_ + "/d", tree_ + "/l", "20"}));
      auto r = Run("qvscan", {tree_, action, "/TM-"});
      attacker.Stop();
      Settle();
      ASSERT_EQ(Names(victim_), victims) << action << " run " << run << "\n" << r.out;
    }
  }
}

TEST_F(RaceTest, WalksNeverEnterASwappedFolder) {
  // The window between looking at a folder and entering it is short, so
  // each run walks the tree several times while the folder flips.
  constexpr int kWalksPerRun = 15;
  for (int run = 0; run < kRuns; ++run) {
    FreshTree();
    fs::create_directories(victim_ + "/s");
    std::set<std::string> victims;
    for (int i = 0; i < 20; ++i) {
      const std::string name = Numbered("y", i, ".com");
      WriteFile(victim_ + "/s/" + name, kEicar);
      victims.insert(name);
    }
    WriteFile(tree_ + "/d/own.exe", "own");
    GiveTreeToTheOtherUser();
    Attacker attacker;
    ASSERT_TRUE(attacker.Start(Swapper(), {"loop", tree_ + "/d", tree_ + "/l", "30"}));
    std::string seen;
    for (int walk = 0; walk < kWalksPerRun; ++walk) {
      seen += Run("qvscan", {tree_, "/IFR", "/TM-"}).out;
      if (walk % 5 == 0) seen += Run("qvcheck", {tree_, "/CC"}).out;
    }
    attacker.Stop();
    Settle();
    // Nothing there was changed, written, or even seen.
    ASSERT_EQ(Names(victim_ + "/s"), victims) << "run " << run << "\n" << seen;
    ASSERT_EQ(seen.find("/s/"), std::string::npos) << "run " << run << "\n" << seen;
  }
}

TEST_F(RaceTest, CreateNeverWritesIntoASwappedFolder) {
  for (int run = 0; run < kRuns; ++run) {
    FreshTree();
    WriteFile(victim_ + "/keep.exe", "root");
    WriteFile(victim_ + "/keep.com", "root");
    for (int i = 0; i < 20; ++i) WriteFile(tree_ + "/d/p" + std::to_string(i) + ".exe", "program");
    WriteFile(tree_ + "/d/keep.exe", "user");
    WriteFile(tree_ + "/d/keep.com", "user");
    GiveTreeToTheOtherUser();
    Attacker attacker;
    ASSERT_TRUE(attacker.Start(Swapper(), {"loop", tree_ + "/d", tree_ + "/l", "20"}));
    auto r = Run("qvcheck", {tree_, "/CC", "/CVD"});
    attacker.Stop();
    Settle();
    ASSERT_EQ(Names(victim_), (std::set<std::string>{"keep.com", "keep.exe"}))
        << "run " << run << "\n" << r.out;
  }
}

TEST_F(RaceTest, CheckerWorksInTheLocalityItWalkedWhenItsNameIsSwapped) {
  // The locality's own name lies in a folder of the other user, who swaps it
  // for a link to a root-owned folder as soon as the walk has listed it. The
  // locality itself comes last in the run, long after that.
  const std::string home = base_.path() + "/home";
  const std::string locality = home + "/tree";
  for (int run = 0; run < kRuns; ++run) {
    FreshTree();
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::create_directories(locality);
    fs::create_directory_symlink(victim_, home + "/l");
    WriteFile(victim_ + "/keep.exe", "root");
    WriteFile(victim_ + "/keep.com", "root");
    WriteFile(locality + "/keep.exe", "user");
    WriteFile(locality + "/keep.com", "user");
    for (int d = 0; d < 20; ++d) {
      const std::string sub = locality + "/" + Numbered("s", d, "/");
      fs::create_directories(sub);
      for (int i = 0; i < 20; ++i) WriteFile(sub + Numbered("p", i, ".exe"), "program");
    }
    for (const auto& e : fs::recursive_directory_iterator(home))
      ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    ASSERT_EQ(::lchown(home.c_str(), kNobody, kNobody), 0) << home;

    Attacker attacker;
    ASSERT_TRUE(attacker.Start(Swapper(), {"inotify", locality, locality, home + "/l", "10"}));
    auto r = Run("qvcheck", {locality, "/CC", "/CVD"});
    attacker.Stop();
    ASSERT_EQ(Names(victim_), (std::set<std::string>{"keep.com", "keep.exe"}))
        << "run " << run << "\n" << r.out;
    // The walked folder, now named l, got its record.
    ASSERT_TRUE(fs::exists(home + "/l/crc.dat")) << "run " << run << "\n" << r.out;
  }
}

// ---- without an attacker ----

class DeepAndRefused : public RaceTest {};

TEST_F(DeepAndRefused, TwoThousandLevelsAreWalkedWholeWithSixtyFourDescriptors) {
  // Built through descriptors: each level is one "a".
  std::string bottom = tree_;
  fs::create_directories(tree_);
  int fd = ::open(tree_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 2000; ++level) {
    ASSERT_EQ(::mkdirat(fd, "a", 0755), 0);
    int next = ::openat(fd, "a", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    bottom += "/a";
  }
  int file = ::openat(fd, "deep.com", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, kEicar.data(), kEicar.size()), static_cast<ssize_t>(kEicar.size()));
  ::close(file);
  ASSERT_LT(bottom.size() + 10, 4096u);

  auto limited = [&](const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "ulimit -n 64 && exec \"$0\" \"$@\"", program_ + "/" + program});
    args.push_back("/CONSOLE");
    return test::RunProgram("/bin/sh", args, work_);
  };
  auto scan = limited("qvscan", {tree_, "/TM-"});
  EXPECT_NE(scan.out.find(bottom + "/deep.com\t infected with EICAR Test File"), std::string::npos)
      << scan.out.substr(0, 300) << scan.err;

  auto create = limited("qvcheck", {tree_, "/CC"});
  EXPECT_EQ(::faccessat(fd, "crc.dat", F_OK, 0), 0) << create.err;
  EXPECT_NE(create.out.find(bottom + "/\tfile crc.dat created"), std::string::npos);
  ::close(fd);
}

TEST_F(DeepAndRefused, LogAndOutputListNeverFollowALink) {
  fs::create_directories(tree_);
  WriteFile(tree_ + "/app.exe", "program");
  WriteFile(victim_ + "-target", "root's file\n");
  const std::string target = victim_ + "-target";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string link;
  };
  const Case cases[] = {
      {"qvscan", {tree_, "/TM-"}, work_ + "/qvscan.log"},
      {"qvcheck", {tree_, "/CC"}, work_ + "/qvcheck.log"},
      {"qvcheck", {tree_, "/CC", "/@o=" + work_ + "/out.txt"}, work_ + "/out.txt"},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove(c.link, ec);
    fs::create_symlink(target, c.link);
    auto r = Run(c.program, c.args);
    EXPECT_EQ(ReadFile(target), "root's file\n") << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    // The error names the file (as it was given) and why it was refused.
    const std::string name = fs::path(c.link).filename();
    EXPECT_NE(r.err.find(name + ": is a symbolic link"), std::string::npos) << c.link << ": " << r.err;
    EXPECT_EQ(r.exitCode, 2) << c.link;
    fs::remove(c.link, ec);
  }
}

TEST_F(DeepAndRefused, FilesBehindAFolderThatCannotBeSearchedAreLoggedAsUnreadable) {
  // Run by the unprivileged user, for whom the permission bits hold.
  fs::create_directories(tree_ + "/nosearch");
  fs::create_directories(tree_ + "/nolist");
  WriteFile(tree_ + "/nosearch/hidden.exe", "x");
  WriteFile(tree_ + "/nolist/unseen.exe", "x");
  ::chmod((tree_ + "/nosearch").c_str(), 0644);  // may list, may not open what is inside
  ::chmod((tree_ + "/nolist").c_str(), 0311);    // may not even list
  ::chmod(work_.c_str(), 0777);
  auto r = test::RunProgram("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups",
                             program_ + "/qvscan", tree_, "/TM-", "/CONSOLE"},
                            work_);
  const std::string log = ReadFile(work_ + "/qvscan.log");
  EXPECT_NE(log.find(tree_ + "/nosearch/hidden.exe file could not be read\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(tree_ + "/nolist/ folder could not be read\r\n"), std::string::npos) << log;
  // A list line behind the same folder: unreadable, not missing.
  WriteFile(work_ + "/list.txt", tree_ + "/nosearch/hidden.exe\n");
  ::chmod((work_ + "/list.txt").c_str(), 0644);
  ::unlink((work_ + "/qvscan.log").c_str());
  r = test::RunProgram("/usr/bin/setpriv",
                       {"--reuid=65534", "--regid=65534", "--clear-groups", program_ + "/qvscan",
                        "/@l=" + work_ + "/list.txt", "/TM-", "/CONSOLE"},
                       work_);
  EXPECT_NE(ReadFile(work_ + "/qvscan.log").find(tree_ + "/nosearch/hidden.exe file could not be read"),
            std::string::npos);
}

}  // namespace
}  // namespace qv

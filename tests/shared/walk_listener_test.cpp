// What a walk tells its listener, and that listing ahead changes nothing of
// it: the same list, the same calls in the same order, no thread or
// descriptor left behind.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shared/walk.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using qv::ListAhead;
using qv::WalkScope;
using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

constexpr uid_t kNobody = 65534;

// Writes down every call, in order; says stop once `stopAfter` entries were
// passed (never when negative). `onPass` runs at each pass.
class Recorder : public qv::WalkListener {
 public:
  int stopAfter = -1;
  int passes = 0;
  std::vector<std::string> calls;
  std::function<void(int)> onPass;

  bool GoOn() override {
    const bool on = stopAfter < 0 || passes < stopAfter;
    calls.push_back(on ? "go" : "stop");
    return on;
  }
  void EntryPassed() override {
    ++passes;
    calls.push_back("pass");
    if (onPass) onPass(passes);
  }
  void FolderNotRead(const std::string& folder, int error) override {
    calls.push_back("not read " + folder + " " + std::to_string(error));
  }
  std::vector<std::string> NotRead() const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("not read ", 0) == 0) out.push_back(c);
    return out;
  }
};

// One walk as text: every listener call, the list, and whether it stopped.
struct Walked {
  std::vector<std::string> calls;
  std::vector<std::string> list;
  bool stopped = false;
  std::string Text() const {
    std::string text = stopped ? "stopped\n" : "ended\n";
    for (const std::string& c : calls) text += c + "\n";
    text += "--\n";
    for (const std::string& p : list) text += p + "\n";
    return text;
  }
};

enum class Collect { kFiles, kFolders };

Walked WalkHere(const std::string& start, Collect what, ListAhead ahead, int stopAfter = -1,
                WalkScope scope = WalkScope::kAcrossFileSystems, const std::function<void(int)>& onPass = {}) {
  Recorder recorder;
  recorder.stopAfter = stopAfter;
  recorder.onPass = onPass;
  Walked w;
  if (what == Collect::kFiles) {
    qv::ScanFiles files;
    w.stopped = qv::CollectFiles(start, false, recorder, files, scope, ahead);
    w.list = files.ScanFileList.Paths();
  } else {
    qv::PathList folders;
    w.stopped = qv::CollectFolders(start, false, recorder, folders, scope, ahead);
    w.list = folders.Paths();
  }
  w.calls = recorder.calls;
  return w;
}

// Runs `work` in a child process and returns what it wrote, or "" with
// `skipped` set when the child could not be set up as asked: `asNobody`
// drops to uid 65534 when running as root (a folder without permission is
// then unreadable), `ownMounts` gives the child its own mount table.
std::string InChild(const std::function<std::string()>& work, bool asNobody, bool ownMounts, std::string& skipped) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return skipped = "no pipe", "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    auto say = [&](const std::string& text, int status) {
      size_t at = 0;
      while (at < text.size()) {
        const ssize_t n = ::write(pipeFds[1], text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      ::_exit(status);
    };
    if (ownMounts && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      say("no mount namespace", 3);
    if (asNobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      say("cannot become uid 65534", 3);
    say(work(), 0);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 3) {
    skipped = out.empty() ? "the child failed" : out;
    return "";
  }
  return out;
}

// A temporary folder the unprivileged user may walk (mkdtemp makes it 0700).
class OpenTempDir : public TempDir {
 public:
  OpenTempDir() { ::chmod(path().c_str(), 0755); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
  return lines;
}

// WalkHere, in a child process where the walk may list ahead: the threads'
// memory arenas then never reach this process (a test of running out of
// memory here counts on there being none).
Walked WalkOnce(const std::string& start, Collect what, ListAhead ahead, int stopAfter = -1,
                WalkScope scope = WalkScope::kAcrossFileSystems, const std::function<void(int)>& onPass = {}) {
  if (ahead == ListAhead::kOff) return WalkHere(start, what, ahead, stopAfter, scope, onPass);
  std::string skipped;
  const std::string text = InChild(
      [&] {
        const Walked w = WalkHere(start, what, ahead, stopAfter, scope, onPass);
        std::string out = (w.stopped ? "1\n" : "0\n") + std::to_string(w.calls.size()) + "\n";
        for (const std::string& c : w.calls) out += c + "\n";
        for (const std::string& p : w.list) out += p + "\n";
        return out;
      },
      false, false, skipped);
  EXPECT_TRUE(skipped.empty()) << skipped;
  const std::vector<std::string> lines = Lines(text);
  Walked w;
  if (lines.size() < 2) return w;
  w.stopped = lines[0] == "1";
  const size_t calls = std::stoul(lines[1]);
  if (lines.size() < 2 + calls) return w;
  w.calls.assign(lines.begin() + 2, lines.begin() + 2 + static_cast<std::ptrdiff_t>(calls));
  w.list.assign(lines.begin() + 2 + static_cast<std::ptrdiff_t>(calls), lines.end());
  return w;
}

size_t Count(const std::vector<std::string>& v, const std::string& what) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), what));
}

// Whether every thread of this process but the calling (main) one holds off
// Ctrl+C and termination, so that their handlers run where the program
// expects them.
bool HelpersHoldSignals() {
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    if (e.path().filename() == std::to_string(::getpid())) continue;
    std::ifstream status(e.path() / "status");
    std::string line;
    unsigned long long held = 0;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0) held = std::stoull(line.substr(7), nullptr, 16);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
      if ((held & (1ull << (number - 1))) == 0) return false;
  }
  return true;
}

// The walk's threads listing ahead, by their name.
size_t ThreadCount() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(e.path() / "comm"), name);
    n += name == "qv-walk-ahead";
  }
  return n;
}

std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> fds;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) fds.push_back(e.path().filename());
  std::sort(fds.begin(), fds.end());
  return fds;
}

// What the walk tells its listener, with and without listing ahead: a stop
// after the Nth entry, a folder it may not read, a folder swapped for a link
// as the walk reaches it, mount points and pseudo file systems.
TEST(WalkListenerTest, TellsStopsUnreadableFoldersLinksAndMountRules) {
  for (const ListAhead ahead : {ListAhead::kOff, ListAhead::kAlways}) {
    SCOPED_TRACE(ahead == ListAhead::kOff ? "ahead off" : "ahead always");

    // Stop at the Nth entry: N passes, then the walk ends with a prefix of the full list.
    {
      TempDir dir;
      for (int i = 0; i < 40; ++i) fs::create_directories(dir / ("d" + std::to_string(i) + "/x"));
      for (int i = 0; i < 40; ++i) WriteFile(dir / ("d" + std::to_string(i) + "/x/f"), "");
      const Walked whole = WalkOnce(dir.path(), Collect::kFiles, ahead);
      ASSERT_EQ(whole.list.size(), 40u);
      for (const Collect what : {Collect::kFiles, Collect::kFolders}) {
        const Walked full = WalkOnce(dir.path(), what, ahead);
        const Walked cut = WalkOnce(dir.path(), what, ahead, 7);
        EXPECT_TRUE(cut.stopped);
        EXPECT_FALSE(full.stopped);
        EXPECT_EQ(Count(cut.calls, "pass"), 7u);
        EXPECT_EQ(cut.calls.back(), "stop");
        EXPECT_LT(cut.list.size(), full.list.size());
        EXPECT_TRUE(std::equal(cut.list.begin(), cut.list.end(), full.list.begin()));
        if (what == Collect::kFolders) {
          EXPECT_EQ(cut.list.size(), 7u);  // a pass per folder found
        }
      }
    }

    // A folder the user may not read: told once, with its errno; the rest is walked.
    {
      OpenTempDir dir;
      fs::create_directories(dir / "open/locked/inner");
      WriteFile(dir / "open/locked/inner/hidden.txt", "");
      WriteFile(dir / "open/seen.txt", "");
      ASSERT_EQ(::chmod((dir / "open/locked").c_str(), 0), 0);
      std::string skipped;
      const std::string out = InChild(
          [&] {
            std::string text;
            for (const Collect what : {Collect::kFiles, Collect::kFolders}) {
              const Walked w = WalkHere(dir.path(), what, ahead);
              for (const std::string& c : w.calls)
                if (c.rfind("not read", 0) == 0) text += c + "\n";
              for (const std::string& p : w.list) text += p + "\n";
            }
            return text;
          },
          true, false, skipped);
      ::chmod((dir / "open/locked").c_str(), 0755);
      if (!skipped.empty()) {
        ADD_FAILURE() << skipped;
      } else {
        const std::string notRead = "not read " + dir / "open/locked/ " + std::to_string(EACCES);
        EXPECT_EQ(Lines(out), (std::vector<std::string>{notRead, dir / "open/seen.txt", notRead, dir / "open/"}));
      }
    }

    // A folder swapped for a link to another folder while the walk goes:
    // never followed. Without listing ahead the swap lands before the folder
    // is opened, which is then told as not read.
    {
      TempDir dir;
      fs::create_directories(dir / "tree/sub");
      fs::create_directories(dir / "elsewhere");
      WriteFile(dir / "tree/sub/inner.txt", "");
      WriteFile(dir / "elsewhere/secret.txt", "");
      for (int i = 0; i < 5; ++i) WriteFile(dir / ("tree/f" + std::to_string(i)), "");
      bool swapped = false;
      const Walked w = WalkOnce(dir / "tree", Collect::kFiles, ahead, -1, WalkScope::kAcrossFileSystems, [&](int) {
        if (swapped) return;
        swapped = true;
        fs::rename(dir / "tree/sub", dir / "moved");
        fs::create_directory_symlink(dir / "elsewhere", dir / "tree/sub");
      });
      ASSERT_TRUE(fs::is_symlink(dir / "tree/sub"));  // swapped (in the walk's process)
      for (const std::string& p : w.list) EXPECT_EQ(p.find("secret"), std::string::npos) << p;
      if (ahead == ListAhead::kOff) {
        // "." and "..", five files and the folder: a go and a pass before
        // each entry after the first, the folder told, the closing go.
        ASSERT_EQ(w.calls.size(), 7u * 2 + 1 + 1);
        EXPECT_EQ(Count(w.calls, "not read " + dir / "tree/sub/ " + std::to_string(ELOOP)), 1u);
        EXPECT_EQ(w.list.size(), 5u);
      }
    }

    // Mount points: a one-file-system walk leaves them out unopened, a
    // walk across file systems enters them; a pseudo file system is
    // entered by neither. Nothing of it is told as not read.
    {
      OpenTempDir dir;
      fs::create_directories(dir / "m");
      fs::create_directories(dir / "p");
      WriteFile(dir / "top.txt", "");
      std::string skipped;
      const std::string out = InChild(
          [&] {
            if (::mount("none", (dir / "m").c_str(), "tmpfs", 0, nullptr) != 0 ||
                ::mount("proc", (dir / "p").c_str(), "proc", 0, nullptr) != 0)
              return std::string("no mount");
            WriteFile(dir / "m/mounted.txt", "");
            std::string text;
            for (const WalkScope scope : {WalkScope::kOneFileSystem, WalkScope::kAcrossFileSystems}) {
              for (const Collect what : {Collect::kFiles, Collect::kFolders}) {
                const Walked w = WalkHere(dir.path(), what, ahead, -1, scope);
                for (const std::string& c : w.calls)
                  if (c.rfind("not read", 0) == 0) text += c + "\n";
                std::vector<std::string> sorted = w.list;  // listing order varies
                std::sort(sorted.begin(), sorted.end());
                for (const std::string& p : sorted) text += p + "\n";
                text += "--\n";
              }
            }
            return text;
          },
          false, true, skipped);
      if (!skipped.empty() || out == "no mount") {
        std::printf("mount case left out: %s\n", skipped.empty() ? out.c_str() : skipped.c_str());
      } else {
        EXPECT_EQ(Lines(out), (std::vector<std::string>{dir / "top.txt", "--", "--", dir / "m/mounted.txt",
                                                        dir / "top.txt", "--", dir / "m/", "--"}));
      }
    }
  }
}

// A nested tree of many small and a few large folders, unreadable ones,
// links and an empty branch: with listing ahead the walk makes the same list
// and tells its listener the same calls in the same order, whole or stopped.
TEST(WalkListenerTest, ListingAheadGivesTheSameWalk) {
  OpenTempDir dir;
  std::vector<std::string> locked;
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 6; ++b) {
      const std::string folder = "a" + std::to_string(a) + "/b" + std::to_string(b);
      fs::create_directories(dir / (folder + "/c/d"));
      const int files = (a * 7 + b) % 5 == 0 ? 600 : (a + b) % 4;
      for (int i = 0; i < files; ++i) WriteFile(dir / (folder + "/f" + std::to_string(i)), "");
      WriteFile(dir / (folder + "/c/d/deep.txt"), "");
      if ((a + b) % 9 == 4) {
        locked.push_back(dir / folder + "/c");
        ASSERT_EQ(::chmod(locked.back().c_str(), 0), 0);
      }
    }
    fs::create_directory_symlink(dir / "a0", dir / ("a" + std::to_string(a) + "/up"));
    fs::create_symlink(dir / "a0/b1/c/d/deep.txt", dir / ("a" + std::to_string(a) + "/deep-link"));
  }
  fs::create_directories(dir / "empty/x/y/z");
  ASSERT_GE(locked.size(), 3u);

  std::string skipped;
  const std::string out = InChild(
      [&] {
        std::string text;
        for (const Collect what : {Collect::kFiles, Collect::kFolders}) {
          for (const int stopAfter : {-1, 120, 40}) {
            const std::string off = WalkHere(dir.path(), what, ListAhead::kOff, stopAfter).Text();
            for (const ListAhead ahead : {ListAhead::kAlways, ListAhead::kWhenSlow})
              for (int round = 0; round < 3; ++round)
                if (WalkHere(dir.path(), what, ahead, stopAfter).Text() != off)
                  text += "differs: " + std::to_string(static_cast<int>(what)) + " stop after " +
                          std::to_string(stopAfter) + "\n";
            text += off;
          }
        }
        return text;
      },
      true, false, skipped);
  for (const std::string& folder : locked) ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(skipped.empty()) << skipped;
  EXPECT_EQ(out.find("differs"), std::string::npos) << out.substr(0, out.find("--"));
  // The fixture shows what it should: unreadable folders told, many files, stops.
  const std::vector<std::string> lines = Lines(out);
  EXPECT_EQ(Count(lines, "stopped"), 4u);
  size_t notRead = 0;
  for (const std::string& l : lines) notRead += l.rfind("not read ", 0) == 0;
  EXPECT_GE(notRead, 2 * locked.size());
  EXPECT_GT(lines.size(), 20000u);
}

// A walk stopped part way while listing ahead ends at once and leaves no
// thread or descriptor behind, and its threads take no signal; a walk whose
// threads find no descriptor left still lists every folder.
TEST(WalkListenerTest, StoppedOrStarvedWalkLeavesNothingBehind) {
  TempDir dir;
  for (int a = 0; a < 200; ++a)
    for (int i = 0; i < 20; ++i) {
      if (i == 0) fs::create_directories(dir / ("a" + std::to_string(a) + "/b"));
      WriteFile(dir / ("a" + std::to_string(a) + "/b/f" + std::to_string(i)), "");
    }
  // Counted in a child process, which is the walk's only thread until then.
  std::string skipped;
  const std::string counts = InChild(
      [&] {
        const std::vector<std::string> fdsBefore = OpenDescriptors();
        const size_t threadsBefore = ThreadCount();
        size_t threadsDuring = 0;
        bool signalsHeld = false;
        const auto began = std::chrono::steady_clock::now();
        const Walked w = WalkHere(dir.path(), Collect::kFiles, ListAhead::kAlways, 300,
                                  WalkScope::kAcrossFileSystems, [&](int pass) {
                                    if (pass != 299) return;
                                    threadsDuring = ThreadCount();
                                    signalsHeld = HelpersHoldSignals();
                                  });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return std::string(w.stopped ? "stopped" : "not stopped") + (threadsDuring > threadsBefore ? " ahead" : "") +
               (signalsHeld ? " signals held" : "") +
               (seconds < 5 ? " promptly" : "") + (ThreadCount() == threadsBefore ? " no thread left" : "") +
               (OpenDescriptors() == fdsBefore ? " no descriptor left" : "");
      },
      false, false, skipped);
  ASSERT_TRUE(skipped.empty()) << skipped;
  EXPECT_EQ(counts, "stopped ahead signals held promptly no thread left no descriptor left");

  // Descriptors all but used up (two left: the walk's start and its copy,
  // then one for each folder it opens): the helpers' openings fail, and a
  // folder the walk alone could read is never told as not read.
  const std::string expected = WalkOnce(dir.path(), Collect::kFiles, ListAhead::kOff).Text();
  const std::string out = InChild(
      [&] {
        // One walk first: a sanitizer's runtime may need a descriptor of its
        // own the first time it meets the threads' types.
        WalkHere(dir.path(), Collect::kFiles, ListAhead::kAlways);
        struct rlimit limit = {512, 512};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
        std::vector<int> held;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
        for (int i = 0; i < 2 && !held.empty(); ++i) {
          ::close(held.back());
          held.pop_back();
        }
        std::string text;
        for (int round = 0; round < 5; ++round) text += WalkHere(dir.path(), Collect::kFiles, ListAhead::kAlways).Text();
        return text;
      },
      false, false, skipped);
  ASSERT_TRUE(skipped.empty()) << skipped;
  std::string fiveTimes;
  for (int round = 0; round < 5; ++round) fiveTimes += expected;
  EXPECT_TRUE(out == fiveTimes) << out.substr(0, 2000);
}

}  // namespace

// The console front end's stop handling and quiet rows, and the display
// check, in process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "shared/console_run_ui.h"
#include "shared/run_state.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

// Standard output and standard error of a ConsoleRunUi, read back as text.
struct Streams {
  // A temporary file has no name to clean up and vanishes when it is closed. The destructor closes
  // both, so a ConsoleRunUi writing to them must be destroyed first; the tests ensure this with an
  // inner scope or by declaring the ui after the Streams.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ~Streams() {
    std::fclose(out);
    std::fclose(err);
  }
  // Flushes what is still in the stream's buffer, then rewinds, because switching one stream from
  // writing to reading needs a flush or a seek in between. Reads from the start, so the result is
  // everything written so far.
  static std::string Text(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
  }
};

// Three runs share one ui and get one SIGINT each. A second SIGINT within a run ends the process,
// so merely reaching run 2 shows that the count starts afresh with each run.
TEST(ConsoleStop, CtrlCStopsEveryRunNotOnlyTheFirst) {
  Streams s;
  {
    ConsoleRunUi ui(s.out, s.err);
    ConsoleRunUi::CatchInterrupt();
    std::vector<std::string> log;
    for (int run = 1; run <= 3; ++run) {
      {
        RunState state(ui, log);
        std::raise(SIGINT);  // the process survives: Ctrl+C is Stop
        // raise returns only after the handler has run, so this call already has a signal to pass
        // on to the run's state.
        ui.ProcessPendingEvents();
        EXPECT_TRUE(state.StopRequested) << "run " << run;
        ui.SetStatus("status " + std::to_string(run));
      }
      ui.FinishRun(true);
      RunState next(ui, log);
      ui.ProcessPendingEvents();
      EXPECT_FALSE(next.StopRequested) << "a finished run leaves no stop behind";
    }
    // The per-run stop is cleared each time, yet the ui still remembers over all its runs that one
    // was stopped.
    EXPECT_TRUE(ui.AnyRunStopped());
  }
  // Signal handling belongs to the whole process, so the SIGINT handler would otherwise stay in
  // place for later tests.
  std::signal(SIGINT, SIG_DFL);
  EXPECT_EQ(Streams::Text(s.out), "status 1\nstatus 2\nstatus 3\n");
  EXPECT_EQ(Streams::Text(s.err), "Stopped.\nStopped.\nStopped.\n");
}

TEST(ConsoleStop, RunThatWasNotStoppedSaysNothing) {
  Streams s;
  {
    ConsoleRunUi ui(s.out, s.err);
    ConsoleRunUi::CatchInterrupt();
    std::vector<std::string> log;
    {
      RunState state(ui, log);
      ui.ProcessPendingEvents();
      ui.SetStatus("1/4");
    }
    ui.FinishRun(true);
    EXPECT_FALSE(ui.AnyRunStopped());
  }
  std::signal(SIGINT, SIG_DFL);
  EXPECT_EQ(Streams::Text(s.out), "1/4\n");
  EXPECT_EQ(Streams::Text(s.err), "");
}

TEST(ConsoleStopDeathTest, SecondCtrlCInTheSameRunQuitsAtOnce) {
  // The statement runs in a child process, so the signal kills only that child. _Exit(0) is
  // reached only if both signals were survived, and then KilledBySignal fails; a handler that
  // exits with a code would fail it as well. The last argument is a regular expression matched
  // against the child's standard error.
  EXPECT_EXIT(
      {
        ConsoleRunUi::CatchInterrupt();
        std::raise(SIGINT);
        std::raise(SIGINT);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGINT), "Stopping\\.\\.\\. press Ctrl\\+C again to quit at once");
}

// Rows bound for a file are written in blocks; what a reader of the file
// sees must still be every row, in order with the messages, and in time.
TEST(ConsoleRowsToAFile, StayInOrderWithMessagesOnTheSameFile) {
  // Standard output and standard error both into one file, as with 2>&1.
  std::FILE* out = std::tmpfile();
  // The duplicated descriptor shares its file position with the first, so neither stream
  // overwrites the other. Each FILE still has its own buffer, however, so the order in the file
  // depends on when the ui flushes each of them.
  std::FILE* err = ::fdopen(::dup(::fileno(out)), "w");
  {
    ConsoleRunUi ui(out, err);
    ui.AddRow("File", "/a", " infected", "");
    ui.AddRow("File", "/b", " infected", "");
    // Row /b is still the newest row here and could otherwise be held back, but it has to reach
    // the file ahead of this message.
    ui.ShowProblem("/c could not be read");
    ui.AddRow("File", "/d", " infected", "");
    ui.SetStatus("3/4");
    ui.FinishRun(true);
    ui.AddRow("Memory", "/e", " infected", "");
  }
  std::fclose(err);
  EXPECT_EQ(Streams::Text(out),
            "File\t/a\t infected\t\nFile\t/b\t infected\t\n/c could not be read\n"
            "File\t/d\t infected\t\n3/4\nMemory\t/e\t infected\t\n");
  std::fclose(out);
}

TEST(ConsoleRowsToAFile, AreWrittenWithinAMomentWhileTheRunGoesOn) {
  Streams s;
  ConsoleRunUi ui(s.out, s.err);
  ui.AddRow("File", "/a", " infected", "");
  ui.AddRow("File", "/b", " infected", "");  // /a is complete now
  ui.ProcessPendingEvents();
  // Rows may be held for a short time, so the first ProcessPendingEvents can come too early to
  // write. After this pause the next call has to write what is complete.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ui.ProcessPendingEvents();  // the next file of the run
  struct stat st;
  ASSERT_EQ(::fstat(::fileno(s.out), &st), 0);
  // fstat sees only what has left the program, whereas Streams::Text would flush the buffer and
  // hide a delay. One row is 19 bytes; 38 would mean that /b was written too.
  EXPECT_EQ(st.st_size, static_cast<off_t>(std::strlen("File\t/a\t infected\t\n")))
      << "the complete row is in the file, the one that may still change is not";
  ui.FinishRun(false);
}

TEST(ConsoleRowsToAFile, ManyRowsAreAllWrittenInOrder) {
  Streams s;
  std::string expected;
  {
    ConsoleRunUi ui(s.out, s.err);
    for (int i = 0; i < 5000; ++i) {
      // The varying tail gives rows of different lengths, so block boundaries fall at different
      // places within them; i = 100 adds three x. FinishRun is not called, so the ui's destructor
      // has to write what remains.
      const std::string path = "/folder/file" + std::to_string(i) + std::string(i % 97, 'x');
      ui.AddRow("File", path, " infected", "");
      expected += "File\t" + path + "\t infected\t\n";
    }
  }
  EXPECT_EQ(Streams::Text(s.out), expected);
}

// A second Ctrl+C or SIGTERM (the first one only stops the run), and a
// closed terminal, still write the complete rows gathered for a file before
// the program ends by that signal.
TEST(ConsoleStopDeathTest, EndingSignalsWriteTheGatheredRowsFirst) {
  struct Case {
    int signal;
    int times;
    const char* stderrText;
  };
  const Case cases[] = {{SIGINT, 2, "again to quit at once"}, {SIGTERM, 2, "a second one ends the program at once"}, {SIGHUP, 1, ""}};
  for (const Case& c : cases) {
    test::TempDir dir;
    // The child's streams are out of the parent's reach, so the rows travel through a named file
    // that the parent opens once the child is dead. Death by signal runs no destructors and
    // flushes no stdio buffers, so the rows must be written while the signal is handled.
    const std::string path = dir.path() + "/rows.txt";
    EXPECT_EXIT(
        {
          std::FILE* out = std::fopen(path.c_str(), "w");
          ConsoleRunUi ui(out, stderr);
          ConsoleRunUi::CatchInterrupt();
          ui.AddRow("File", "/a", " infected", "");
          ui.AddRow("File", "/b", " infected", "Deleted");
          ui.AddRow("File", "/c", " infected", "");  // still open to changes: not written
          for (int i = 0; i < c.times; ++i) std::raise(c.signal);
          std::_Exit(0);
        },
        testing::KilledBySignal(c.signal), c.stderrText);
    std::FILE* in = std::fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(Streams::Text(in), "File\t/a\t infected\t\nFile\t/b\t infected\tDeleted\n") << c.signal;
    std::fclose(in);
  }
}

TEST(ConsoleQuiet, RowsWithoutAFindingAreLeftOutButKeepTheirNumbers) {
  for (bool quiet : {false, true}) {
    Streams s;
    {
      ConsoleRunUi ui(s.out, s.err);
      ui.SetQuiet(quiet);
      EXPECT_EQ(ui.AddRow("File", "/a", " infected", ""), 1);
      EXPECT_EQ(ui.AddInfoRow("File", "/b.zip", " packed", ""), 2);
      EXPECT_EQ(ui.AddRow("Memory", "/c", " infected", ""), 3);
      // Uses the number AddRow returned. If quiet mode skipped the hidden row when counting, 3
      // would not name the Memory row.
      ui.SetCell(3, kColumnAction, "ended");
      ui.FinishRun(false);
    }
    std::string expected = "File\t/a\t infected\t\n";
    if (!quiet) expected += "File\t/b.zip\t packed\t\n";
    expected += "Memory\t/c\t infected\tended\n";
    EXPECT_EQ(Streams::Text(s.out), expected) << "quiet " << quiet;
  }
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
 public:
  // A null value unsets the variable. The old value is copied before the change because setenv may
  // invalidate getenv's pointer, and nullopt keeps "was unset" apart from "was empty". Name each
  // variable once: values are restored in the order saved, so a repeated name would end with the
  // value set in between.
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A listening socket, closed on destruction.
struct Listener {
  int fd = -1;
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
};

bool ListenUnix(Listener& l, const std::string& name, bool abstract) {
  l.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte, so the text moves up by one; the zeroed struct
  // supplies that byte, or the terminator of an ordinary path. The name plus one byte must fit in
  // sun_path, which is not checked here.
  std::memcpy(a.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  // Every counted byte belongs to an abstract name, so the length must be exact. The extra one
  // covers the leading zero byte or the path's terminator.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  return ::bind(l.fd, reinterpret_cast<sockaddr*>(&a), length) == 0 && ::listen(l.fd, 4) == 0;
}

// A free TCP port on 127.0.0.1 at or above 6000, listened on.
int ListenX11Tcp(Listener& l) {
  // Returns the display number, not the port: number 4000 means port 10000. A taken port moves on
  // to the next number, and -1 means that all hundred failed.
  for (int number = 4000; number < 4100; ++number) {
    l.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(6000 + number));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(l.fd, 4) == 0)
      return number;
    ::close(l.fd);
    // Reset so that the destructor does not close the descriptor a second time.
    l.fd = -1;
  }
  return -1;
}

TEST(DisplayCheck, AnsweringAndSilentDisplays) {
  test::TempDir runtime;
  // An X display on a local socket in the abstract namespace, as the X server
  // makes it; the number is chosen so that no real server has it.
  const int localNumber = 4000 + static_cast<int>(::getpid() % 900);
  // Process id 1234 gives number 4334 and, further down, the silent number 5334. Silent numbers
  // start at 5000, clear of both the local and the TCP listeners' ranges.
  const std::string local = ":" + std::to_string(localNumber);
  Listener x11Local;
  ASSERT_TRUE(ListenUnix(x11Local, "/tmp/.X11-unix/X" + std::to_string(localNumber), true));
  Listener x11Tcp;
  int tcpNumber = ListenX11Tcp(x11Tcp);
  ASSERT_GE(tcpNumber, 0);
  Listener wayland;
  ASSERT_TRUE(ListenUnix(wayland, runtime / "wayland-test", false));
  // A number whose socket and port nobody listens on.
  const std::string silent = ":" + std::to_string(localNumber + 1000);

  struct Case {
    const char* what;
    // An empty optional means that the variable is unset for the case.
    std::optional<std::string> display, waylandDisplay, runtimeDir;
    bool reachable;
  };
  const std::string tcp = "127.0.0.1:" + std::to_string(tcpNumber) + ".0";
  const Case cases[] = {
      {"local X socket", local, {}, {}, true},
      {"local X socket, screen given", local + ".0", {}, {}, true},
      {"unix: host", "unix" + local, {}, {}, true},
      {"X over TCP", tcp, {}, {}, true},
      {"X display nobody serves", silent, {}, {}, false},
      {"X over TCP, nobody listening", "127.0.0.1" + silent, {}, {}, false},
      {"DISPLAY without a number", "nonsense", {}, {}, false},
      {"Wayland socket", {}, "wayland-test", runtime.path(), true},
      {"Wayland socket by full path", {}, runtime / "wayland-test", {}, true},
      {"Wayland name without a socket", {}, "wayland-none", runtime.path(), false},
      {"Wayland without XDG_RUNTIME_DIR", {}, "wayland-test", {}, false},
      {"silent Wayland, answering X", local, "wayland-none", runtime.path(), true},
      {"nothing named", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    // All three variables are set or unset for every case, so the session running the tests cannot
    // influence the result.
    ScopedEnvironment env({{"DISPLAY", c.display ? c.display->c_str() : nullptr},
                           {"WAYLAND_DISPLAY", c.waylandDisplay ? c.waylandDisplay->c_str() : nullptr},
                           {"XDG_RUNTIME_DIR", c.runtimeDir ? c.runtimeDir->c_str() : nullptr}});
    EXPECT_EQ(platform::DisplayReachable(), c.reachable) << c.what;
    // HasDisplay depends only on a display being named: "nonsense" gives true here although
    // DisplayReachable gives false.
    EXPECT_EQ(platform::HasDisplay(), c.display || c.waylandDisplay) << c.what;
  }
}

}  // namespace
}  // namespace qv

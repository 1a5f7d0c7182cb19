// The real qvscan under a virtual X display: started with a folder it opens
// its windows, scans, and shows the rows in the report window (read back
// through the program's report-rows file); closing its windows through the
// window manager protocol ends it with code 0. "/?" shows the help window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/scanner_gui/silent_wave.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/x_windows.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::FindWindow;
using test::ReadFile;
using test::SendClose;
using test::WaitUntil;
using test::WriteFile;

// Waits up to 30 s for the program to end (killing it if it does not) and
// expects exit code 0.
template <typename Ended>
void ExpectEndsWithZero(pid_t child, int& status, Ended ended) {
  const bool finished = WaitUntil(ended, 30);
  if (!finished) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(finished);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(QvscanUnderX, ScansAFolderShowsTheRowsAndEndsWithZeroWhenClosed) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run through xvfb-run)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  test::TempDir tmp;
  std::string data = tmp / "data";
  fs::create_directories(data);
  WriteFile(data + "/eicar.com", test::kEicar);
  WriteFile(data + "/notes.txt", "nothing here");
  WriteFile(tmp / "alert.wav", test::SilentWave());
  const std::string rows = tmp / "rows.txt";

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(tmp.path().c_str()) != 0) _exit(126);
    setenv("QVSCAN_REPORT_ROWS_FILE", rows.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    std::string program = test::BinDir() + "/qvscan";
    execl(program.c_str(), program.c_str(), data.c_str(), "/INI-", "/TM-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  auto ended = [&] { return waitpid(child, &status, WNOHANG) == child; };

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(rows); }, 60)) << "no report rows";
  EXPECT_EQ(ReadFile(rows), "File\t" + data + "/eicar.com\t infected with EICAR Test File\t\n1/2\n");
  EXPECT_NE(ReadFile(tmp / "qvscan.log").find(data + "/eicar.com infected with EICAR Test File\r\n"),
            std::string::npos);

  // The report window is in front of the main window; closing the report and
  // then the main window ends the program.
  Window report = 0, main = 0;
  ASSERT_TRUE(WaitUntil([&] { return (report = FindWindow(display, DefaultRootWindow(display),
                                                          "Quarvex report list")) != 0; }, 20));
  ASSERT_TRUE(WaitUntil([&] {
    return (main = FindWindow(display, DefaultRootWindow(display),
                              "Quarvex anti-virus scanner for Windows 95-XP")) != 0;
  }, 20));
  EXPECT_FALSE(ended());
  SendClose(display, report);
  SendClose(display, main);
  ExpectEndsWithZero(child, status, ended);
  XCloseDisplay(display);
}

// Mapped and visible on the display.
bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// "/?" with windows: the help page in the program's own help window, with no
// browser or desktop opener on the PATH; after start-up only help stays, and
// closing it ends the program with code 0.
TEST(QvscanUnderX, HelpOptionShowsTheHelpWindowAloneAndEndsWhenItCloses) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run through xvfb-run)";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  test::TempDir tmp;
  fs::create_directories(tmp / "empty");
  WriteFile(tmp / "alert.wav", test::SilentWave());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(tmp.path().c_str()) != 0) _exit(126);
    setenv("PATH", (tmp / "empty").c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    std::string program = test::BinDir() + "/qvscan";
    execl(program.c_str(), program.c_str(), "/?", "/INI-", "/TM-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  auto ended = [&] { return waitpid(child, &status, WNOHANG) == child; };
  const Window root = DefaultRootWindow(display);
  Window help = 0;
  EXPECT_TRUE(WaitUntil([&] {
    help = FindWindow(display, root, "Help - Quarvex anti-virus scanner");
    return Viewable(display, help);
  }, 60)) << "no help window";
  EXPECT_TRUE(WaitUntil([&] {
    return !Viewable(display, FindWindow(display, root, "Quarvex anti-virus scanner for Windows 95-XP"));
  }, 20)) << "the main window stayed";
  EXPECT_FALSE(ended());
  if (help != 0) SendClose(display, help);
  ExpectEndsWithZero(child, status, ended);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace qv

// The real qvcheck with windows, on a virtual X server (run through
// xvfb-run): started with a folder and /CC it shows the rows of the run, and
// closing its main window, as a window manager does, ends it with code 0.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Hook {
  unsigned long window = 0;
  std::vector<QStringList> rows;
};

// The program's test hook file: its main window's id, then one line per row.
bool ReadHook(const QString& path, Hook& hook) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> lines = file.readAll().split('\n');
  if (lines.isEmpty() || !lines[0].startsWith("window ")) return false;
  hook.window = lines[0].mid(7).toULong();
  hook.rows.clear();
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (!lines[i].isEmpty()) hook.rows.push_back(QString::fromUtf8(lines[i]).split('\t'));
  return true;
}

// Asks the window to close the way a window manager does: WM_DELETE_WINDOW.
bool SendDeleteWindow(unsigned long window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return false;
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  xcb_disconnect(c);
  return true;
}

TEST(CheckerRealProgram, RunsWithAFolderShowsRowsAndEndsWhenClosed) {
  if (qgetenv("DISPLAY").isEmpty()) GTEST_SKIP() << "needs an X server (run through xvfb-run)";
  qv::test::TempDir tmp;
  const std::string app = tmp / "app/";
  const std::string data = tmp / "data";
  fs::create_directories(app);
  fs::create_directories(data + "/sub");
  fs::copy_file(qv::test::BinDir() + "/qvcheck", app + "qvcheck");
  qv::test::WriteFile(app + "except.txt", "");
  qv::test::WriteFile(tmp / "alert.wav", "");
  qv::test::WriteFile(data + "/a.exe", "MZ one");
  qv::test::WriteFile(data + "/sub/b.dll", "MZ two");
  const QString hookPath = QString::fromStdString(tmp / "hook.txt");

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QV_CHECK_TEST_HOOK", hookPath);
  env.remove("QT_QPA_PLATFORM");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(tmp.path()));
  program.start(QString::fromStdString(app + "qvcheck"),
                {QString::fromStdString(data), "/CC"});
  ASSERT_TRUE(program.waitForStarted(10000));

  // The hook is written once the run has ended.
  Hook hook;
  QDeadlineTimer deadline(30000);
  while (!ReadHook(hookPath, hook) && !deadline.hasExpired() &&
         program.state() == QProcess::Running)
    program.waitForFinished(50);
  ASSERT_TRUE(ReadHook(hookPath, hook)) << program.readAllStandardError().toStdString();
  ASSERT_EQ(hook.rows.size(), 2u);
  for (const QStringList& row : hook.rows) {
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0], "File");
    EXPECT_EQ(row[2], "file crc.dat created");
  }
  EXPECT_EQ(hook.rows[0][1].toStdString(), data + "/sub/");
  EXPECT_EQ(hook.rows[1][1].toStdString(), data + "/");
  EXPECT_TRUE(fs::exists(data + "/crc.dat"));
  EXPECT_TRUE(fs::exists(data + "/sub/crc.dat"));
  EXPECT_EQ(program.state(), QProcess::Running);

  ASSERT_TRUE(SendDeleteWindow(hook.window));
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(fs::exists(tmp / "qvcheck.log"));
}

}  // namespace

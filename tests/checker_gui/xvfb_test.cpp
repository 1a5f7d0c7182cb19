// The real qvcheck with windows, on a virtual X server (run through
// xvfb-run): started with a folder and /CC it shows the rows of the run, and
// closing its main window, as a window manager does, ends it with code 0.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <filesystem>

#include "tests/support/test_support.h"

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/x_windows.h"

namespace {

namespace fs = std::filesystem;

// The report-rows file: one line per row (cells separated by tabs), then
// the status label.
std::vector<QStringList> ReadRows(const QString& path) {
  QFile file(path);
  std::vector<QStringList> lines;
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) lines.push_back(QString::fromUtf8(line).split('\t'));
  return lines;
}

TEST(CheckerRealProgram, RunsWithAFolderShowsRowsAndEndsWhenClosed) {
  if (qgetenv("DISPLAY").isEmpty()) GTEST_SKIP() << "needs an X server (run through xvfb-run)";
  qv::test::TempDir tmp;
  const std::string app = tmp / "app/";
  const std::string data = tmp / "data";
  fs::create_directories(app);
  fs::create_directories(data + "/sub");
  // The program and its windows module.
  for (const char* file : {"qvcheck", "qvcheck-windows.so"})
    fs::copy_file(qv::test::BinDir() + "/" + file, app + file);
  qv::test::WriteFile(app + "except.txt", "");
  qv::test::WriteFile(tmp / "alert.wav", "");
  qv::test::WriteFile(data + "/a.exe", "MZ one");
  qv::test::WriteFile(data + "/sub/b.dll", "MZ two");
  const QString rowsPath = QString::fromStdString(tmp / "rows.txt");

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QVCHECK_REPORT_ROWS_FILE", rowsPath);
  env.remove("QT_QPA_PLATFORM");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(tmp.path()));
  program.start(QString::fromStdString(app + "qvcheck"),
                {QString::fromStdString(data), "/CC"});
  ASSERT_TRUE(program.waitForStarted(10000));

  // The rows are written once the run has ended.
  QDeadlineTimer deadline(30000);
  while (!QFile::exists(rowsPath) && !deadline.hasExpired() && program.state() == QProcess::Running)
    program.waitForFinished(50);
  std::vector<QStringList> lines = ReadRows(rowsPath);
  ASSERT_EQ(lines.size(), 3u) << program.readAllStandardError().toStdString();
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(lines[i].size(), 4);
    EXPECT_EQ(lines[i][0], "File");
    EXPECT_EQ(lines[i][2], "file crc.dat created");
  }
  EXPECT_EQ(lines[0][1].toStdString(), data + "/sub/");
  EXPECT_EQ(lines[1][1].toStdString(), data + "/");
  EXPECT_EQ(lines[2].join('\t'), "0/0");
  EXPECT_TRUE(fs::exists(data + "/crc.dat"));
  EXPECT_TRUE(fs::exists(data + "/sub/crc.dat"));
  EXPECT_EQ(program.state(), QProcess::Running);

  // Closing the main window ends the program, the report window still open.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window report = qv::test::FindWindow(display, DefaultRootWindow(display), "Quarvex.CRC report list");
  Window main = qv::test::FindWindow(display, DefaultRootWindow(display),
                                     "Quarvex.CRC anti-virus scanner for Windows 95-XP");
  EXPECT_NE(report, 0u);
  ASSERT_NE(main, 0u);
  qv::test::SendClose(display, main);
  XCloseDisplay(display);
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(fs::exists(tmp / "qvcheck.log"));
}

}  // namespace

// The updater's window, offscreen: its controls, "Save settings" with
// update.ini, and an update run started from the Update button.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/updater/http_server.h"
#include "tests/support/test_support.h"
#include "updater/main_window.h"

namespace qv::updater {
namespace {

using test::ReadFile;
using test::WriteFile;

// What a message box showed, copied so that a test can check it after the box has closed.
struct Box {
  QMessageBox::Icon icon;
  QString text;
  QMessageBox::StandardButtons buttons;
};

// Answers every message box that opens while it lives, recording each one.
// Boxes are answered with OK, or with `yesNoAnswer` when they ask Yes/No.
class BoxAnswerer {
 public:
  // A modal box blocks the code that opened it, so the answer has to come from a timer, which
  // keeps firing inside the box's own event loop.
  explicit BoxAnswerer(QMessageBox::StandardButton yesNoAnswer = QMessageBox::No) {
    QObject::connect(&timer_, &QTimer::timeout, [this, yesNoAnswer] {
      // Null when no modal widget is open or when it is not a message box; the next tick looks
      // again.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // Recorded before the click, since the click ends the box and its owner may then destroy it.
      boxes.push_back({box->icon(), box->text(), box->standardButtons()});
      QAbstractButton* b = box->button(box->standardButtons().testFlag(QMessageBox::Ok)
                                           ? QMessageBox::Ok
                                           : yesNoAnswer);
      if (b != nullptr) b->click();
    });
    // The timer repeats every 5 ms, so boxes that open one after another are each answered in
    // turn.
    timer_.start(5);
  }
  std::vector<Box> boxes;

 private:
  // Declared after `boxes` and so destroyed before it: no tick can reach a list that is already
  // gone.
  QTimer timer_;
};

// Searches all levels below `w` by object name and type, so a control of another class counts as
// missing. The failure message carries the name.
template <typename T>
T* Child(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST(UpdaterWindow, ControlsAndTheirTexts) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  TfrmMAIN w(folder);
  EXPECT_EQ(w.windowTitle(), "Quarvex Update for Windows 95-XP v1.0.0");
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(Child<QLabel>(w, "Label1")->text(), "Quarvex automatic update ");
  // Compared with the window's own font, so the test holds whatever default font size the platform
  // has.
  EXPECT_GT(Child<QLabel>(w, "Label1")->font().pointSizeF(), w.font().pointSizeF());
  EXPECT_FALSE(Child<QLabel>(w, "Image1")->pixmap().isNull());
  EXPECT_EQ(Child<QPushButton>(w, "btnUPDATE")->text(), "Update");
  EXPECT_EQ(Child<QPushButton>(w, "btnSAVE_SETTINGS")->text(), "Save settings");
  auto* group = Child<QGroupBox>(w, "gbSETTINGS");
  EXPECT_EQ(group->title(), " Update settings ");
  // Searching from the group instead of the window also proves that the control sits inside the
  // group box.
  EXPECT_EQ(Child<QLabel>(*group, "labUPDATE_FROM_URL")->text(), "Update from URL:");
  // No update.ini was written here, so the built-in URL is expected.
  EXPECT_EQ(Child<QLineEdit>(*group, "edUPDATE_URL")->text().toStdString(), kDefaultUrl);
  EXPECT_EQ(Child<QCheckBox>(*group, "cbLOG_DETAILS")->text(), "Log details");
  EXPECT_FALSE(Child<QCheckBox>(*group, "cbLOG_DETAILS")->isChecked());
  auto* progress = Child<QLabel>(w, "stPROGRESS");
  EXPECT_EQ(progress->text(), "");
  EXPECT_EQ(progress->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_NE(progress->frameShadow(), QFrame::Plain);
  w.show();
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed border
}

// The inner block destroys the first window before the second is built, so the values have to come
// back through the file.
TEST(UpdaterWindow, SaveSettingsWritesUpdateIniAndARestartReadsIt) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  std::string url = "http://mirror.example/qvdist/UPDATE/";
  {
    TfrmMAIN w(folder);
    w.show();
    Child<QLineEdit>(w, "edUPDATE_URL")->setText(QString::fromStdString(url));
    Child<QCheckBox>(w, "cbLOG_DETAILS")->setChecked(true);
    // Must exist before the click: click() runs the handler directly and returns after the box is
    // answered.
    BoxAnswerer answers;
    Child<QPushButton>(w, "btnSAVE_SETTINGS")->click();
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(answers.boxes[0].text, "Configuration saved to \"update.ini\" file.");
    // Equality, not a flag test: OK has to be the sole button.
    EXPECT_EQ(answers.boxes[0].buttons, QMessageBox::Ok);
  }
  // An exact comparison pins the section name, the key order, the CR LF line ends and "Yes" for a
  // ticked box.
  EXPECT_EQ(ReadFile(folder + "update.ini"),
            "[Windows]\r\nURL=" + url + "\r\nLogDetails=Yes\r\n");
  TfrmMAIN again(folder);
  EXPECT_EQ(Child<QLineEdit>(again, "edUPDATE_URL")->text().toStdString(), url);
  EXPECT_TRUE(Child<QCheckBox>(again, "cbLOG_DETAILS")->isChecked());
}

TEST(UpdaterWindow, SaveSettingsRefusedShowsTheErrorAndKeepsTheFile) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string ini = folder + "update.ini";
  WriteFile(ini, "[Windows]\r\nURL=http://kept/\r\n");
  // Made read-only after it was written and before the window loads it, so reading still works and
  // saving is what meets the refusal.
  ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
  TfrmMAIN w(folder);
  w.show();
  Child<QLineEdit>(w, "edUPDATE_URL")->setText("http://other/");
  BoxAnswerer answers;
  Child<QPushButton>(w, "btnSAVE_SETTINGS")->click();
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Critical);
  // The path is expected twice: once in the headline and once in front of the system's reason.
  EXPECT_EQ(answers.boxes[0].text.toStdString(), "Unable to write to " + ini + "\n" + ini + ": Permission denied");
  // A refused save must not truncate or partly rewrite the old settings.
  EXPECT_EQ(ReadFile(ini), "[Windows]\r\nURL=http://kept/\r\n");
}

TEST(UpdaterWindow, UpdateDownloadsReportsAndCloses) {
  test::TestHttpServer server;
  // The size is right-aligned in ten columns, then comes one blank, then the name: nine blanks and
  // "3" fill columns 1 to 10, and "new.dat" starts in column 12.
  server.Set("/u/LIST.TXT", {200, "         3 new.dat\r\n         4 bad.dat\r\n"});
  // The server is asked for names in upper case, while the local file keeps the case of the list,
  // as the check on "new.dat" below shows.
  server.Set("/u/NEW.DAT", {200, "new"});
  // The body "oops" has exactly the 4 bytes listed, so the status alone can make this component
  // fail.
  server.Set("/u/BAD.DAT", {500, "oops"});
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  TfrmMAIN w(folder);
  w.show();
  // The URL box is used as it stands, without saving it first.
  Child<QLineEdit>(w, "edUPDATE_URL")->setText(QString::fromStdString(server.Url("/u/")));
  BoxAnswerer answers;
  // Returns when the whole run is over, with both boxes already answered, so the checks below need
  // no waiting.
  Child<QPushButton>(w, "btnUPDATE")->click();
  // The order matters: failed components are reported first, the total comes last.
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(answers.boxes[0].text, "These components could not be updated:\n"
                                   "\"bad.dat\": the server answered with status 500");
  EXPECT_EQ(answers.boxes[1].icon, QMessageBox::Information);
  EXPECT_EQ(answers.boxes[1].text, "Total downloaded files: 1");
  EXPECT_EQ(ReadFile(folder + "new.dat"), "new");
  EXPECT_EQ(Child<QLabel>(w, "stPROGRESS")->text(), "");
  // Of the two listed components, only new.dat counts as downloaded.
  EXPECT_EQ(w.LastRun().downloaded, 1);
  EXPECT_FALSE(w.isVisible());  // the run is over, and so is the program
}

// The limits an administrator set in update.ini bound a run from the window
// as they bind one on the console.
TEST(UpdaterWindow, UpdateKeepsTheLimitsOfUpdateIni) {
  test::TestHttpServer server;
  server.Set("/u/LIST.TXT", {200, "         3 new.dat\r\n"});
  // The file is there to be fetched, so its absence from the requests below comes from the limit
  // and not from the server.
  server.Set("/u/NEW.DAT", {200, "new"});
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  WriteFile(folder + "update.ini", "[Windows]\r\nURL=" + server.Url("/u/") + "\r\nMaxComponentSize=2\r\n");
  TfrmMAIN w(folder);
  w.show();
  BoxAnswerer answers;
  Child<QPushButton>(w, "btnUPDATE")->click();
  ASSERT_EQ(answers.boxes.size(), 2u);
  // The listed 3 bytes are compared with the limit of 2, so the refusal needs no download.
  EXPECT_EQ(answers.boxes[0].text, "These components could not be updated:\n"
                                   "\"new.dat\": refused: the listed size of 3 bytes is above the limit of 2 bytes");
  EXPECT_EQ(answers.boxes[1].text, "Total downloaded files: 0");
  // Just the list was requested; the refused component never reached the network.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/u/LIST.TXT"});
}

TEST(UpdaterWindow, WithoutAListTheWindowStaysForAnotherTry) {
  test::TestHttpServer server;  // no LIST.TXT: 404
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  WriteFile(folder + "update.ini", "[Windows]\r\nURL=" + server.Url("/u/") + "\r\n");
  TfrmMAIN w(folder);
  w.show();
  BoxAnswerer answers;
  Child<QPushButton>(w, "btnUPDATE")->click();
  ASSERT_EQ(answers.boxes.size(), 2u);
  // The detailed reason comes first, in a box without an icon; the critical summary follows.
  EXPECT_EQ(answers.boxes[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(answers.boxes[0].text.toStdString(),
            "Error during update!\n" + server.Url("/u/") +
                "LIST.TXT: the server answered with status 404");
  EXPECT_EQ(answers.boxes[1].icon, QMessageBox::Critical);
  EXPECT_EQ(answers.boxes[1].text, "Cannot retrieve component list.");
  EXPECT_TRUE(w.isVisible());
  // click() does nothing on a disabled button, so the second try below depends on this.
  EXPECT_TRUE(Child<QPushButton>(w, "btnUPDATE")->isEnabled());
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/u/LIST.TXT"});

  // The server is back: the same window runs again.
  server.Set("/u/LIST.TXT", {200, ""});
  // An empty list is a successful run with nothing to do, unlike a missing one.
  Child<QPushButton>(w, "btnUPDATE")->click();
  // `answers` spans both runs: two boxes from the failed one and one from this.
  ASSERT_EQ(answers.boxes.size(), 3u);
  EXPECT_EQ(answers.boxes[2].text, "Total downloaded files: 0");
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace qv::updater

// A main of its own, because a QApplication has to exist before any widget is created.
int main(int argc, char** argv) {
  // Listing the tests happens without the test environment; the window
  // never needs a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform is chosen while this object is constructed, so the variable has to be set before
  // it. A value already in the environment is kept.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The scanner's windows offscreen, driven by object name: scans from the
// locality dialog, stopping a long scan, the report's action menu, the
// settings dialog over the settings record, language files, the menu and its
// shortcuts, and the layout rules of the report window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>
#include <functional>
#include <map>
#include <memory>

#include "gui/command_label.h"
#include "gui/dialogs.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include "gui/placement.h"
#include "gui/report_grid.h"
#include "gui/window_run_ui.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "scanner/app/windows/locality_dialog.h"
#include "scanner/app/windows/main_window.h"
#include "scanner/app/windows/report_window.h"
#include "scanner/app/windows/scanner_desktop.h"
#include "scanner/app/windows/settings_dialog.h"
#include "scanner/engine/local_definitions.h"
#include "scanner/settings/scanner_keys.h"
#include "shared/actions.h"
#include "shared/log.h"
#include "tests/scanner_gui/silent_wave.h"
#include "tests/support/help_window_checks.h"
#include "tests/support/report_grid_checks.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

using test::kEicar;

// Answers every message box that opens while it lives with OK, recording it.
class BoxAnswerer {
 public:
  // A modal box runs its own event loop while the code that opened it waits, so nothing after the
  // opening call could press OK. The timer still fires inside that loop, which is why an object of
  // this class has to exist before the step that opens a box.
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The cast gives null both when no modal widget is open and when it is another kind of
      // dialog, such as the folder chooser, which is therefore left for the test to answer itself.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // The box is read before the click, because the click ends its loop and its owner may then
      // destroy it.
      texts.push_back(box->text().toStdString());
      details.push_back(box->detailedText().toStdString());
      icons.push_back(box->icon());
      // Only boxes that have an OK button can be answered: button() returns null for a standard
      // button the box does not hold.
      box->button(QMessageBox::Ok)->click();
    });
    // The timer repeats, so a second box opened after the first has closed is answered at a later
    // tick.
    timer_.start(5);
  }
  // Entry i of the three lists belongs to the same box, in the order the boxes opened. Tests
  // assert the size of `texts` before they index any of them.
  std::vector<std::string> texts;
  std::vector<std::string> details;
  std::vector<QMessageBox::Icon> icons;

 private:
  // Declared last, the timer is destroyed first, so no tick can reach the lists after they are
  // gone.
  QTimer timer_;
};

// Each test gets a fresh session in a temporary folder, and the desktop is built only at the first
// call of Desktop(). A test can therefore prepare `session_` (language, locality, sound, a
// configuration file) before any window reads it.
class ScannerWindows : public ::testing::Test {
 protected:
  // The memory test is switched off so that scans cover only the files a test lays out. With the
  // temporary folder as program folder, a saved quarvex.ini lands there, and the empty folder list
  // means that no local definitions are loaded.
  ScannerWindows() {
    StartupDefaults(session_.config);
    session_.config.settings.TestMemory = 0;
    session_.programFolder = tmp_.path() + "/";
    LoadDefinitionTables(definitions_, {});
  }

  // The desktop over the session; the memory test sees `modules` only.
  ScannerDesktop& Desktop(std::vector<std::string> modules = {}) {
    // `modules` counts only in the call that builds the desktop; later calls return the existing
    // one and ignore it. A test that needs another list must first reset `desktop_`.
    if (!desktop_) {
      // The list is captured by copy, since the desktop keeps this function and calls it long
      // after Desktop() has returned.
      desktop_ = std::make_unique<ScannerDesktop>(session_, definitions_, [modules] {
        std::vector<platform::RunningModule> list;
        for (const std::string& m : modules) {
          platform::RunningModule module;
          module.path = m;
          module.processId = 1;
          list.push_back(module);
        }
        return list;
      });
      desktop_->settings->SynchronizeWithSettings();
      // The log name is set after the synchronisation, so the temporary path stands in the box
      // whatever the synchronisation put there. The tests then read each scan's log from the
      // temporary folder instead of the current one.
      desktop_->settings->edLOG_FILE_NAME->setText(QString::fromStdString(tmp_ / "qvscan.log"));
      desktop_->main->show();
    }
    return *desktop_;
  }

  // Grid() and Status() go through Desktop() too, so calling one of them first builds the desktop
  // with an empty module list.
  gui::ReportGrid& Grid() { return *Desktop().report->REPORT; }
  QString Status() { return Desktop().report->lblCURRENTLY_SCANNED_OBJECT->text(); }

  // A folder with an infected file, a suspicious batch file, a zip archive
  // and a clean program.
  std::string Fixture() {
    // Four files give three report rows: the clean text file is counted as checked but gets no
    // row. Tests that expect 3 rows or the status "1/4" depend on exactly this set.
    std::string dir = tmp_ / "data";
    fs::create_directories(dir);
    WriteFile(dir + "/a_eicar.com", kEicar);
    WriteFile(dir + "/b_copy.bat",
              "@echo off\r\nrem Copies every batch file of this folder to the backup folder.\r\n"
              "for %%f in (*.bat) do copy %%f backup\\\r\n");
    // Four signature bytes and 200 filler bytes, not a real archive. That is enough for the scan
    // to name the packer, and the expected status says the inside was not checked.
    WriteFile(dir + "/c_docs.zip", std::string("PK\3\4", 4) + std::string(200, 'z'));
    WriteFile(dir + "/d_clean.txt", "nothing to see here");
    return dir;
  }

  // A tree of `files` clean files.
  std::string LargeTree(int files) {
    std::string root = tmp_ / "large";
    for (int i = 0; i < files; ++i) {
      // At most 100 files go into one folder: file 250 becomes d2/f250.txt. Creating a folder that
      // already exists is no error, so the call can stand inside the loop.
      std::string dir = root + "/d" + std::to_string(i / 100);
      fs::create_directories(dir);
      WriteFile(dir + "/f" + std::to_string(i) + ".txt", "plain text " + std::to_string(i));
    }
    return root;
  }

  // Takes the user's way: open the dialog, type the path, press Scan. The click returns only when
  // the scan has ended, so callers can read grid, status and log on the next line.
  void ScanFromLocalityDialog(const std::string& path) {
    ScannerDesktop& d = Desktop();
    d.OpenLocality();
    d.locality->edLOCALITY->setText(QString::fromStdString(path));
    d.locality->btnSCAN->click();
  }

  int RowOf(const std::string& fileName) {
    // Rows count from 1, which leaves 0 free to mean "not found"; callers assert a result above 0.
    // The match is on the end of the path, so passing "/x_eicar.com" with its slash rules out
    // longer file names with the same ending.
    for (int row = 1; row <= Grid().FilledRows(); ++row)
      if (Grid().Cell(row, kColumnPath).endsWith(QString::fromStdString(fileName))) return row;
    return 0;
  }

  void DoubleClickRow(int row) {
    gui::ReportGrid& grid = Grid();
    // The model counts rows from 0 and the grid's own methods from 1, so row 1 is model row 0. The
    // click goes to the viewport because that is the widget the cell rectangle is measured in.
    QRect cell = grid.visualRect(grid.model()->index(row - 1, 0));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  }

  // Members are destroyed in reverse order: the desktop goes first, while the session and
  // definitions it was built with, and the temporary folder, still exist.
  test::TempDir tmp_;
  ScannerSession session_;
  DefinitionSet definitions_;
  std::unique_ptr<ScannerDesktop> desktop_;
};

// Follows one scan from the typed path to its three outputs, the grid, the status line and the log
// file, and then checks that closing the report hands control back to the main window.
TEST_F(ScannerWindows, ScanFromTheLocalityDialogFillsGridStatusAndLog) {
  std::string dir = Fixture();
  ScanFromLocalityDialog(dir);
  ScannerDesktop& d = Desktop();
  EXPECT_EQ(d.session().config.scanLocality, dir);
  EXPECT_TRUE(d.report->isVisible());
  EXPECT_FALSE(d.main->isEnabled());
  ASSERT_EQ(Grid().FilledRows(), 3);
  struct Expected {
    const char* file;
    const char* status;
  } rows[] = {{"a_eicar.com", " infected with EICAR Test File"},
              {"b_copy.bat", " file is suspicious to contain BAT virus"},
              {"c_docs.zip", " >>> packed by PKZIP (not checked internally) - file is clean"}};
  for (const Expected& e : rows) {
    // Rows are looked up by file name and not by number, so the test does not depend on the order
    // in which the folder is read.
    int row = RowOf(e.file);
    ASSERT_GT(row, 0) << e.file;
    EXPECT_EQ(Grid().Cell(row, kColumnObject), "File");
    EXPECT_EQ(Grid().Cell(row, kColumnStatus).toStdString(), e.status);
  }
  // Infected files over checked files. The suspicious batch file is not in the first number: one
  // infected file among the four gives "1/4".
  EXPECT_EQ(Status(), "1/4");
  EXPECT_EQ(d.report->SCAN_PROGRESS_BAR->value(), 0);
  // Idle again: Close and Clear history on, Stop off.
  EXPECT_TRUE(d.report->btnCLOSE->isEnabled());
  EXPECT_TRUE(d.report->btnCLEAR_HISTORY->isEnabled());
  EXPECT_FALSE(d.report->btnSTOP->isEnabled());
  // In the log the path is followed directly by the status text, whose leading blank separates the
  // two. Counts are padded to eight places, so 4 appears as seven blanks and the digit.
  std::string log = ReadFile(tmp_ / "qvscan.log");
  EXPECT_NE(log.find(dir + "/a_eicar.com infected with EICAR Test File\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Checked files                :        4    Deleted files:"), std::string::npos) << log;

  d.report->btnCLOSE->click();
  EXPECT_FALSE(d.report->isVisible());
  EXPECT_TRUE(d.main->isEnabled());
}

// Both cases end without any file checked, once through a setting and once through the place
// chosen. Neither may leave an empty report window open or the main window disabled.
TEST_F(ScannerWindows, AScanThatChecksNothingSaysWhyInABoxAndGivesTheMainWindowBack) {
  const std::string dir = Fixture();
  struct Case {
    const char* what;
    std::string locality;
    uint8_t testFiles;
    std::string text;
  } cases[] = {
      {"file testing off", dir, 0, "File testing is switched off in the settings: no file was scanned."},
      {"a pseudo file system", "/proc", 1, "Not checked, it lies on a pseudo file system: /proc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScannerDesktop& d = Desktop();
    // The desktop is shared by both cases, so each one sets the switch itself; otherwise the
    // second would still run with file testing off and get the first message.
    d.session().config.settings.TestFiles = c.testFiles;
    BoxAnswerer boxes;
    ScanFromLocalityDialog(c.locality);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], c.text);
    EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
    EXPECT_EQ(Grid().FilledRows(), 0);
    EXPECT_FALSE(d.report->isVisible());
    EXPECT_TRUE(d.main->isEnabled());
  }
}

// Stopping is tested from inside the running scan: ScanLocalityClick() does not return before the
// scan ends, so a timer fired during the scan's event passes has to press the button, the key or
// the close box.
TEST_F(ScannerWindows, StopEscapeAndClosingTheReportStopAScanAtTheNextFile) {
  const int kFiles = 3000;
  std::string root = LargeTree(kFiles);
  struct Case {
    const char* name;
    std::function<void(ScannerDesktop&)> stop;
    bool reportStaysOpen;
  } cases[] = {
      {"Stop", [](ScannerDesktop& d) { d.report->btnSTOP->click(); }, true},
      {"Escape", [](ScannerDesktop& d) { QTest::keyClick(d.report->REPORT, Qt::Key_Escape); }, true},
      {"close", [](ScannerDesktop& d) { d.report->close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerDesktop& d = Desktop();
    // With an interval of 0 events are handled at each file. With a longer one a fast machine
    // could finish the 3000 files before the timer gets its turn.
    d.eventIntervalMs = 0;  // a pass at every file, however fast the machine
    // The counts go back to zero and the old log is removed, so the numbers and the log text
    // checked below can come only from this case's run.
    d.ClearHistoryClick();
    fs::remove(tmp_ / "qvscan.log");
    bool wasBusy = false;
    // Pressed once the file loop runs: the progress bar then has its maximum.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // A value of 50 or more shows that the loop is well under way, so CheckedCount must end
      // above 0, while most of the 3000 files are still ahead.
      if (d.report->SCAN_PROGRESS_BAR->value() < 50) return;
      // The button states are taken here, in the middle of the run, because they change back when
      // the scan ends. `wasBusy` also shows afterwards that the timer reached this point at all.
      wasBusy = d.report->btnSTOP->isEnabled() && !d.report->btnCLOSE->isEnabled();
      // Polling stops before the action, so that events handled during the action cannot press it
      // a second time.
      poll.stop();
      c.stop(d);
    });
    poll.start(0);
    d.SetLocality(root);
    d.ScanLocalityClick();
    EXPECT_TRUE(wasBusy);
    // Strictly between 0 and 3000: the scan had begun and did not run to its end.
    EXPECT_GT(d.statistics.CheckedCount, 0);
    EXPECT_LT(d.statistics.CheckedCount, kFiles);
    EXPECT_EQ(d.report->isVisible(), c.reportStaysOpen);
    // The main window stays disabled exactly as long as the report is open. Stop and Escape end
    // only the scan; closing the report ends both.
    EXPECT_EQ(d.main->isEnabled(), !c.reportStaysOpen);
    // The statistics and the log are still written.
    std::string log = ReadFile(tmp_ / "qvscan.log");
    // The log gives the total that was planned (3000) beside the smaller number actually checked,
    // which is how a reader can tell a stopped scan.
    EXPECT_NE(log.find("Total amount of files to scan: " + PadLeft8(std::to_string(kFiles))), std::string::npos);
    EXPECT_NE(log.find("Checked files                : " + PadLeft8(std::to_string(d.statistics.CheckedCount))),
              std::string::npos);
    EXPECT_EQ(Status().toStdString(), "0/" + std::to_string(d.statistics.CheckedCount));
    // After Stop and Escape the report is still open; this puts the windows back into their
    // starting state for the next case.
    d.ReturnToMainWindow();
  }
}

TEST_F(ScannerWindows, EscapeDuringAMemoryTestLeavesTheAbortedText) {
  std::string module = tmp_ / "module.txt";
  WriteFile(module, "not a program");
  // The same small file is listed 20000 times, which makes the memory test long enough to be
  // interrupted without creating that many files.
  ScannerDesktop& d = Desktop(std::vector<std::string>(20000, module));
  d.eventIntervalMs = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Escape is sent only after ten modules. By then the memory test is certainly running, so the
    // key aborts it and not something before it.
    if (d.report->SCAN_PROGRESS_BAR->value() < 10) return;
    poll.stop();
    QTest::keyClick(d.report->REPORT, Qt::Key_Escape);
  });
  poll.start(0);
  // The trigger returns when the memory test has ended, here through the timer above, so the
  // status can be read at once.
  d.main->findChild<QAction*>("MenuTestMemory")->trigger();
  EXPECT_EQ(Status(), "Memory test aborted.");
  EXPECT_TRUE(d.report->isVisible());
}

TEST_F(ScannerWindows, PopupMenuActsOnTheSelectedRowAndCountsForTheNextLog) {
  std::string dir = Fixture();
  // A second infected file is needed because the first is deleted by one case and the rename case
  // needs one that is still there.
  WriteFile(dir + "/e_eicar.com", kEicar);
  ScanFromLocalityDialog(dir);
  ScannerDesktop& d = Desktop();
  QMenu* menu = d.report->pmACTION_ON_OBJECT;

  struct Case {
    const char* file;
    const char* item;
    bool menuOpens;
    const char* result;
    bool fileRemains;
  } cases[] = {
      {"c_docs.zip", "Delete", false, "", true},  // packed rows get no menu
      {"a_eicar.com", "Delete", true, "Deleted.", false},
      {"e_eicar.com", "RenameIncurable", true, "Unable to cure, renamed.", false},
      {"b_copy.bat", "Noaction", true, "", true},
  };
  // The cases share one grid and run in order. The packed row comes first, while no menu has been
  // opened yet, so a visible menu could not be left over from an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int row = RowOf(c.file);
    ASSERT_GT(row, 0);
    DoubleClickRow(row);
    EXPECT_EQ(d.report->SelectedRow(), row);
    EXPECT_EQ(menu->isVisible(), c.menuOpens);
    if (c.menuOpens) {
      // Triggering the action directly does not close the popup as a mouse click would; hiding it
      // keeps the next visibility check honest.
      menu->findChild<QAction*>(c.item)->trigger();
      menu->hide();
    }
    EXPECT_EQ(Grid().Cell(row, kColumnAction).toStdString(), c.result);
    EXPECT_EQ(fs::exists(dir + "/" + c.file), c.fileRemains);
  }
  // Renaming puts an underscore in place of the extension's last letter: e_eicar.com becomes
  // e_eicar.co_.
  EXPECT_TRUE(fs::exists(dir + "/e_eicar.co_"));
  EXPECT_EQ(d.statistics.DeletedCount, 1);
  EXPECT_EQ(d.statistics.RenamedCount, 1);
  // The replace items are never available.
  EXPECT_FALSE(menu->findChild<QAction*>("Replace")->isEnabled());
  EXPECT_FALSE(menu->findChild<QAction*>("ReplaceIncurable")->isEnabled());

  // Double-clicks on empty space open nothing.
  DoubleClickRow(1);
  menu->hide();
  // The point lies 5 pixels above the bottom edge of the viewport, below the few filled rows.
  QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, QPoint(20, Grid().viewport()->height() - 5));
  EXPECT_EQ(d.report->SelectedRow(), 0);
  EXPECT_FALSE(menu->isVisible());

  // The second scan deletes and renames nothing itself. The two counts of 1 in its log can come
  // only from the menu actions before it, so closing the report must not reset them.
  d.report->btnCLOSE->click();
  fs::remove(tmp_ / "qvscan.log");
  ScanFromLocalityDialog(dir);
  std::string log = ReadFile(tmp_ / "qvscan.log");
  EXPECT_NE(log.find("    Deleted files:        1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    Renamed files:        1\r\n"), std::string::npos) << log;
}

// The popup's Delete and Rename act on the file the scan tested and on no
// other: a file put at the reported path since, or a folder put in place of
// the file's folder, is left alone and the action fails.
TEST_F(ScannerWindows, PopupMenuActsOnlyOnTheFileTested) {
  // Three states of the path between scan and action: the file left as tested, another file moved
  // over it, and its whole folder exchanged for a new one holding a file of the same name and
  // content.
  enum class Change { kNone, kFileReplaced, kFolderSwapped };
  struct Case {
    const char* name;
    Change change;
    const char* item;
    const char* result;
  } const cases[] = {
      {"unchanged-delete", Change::kNone, "Delete", "Deleted."},
      {"unchanged-rename", Change::kNone, "Rename", "Renamed."},
      {"replaced-delete", Change::kFileReplaced, "Delete", "Unable to delete."},
      {"replaced-rename", Change::kFileReplaced, "Rename", "Unable to rename."},
      {"folder-swapped-delete", Change::kFolderSwapped, "Delete", "Unable to delete."},
      {"folder-swapped-rename", Change::kFolderSwapped, "Rename", "Unable to rename."},
  };
  // Identifies the file now standing at a path; 0 stands for "no file there". Name and content
  // cannot tell the files apart here, because each of them holds the same test text.
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  auto content = [](const std::string& path) { return fs::exists(path) ? ReadFile(path) : "(missing)"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a folder of its own, with "box" one level further down so that it can be moved
    // aside to "box.away" as a whole.
    const std::string dir = tmp_ / c.name + "/box";
    const std::string file = dir + "/x_eicar.com";
    fs::create_directories(dir);
    WriteFile(file, kEicar);
    ScanFromLocalityDialog(dir);
    ScannerDesktop& d = Desktop();
    const int row = RowOf("/x_eicar.com");
    ASSERT_GT(row, 0);
    ASSERT_EQ(Grid().Cell(row, kColumnPath).toStdString(), file);

    // Whatever takes the file's place is made while the file still exists,
    // so it can never have the file's inode.
    const std::string away = dir + ".away";
    if (c.change == Change::kFileReplaced) {
      WriteFile(dir + "/new", kEicar);
      fs::rename(dir + "/new", file);
    } else if (c.change == Change::kFolderSwapped) {
      fs::rename(dir, away);
      fs::create_directories(dir);
      WriteFile(file, kEicar);
    }
    // Taken after the exchange and before the action: an unchanged inode afterwards means that the
    // file standing here was neither deleted nor replaced.
    const ino_t standing = inode(file);

    DoubleClickRow(row);
    QMenu* menu = d.report->pmACTION_ON_OBJECT;
    ASSERT_TRUE(menu->isVisible());
    menu->findChild<QAction*>(c.item)->trigger();
    menu->hide();
    EXPECT_EQ(Grid().Cell(row, kColumnAction).toStdString(), c.result);

    const bool renamed = std::string(c.item) == "Rename";
    if (c.change == Change::kNone) {
      EXPECT_FALSE(fs::exists(file));
      // One check for both items: the renamed file must exist after Rename and must not exist
      // after Delete.
      EXPECT_EQ(fs::exists(dir + "/x_eicar.co_"), renamed);
    } else {
      // The file standing at the path now is untouched, and so is the one tested.
      EXPECT_EQ(inode(file), standing);
      EXPECT_EQ(content(file), kEicar);
      EXPECT_FALSE(fs::exists(dir + "/x_eicar.co_"));
      if (c.change == Change::kFolderSwapped) {
        // In the swapped case the file that was tested lives on in the folder moved aside. The
        // action must not follow it there either.
        EXPECT_EQ(content(away + "/x_eicar.com"), kEicar);
        EXPECT_FALSE(fs::exists(away + "/x_eicar.co_"));
      }
    }
    // A failed action counts as nothing. The sum works per case only because the history is
    // cleared at the end of each one.
    EXPECT_EQ(d.statistics.DeletedCount + d.statistics.RenamedCount, c.change == Change::kNone ? 1 : 0);
    d.report->btnCLEAR_HISTORY->click();
    d.ReturnToMainWindow();
  }

  // A row that does not know its file (here put in the place of a cleared
  // row that did) cannot tell what its path names now: it acts on nothing.
  const std::string dir = tmp_ / "unknown";
  fs::create_directories(dir);
  WriteFile(dir + "/x_eicar.com", kEicar);
  ScanFromLocalityDialog(dir);
  ScannerDesktop& d = Desktop();
  ASSERT_EQ(Grid().FilledRows(), 1);
  // Clearing empties row 1, and the row added below takes its place. If the cleared row's
  // knowledge of its file stayed behind, the new row would wrongly inherit it.
  d.report->btnCLEAR_HISTORY->click();
  WriteFile(dir + "/new", kEicar);
  fs::rename(dir + "/new", dir + "/x_eicar.com");
  // Added straight to the grid, the row carries only its four texts and nothing that identifies
  // the file which was tested.
  ASSERT_EQ(Grid().AddRow({"File", QString::fromStdString(dir + "/x_eicar.com"), " infected with EICAR", ""}),
            1);
  Grid().Publish();
  DoubleClickRow(1);
  d.report->pmACTION_ON_OBJECT->findChild<QAction*>("Delete")->trigger();
  d.report->pmACTION_ON_OBJECT->hide();
  EXPECT_EQ(Grid().Cell(1, kColumnAction).toStdString(), "Unable to delete.");
  EXPECT_TRUE(fs::exists(dir + "/x_eicar.com"));
}

// Root scans a tree another user owns; after the scan that user changes the
// tree, and root chooses Delete or Rename on a row. Neither ever reaches a
// file the scan did not test, nor one outside the tree:
// - a file tested through a link (as designed) whose folder the user then
//   swaps for a link to the place of the link's target;
// - a file the user deletes, whose inode the file system gives to root's next
//   new file, which the user then moves to the reported name.
TEST_F(ScannerWindows, PopupMenuNeverReachesAnotherFileThroughALinkOrAReusedInode) {
  // Two users are needed, one owning the tree and one running the scanner, and only root can set
  // that up. In an ordinary run the test is skipped, not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the victim";
  // Runs a shell script as user and group 65534 with no further groups, so the system applies that
  // user's rights. The script starts in `folder`, which is why it can use short relative names;
  // true means exit code 0.
  auto asOther = [](const std::string& folder, const std::string& script) {
    return test::RunProgram("/usr/bin/setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script},
                            folder).exitCode == 0;
  };
  enum class Attack { kFolderSwappedForLink, kInodeReused };
  struct Case {
    const char* name;
    Attack attack;
    const char* item;
    const char* result;
  } const cases[] = {
      {"link-delete", Attack::kFolderSwappedForLink, "Delete", "Unable to delete."},
      {"link-rename", Attack::kFolderSwappedForLink, "Rename", "Unable to rename."},
      {"reuse-delete", Attack::kInodeReused, "Delete", "Unable to delete."},
      {"reuse-rename", Attack::kInodeReused, "Rename", "Unable to rename."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = tmp_ / c.name;
    const std::string tree = base + "/tree", outside = base + "/outside";
    fs::create_directories(tree + "/box");
    fs::create_directories(outside);
    ::chmod(tmp_.path().c_str(), 0755);
    ::chmod(base.c_str(), 0755);
    const std::string rootsFile = outside + "/x_eicar.com";
    std::string victim;  // root's file the action must not reach
    if (c.attack == Attack::kFolderSwappedForLink) {
      // The file outside the tree stays root's, and the tree holds only a link to it. The scan
      // follows the link, so the file it tests is the one outside.
      WriteFile(rootsFile, kEicar);
      fs::create_symlink(rootsFile, tree + "/box/x_eicar.com");
      victim = rootsFile;
    } else {
      WriteFile(tree + "/box/x_eicar.com", kEicar);
    }
    for (const std::string& p : {tree, tree + "/box", tree + "/box/x_eicar.com"}) {
      // lchown changes the owner of a link itself and not of its target, so root's file outside
      // keeps its owner.
      ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0) << p;
    }
    // Checks both that the change of user works on this machine and that this user can reach and
    // write the folder; the scripts below need both.
    if (!asOther(tree, "test -w box")) GTEST_SKIP() << "no unprivileged user can be made here";
    struct stat tested {};
    // stat follows links, so in the link case this records the target outside the tree, the file
    // whose content the scan read.
    ASSERT_EQ(::stat((tree + "/box/x_eicar.com").c_str(), &tested), 0);

    ScanFromLocalityDialog(tree);
    ScannerDesktop& d = Desktop();
    const int row = RowOf("/x_eicar.com");
    ASSERT_GT(row, 0);

    if (c.attack == Attack::kFolderSwappedForLink) {
      // Afterwards box/x_eicar.com names root's file directly, through a linked folder instead of
      // a linked file. Path, device and inode agree with what was tested, and yet the action has
      // to fail.
      ASSERT_TRUE(asOther(tree, "mv box box.away && ln -s " + outside + " box"));
    } else {
      ASSERT_TRUE(asOther(tree, "rm box/x_eicar.com"));
      // Root's next new files, until one gets the inode that was freed.
      for (int i = 0; i < 1000 && victim.empty(); ++i) {
        const std::string made = tree + "/box/root-" + std::to_string(i) + ".pid";
        WriteFile(made, kEicar);
        struct stat st {};
        // Inode numbers are unique only within one device, so both values have to match.
        if (::stat(made.c_str(), &st) == 0 && st.st_ino == tested.st_ino && st.st_dev == tested.st_dev)
          victim = made;
      }
      if (victim.empty()) GTEST_SKIP() << "the file system gave the freed inode to no new file";
      // The user may move root's file because the right to rename belongs to the folder's owner,
      // not to the file's. The variable then follows the file to its new name.
      ASSERT_TRUE(asOther(tree, "mv " + victim + " box/x_eicar.com"));
      victim = tree + "/box/x_eicar.com";
    }
    struct stat before {};
    // Read with lstat, so the comparison is made with the file itself and not with something a
    // link points to. It confirms that the case was really built before the action is tried.
    ASSERT_EQ(::lstat(victim.c_str(), &before), 0);
    ASSERT_EQ(before.st_ino, tested.st_ino);  // by device and inode, the file tested

    DoubleClickRow(row);
    QMenu* menu = d.report->pmACTION_ON_OBJECT;
    ASSERT_TRUE(menu->isVisible());
    menu->findChild<QAction*>(c.item)->trigger();
    menu->hide();
    EXPECT_EQ(Grid().Cell(row, kColumnAction).toStdString(), c.result);
    EXPECT_EQ(fs::exists(victim) ? ReadFile(victim) : "(missing)", kEicar);
    // The renamed form would lie beside the victim, as x_eicar.co_. Its absence shows that Rename
    // did not get through under the other name either.
    EXPECT_FALSE(fs::exists(fs::path(victim).replace_extension(".co_")));
    EXPECT_EQ(d.statistics.DeletedCount + d.statistics.RenamedCount, 0);
    d.report->btnCLEAR_HISTORY->click();
    d.ReturnToMainWindow();
  }
}

TEST_F(ScannerWindows, ClearHistoryFromTheReportAndTheMenu) {
  std::string dir = Fixture();
  for (const char* how : {"button", "menu"}) {
    SCOPED_TRACE(how);
    ScanFromLocalityDialog(dir);
    ScannerDesktop& d = Desktop();
    ASSERT_EQ(Grid().FilledRows(), 3);
    // The scan only reports, so this count would be 0 anyway; raising it by hand makes the reset
    // visible.
    ++d.statistics.DeletedCount;
    if (std::string(how) == "button") {
      d.report->btnCLEAR_HISTORY->click();
    } else {
      // The menu belongs to the main window, which is disabled while the report is open, so
      // control goes back there first.
      d.ReturnToMainWindow();
      d.main->findChild<QAction*>("MenuClearHistory")->trigger();
    }
    EXPECT_EQ(Grid().FilledRows(), 0);
    // An empty grid still shows one blank row, so the shown rows number 1 although the filled ones
    // number 0.
    EXPECT_EQ(Grid().ShownRows(), 1);
    EXPECT_EQ(Grid().Cell(1, kColumnPath), "");
    EXPECT_EQ(d.statistics.CheckedCount + d.statistics.InfectedCount + d.statistics.SuspiciousCount +
                  d.statistics.DeletedCount + d.statistics.RenamedCount + d.statistics.CuredCount,
              0);
    d.ReturnToMainWindow();
  }
}

// The controls write to the settings record at each change, with no separate apply step. The
// record is therefore read right after each click, while the dialog is still open.
TEST_F(ScannerWindows, EverySettingsControlChangesTheRecordAtOnce) {
  ScannerDesktop& d = Desktop();
  TfrmSETTINGS& s = *d.settings;
  ScannerSettings& r = session_.config.settings;
  struct Box {
    // Pairs a control's object name with the record field it stands for, as a pointer to member,
    // so that one loop can check them alike.
    const char* name;
    uint8_t ScannerSettings::*field;
  } boxes[] = {{"cbTEST_FILES", &ScannerSettings::TestFiles},
               {"cbTEST_MEMORY", &ScannerSettings::TestMemory},
               {"cbTEST_BOOT_SECTORS", &ScannerSettings::TestBootSectors},
               {"cbTEST_IF_COMPRESSED", &ScannerSettings::RecognizePackedFile},
               {"cbHEURISTIC_ANALYSIS", &ScannerSettings::HeuristicAnalysis},
               {"cbCRC_ANALYSIS", &ScannerSettings::CRCAnalysis},
               {"cbSINGLE_POINT_ANALYSIS", &ScannerSettings::SinglePointAnalysis},
               {"cbHEURISTIC_SAFE_SENSITIVITY", &ScannerSettings::SafeHeuristicAnalysis},
               {"cbWRITE_STATISTICS_TO_LOG_FILE", &ScannerSettings::StatisticsToLogFile}};
  d.OpenSettings();
  EXPECT_FALSE(d.main->isEnabled());
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.name);
    auto* box = s.findChild<QCheckBox*>(b.name);
    ASSERT_NE(box, nullptr);
    // Two clicks test both directions whatever state the box starts in, and leave it as it was for
    // the checks that follow.
    for (int i = 0; i < 2; ++i) {
      box->click();
      EXPECT_EQ(r.*b.field, box->isChecked() ? 1 : 0);
    }
  }
  // Unchecking the statistics box greys out the whole log page.
  s.cbWRITE_STATISTICS_TO_LOG_FILE->click();
  QWidget* logControls[] = {s.rbAPPEND_LOG, s.rbOVERWRITE_LOG, s.edLOG_FILE_NAME, s.btnLOAD_LOG_FILE_NAME,
                            s.edMAX_LOG_LENGTH, s.lblMAX_LOG_LENGTH, s.gbLOG_MODE, s.gbLOG_SIZE_LIMIT};
  for (QWidget* w : logControls)
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  s.cbWRITE_STATISTICS_TO_LOG_FILE->click();
  EXPECT_TRUE(s.edLOG_FILE_NAME->isEnabled());

  // Scan mode.
  s.rbTEST_FILES_BY_EXT->click();
  EXPECT_EQ(r.CheckOnlyFilesWithSpecificExtensions, 1);
  EXPECT_TRUE(s.lbUSER_EXTENSIONS->isEnabled() && s.btnADD_EXT->isEnabled() && s.btnDEL_EXT->isEnabled());
  s.rbTEST_FILES_BY_FORMAT->click();
  EXPECT_EQ(r.CheckOnlyFilesWithSpecificExtensions, 0);
  EXPECT_FALSE(s.lbUSER_EXTENSIONS->isEnabled());

  // Action combos: a word selects its action; a typed text selects none.
  struct ComboCase {
    const char* combo;
    const char* text;
    Action set;  // Unset: no action of the group
    ActionGroupId group;
  } combos[] = {
      {"cbINFECTED_FILE", "Delete", Action::Delete, kInfectedFile},
      {"cbINFECTED_FILE", "Cure", Action::Cure, kInfectedFile},
      {"cbINFECTED_FILE", "delete", Action::Unset, kInfectedFile},
      {"cbINCURABLE_FILE", "Rename", Action::Rename, kIncurableFile},
      {"cbSUSPICIOUS_FILE", "Delete", Action::Delete, kSuspiciousFile},
      {"cbINFECTED_OBJECT_IN_MEMORY", "Cure", Action::Cure, kInfectedObjectInMemory},
      {"cbINFECTED_BOOT_SECTOR", "Replace", Action::Replace, kInfectedBootSector},
      {"cbINCURABLE_BOOT_SECTOR", "Replace", Action::Replace, kIncurableBootSector},
      {"cbINCURABLE_OBJECT_IN_MEMORY", "Cure", Action::Unset, kIncurableObjectInMemory},
  };
  // A case sets its own starting point by emptying the text first. The word is then typed letter
  // by letter, so unfinished texts such as "Del" pass through the dialog as well. Matching
  // respects case: "delete" selects nothing. "Cure" selects nothing either for the incurable
  // memory object, whose group has no such action.
  for (const ComboCase& c : combos) {
    SCOPED_TRACE(std::string(c.combo) + " " + c.text);
    auto* combo = s.findChild<QComboBox*>(c.combo);
    ASSERT_NE(combo, nullptr);
    combo->setEditText(QString());
    QTest::keyClicks(combo->lineEdit(), c.text);
    Action selected;
    bool any = ActionGroups()[c.group].Selected(r, selected);
    EXPECT_EQ(any, c.set != Action::Unset);
    // `choice` is a pointer to the group's field in the record. When no word matches, the field
    // must read Unset and not keep the action of an earlier case.
    EXPECT_EQ(r.*ActionGroups()[c.group].choice, c.set);
  }
  // The infected-file list offers its four words in order.
  QStringList words;
  for (int i = 0; i < s.actionCombos[0]->count(); ++i) words << s.actionCombos[0]->itemText(i);
  EXPECT_EQ(words, (QStringList{"Report", "Cure", "Delete", "Rename"}));

  // Closing by the close box keeps every change and gives the main window back.
  s.close();
  EXPECT_TRUE(d.main->isEnabled());
  // Rename was typed into the incurable-file combo above; closing by the frame must not take it
  // back.
  EXPECT_EQ(r.IncurableFile, Action::Rename);
}

TEST_F(ScannerWindows, LoadDefaultResetsTheDialogAndTheTexts) {
  std::string language = tmp_ / "other.qvl";
  // The file sets two texts only. Both must be back in English after the button is pressed.
  WriteFile(language, "[Windows]\nDlgSetSettings=Fertig\nDlgObjectReport=Melden\n");
  session_.config.languageSelection = language;
  session_.config.settings.RecognizePackedFile = 1;
  session_.config.settings.CheckOnlyFilesWithSpecificExtensions = 1;
  session_.config.extensions = {".exe"};
  ScannerDesktop& d = Desktop();
  TfrmSETTINGS& s = *d.settings;
  EXPECT_EQ(s.btnSET->text(), "Fertig");
  // Set in the record behind the dialog's back, so the dialog has to refresh its combos from the
  // defaults and cannot rely on having seen the change.
  ActionGroups()[kInfectedFile].Select(session_.config.settings, Action::Delete);
  s.rbOVERWRITE_LOG->setChecked(false);
  s.rbAPPEND_LOG->setChecked(true);

  s.btnLOAD_DEFAULT_SETTINGS->click();
  // The expected value is the record as it now stands with the defaults applied once more.
  // Equality means that they change nothing, so each field they set already has its default.
  ScannerSettings expected = session_.config.settings;
  DialogDefaults(expected);
  EXPECT_EQ(session_.config.settings, expected);
  EXPECT_EQ(s.btnSET->text(), "Set");
  EXPECT_EQ(s.cbLANGUAGE_FILE_NAME->currentText(), "English (built in)");
  for (QComboBox* combo : s.actionCombos) EXPECT_EQ(combo->currentText(), "Report");
  EXPECT_TRUE(s.rbOVERWRITE_LOG->isChecked());
  EXPECT_EQ(s.edMAX_LOG_LENGTH->text(), "512");
  EXPECT_EQ(s.edLOG_FILE_NAME->text(), "qvscan.log");
  EXPECT_TRUE(s.rbTEST_FILES_BY_FORMAT->isChecked());
  EXPECT_FALSE(s.cbTEST_IF_COMPRESSED->isChecked());
  EXPECT_EQ(s.UserMasks(), DefaultExtensionList());
  // The list used by scans follows the list box only after the next change.
  EXPECT_EQ(session_.config.extensions, ExtensionList{".exe"});
}

TEST_F(ScannerWindows, LocalDefinitionsNotLoadedAreListedInOneBoxAndTheAboutBoxCountsRecords) {
  // One good whole-file record and a number of malformed lines: few enough
  // to be listed in the box itself, then more than fit.
  for (int malformed : {3, 20}) {
    // The desktop and the definitions are reused in both rounds. The expected local count stays at
    // 1, so loading again must replace the earlier local records and not add to them.
    SCOPED_TRACE(malformed);
    std::string folder = tmp_ / ("definitions" + std::to_string(malformed));
    fs::create_directories(folder);
    // Ten malformed lines a file at most, all of which a file's problems name.
    auto fileOf = [&](int i) { return folder + "/site" + std::to_string(i / 10) + ".staticdef.tsv"; };
    std::map<std::string, std::string> texts{{fileOf(0), "Local.Good\t300\t4\t1\tmade by the test\n"}};
    // A line without a TAB counts as a single field, which is why the message below says "found
    // 1".
    for (int i = 0; i < malformed; ++i) texts[fileOf(i)] += "Broken " + std::to_string(i) + "\n";
    for (const auto& [file, text] : texts) WriteFile(file, text);
    const DefinitionLoad load = LoadDefinitionTables(definitions_, {folder});
    ASSERT_EQ(load.problems.size(), static_cast<size_t>(malformed));

    ScannerDesktop& d = Desktop();
    BoxAnswerer boxes;
    d.ShowDefinitionProblems(load.problems);
    d.ShowAbout();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
    // rfind with start position 0 can match only at the beginning, so this checks the first line
    // of the box.
    EXPECT_EQ(boxes.texts[0].rfind("These local definitions were not loaded:\n", 0), 0u) << boxes.texts[0];
    // Up to ten problems stand in the box's text; with more, the whole list moves to its details.
    const std::string& all = malformed <= 10 ? boxes.texts[0] : boxes.details[0];
    for (int i = 0; i < malformed; ++i) {
      const std::string line = fileOf(i) + ":" + std::to_string(i % 10 + (i < 10 ? 2 : 1)) +
                               ": expected 5 TAB-separated fields, found 1; line skipped";
      EXPECT_NE(all.find(line), std::string::npos) << all;
    }
    if (malformed > 10) {
      EXPECT_NE(boxes.texts[0].find("(20 in all"), std::string::npos) << boxes.texts[0];
    }
    // Built-in and local records are counted apart. Only the one well-formed line adds to a local
    // count; the skipped ones add nothing.
    EXPECT_NE(boxes.texts[1].find("\nDefinition records (built-in + local): dosdef 3 + 0, batdef 0 + 0, "
                                  "scriptdef 0 + 0, staticdef 2 + 1, W32def 2 + 0\n"),
              std::string::npos)
        << boxes.texts[1];
  }
}

TEST_F(ScannerWindows, SaveSettingsWritesTheSameFileAsTheConfigurationWriter) {
  // A varied record written by the configuration writer, read back at start
  // and saved from the dialog unchanged, gives the same bytes.
  ScannerConfig written;
  StartupDefaults(written);
  // The values chosen differ from one kind of setting to the next, so that a field lost or mixed
  // up on the way through the dialog shows as a difference in the bytes.
  written.settings.TestBootSectors = 0;
  written.settings.PlaySoundsIfInfiltrationFound = 1;
  written.settings.SafeHeuristicAnalysis = 1;
  ActionGroups()[kInfectedFile].Select(written.settings, Action::Rename);
  ActionGroups()[kIncurableFile].Select(written.settings, Action::Delete);
  ActionGroups()[kInfectedBootSector].Select(written.settings, Action::Replace);
  ActionGroups()[kInfectedObjectInMemory].Select(written.settings, Action::Cure);
  written.extensions = {".exe", ".com", ".386"};
  std::string reference = tmp_ / "reference.ini";
  ASSERT_TRUE(SaveConfiguration(reference, written.settings, written.extensions, "English (built in)"));

  std::string ini = tmp_ / "quarvex.ini";
  fs::copy_file(reference, ini);
  // Has to come before the first Desktop(), which fills the dialog from the session.
  ReadStartupConfiguration(session_, {}, tmp_.path() + "/");
  ScannerDesktop& d = Desktop();
  // The file is emptied after it has been read, so its final bytes can come only from the Save
  // button.
  WriteFile(ini, "");
  BoxAnswerer boxes;
  d.settings->btnSAVE_SETTINGS->click();
  EXPECT_EQ(ReadFile(ini), ReadFile(reference));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Configuration file quarvex.ini saved.");
  EXPECT_EQ(boxes.icons[0], QMessageBox::Information);
}

TEST_F(ScannerWindows, ExecutableFilesBoxBelongsToUserMasksAndRoundTripsThroughTheIniFile) {
  const std::string ini = tmp_ / "quarvex.ini";
  WriteFile(ini, "[Windows]\r\nCheckOnlyFilesWithSpecificExtensions=Yes\r\nExecutableFiles=No\r\n");
  ReadStartupConfiguration(session_, {}, tmp_.path() + "/");
  ScannerDesktop& d = Desktop();
  TfrmSETTINGS& s = *d.settings;
  ScannerSettings& r = session_.config.settings;
  EXPECT_EQ(s.cbEXECUTABLE_FILES->text(), "Executable files");
  EXPECT_FALSE(s.cbEXECUTABLE_FILES->isChecked());
  EXPECT_TRUE(s.cbEXECUTABLE_FILES->isEnabled());
  // Only "User masks" uses it.
  s.rbTEST_FILES_BY_FORMAT->click();
  EXPECT_FALSE(s.cbEXECUTABLE_FILES->isEnabled());
  s.rbTEST_FILES_BY_EXT->click();
  EXPECT_TRUE(s.cbEXECUTABLE_FILES->isEnabled());

  BoxAnswerer boxes;
  // The box starts unchecked, so the first click gives 1 and the second 0, in the order of the
  // list.
  for (int on : {1, 0}) {
    SCOPED_TRACE(on);
    s.cbEXECUTABLE_FILES->click();
    EXPECT_EQ(r.ExecutableFiles, on);
    s.btnSAVE_SETTINGS->click();
    // The raw word in the file is checked, not only the value read back. A missing key would give
    // "?", which matches neither word.
    EXPECT_EQ(platform::ProfileReader(ini).Get("Windows", "ExecutableFiles", "?"), on ? "Yes" : "No");
    // A fresh configuration is loaded, so the value must come from the file and not from the
    // session the dialog writes to.
    ScannerConfig back;
    LoadConfiguration(back, ini);
    EXPECT_EQ(back.settings.ExecutableFiles, on);
  }
  // "Load default" turns it on again.
  s.btnLOAD_DEFAULT_SETTINGS->click();
  EXPECT_TRUE(s.cbEXECUTABLE_FILES->isChecked());
  EXPECT_EQ(r.ExecutableFiles, 1);
}

// Every key with a text of its own, so each caption shows where it comes from.
std::string LanguageFileWith(const std::string& prefix, const std::string& deleteWord) {
  std::string text = "[Windows]\n";
  for (const LanguageKey& key : ScannerLanguageKeys()) {
    // The word for Delete has no prefix and differs per file, so the combo test can tell a
    // translated word from an untranslated one.
    std::string value = std::string(key.key) == "DlgObjectDelete" ? deleteWord : prefix + key.builtIn;
    text += std::string(key.key) + "=" + value + "\n";
  }
  return text;
}

TEST_F(ScannerWindows, ALanguageFileChangesEveryCaptionAndKeepsTheActions) {
  std::string first = tmp_ / "first.qvl", second = tmp_ / "second.qvl";
  WriteFile(first, LanguageFileWith("1:", "Loeschen"));
  WriteFile(second, LanguageFileWith("2:", "Effacer"));
  ScannerDesktop& d = Desktop();
  TfrmSETTINGS& s = *d.settings;
  QComboBox* infected = s.findChild<QComboBox*>("cbINFECTED_FILE");
  // The words stand in the order Report, Cure, Delete, Rename, so index 2 is Delete in any
  // language.
  infected->setCurrentIndex(2);  // "Delete"
  ASSERT_EQ(session_.config.settings.InfectedFile, Action::Delete);

  struct Step {
    std::string selection;
    std::string prefix;
    const char* deleteWord;
  } steps[] = {{first, "1:", "Loeschen"}, {second, "2:", "Effacer"}, {"English (built in)", "", "Delete"}};
  // The last step returns to the built-in texts with an empty prefix, which shows that nothing of
  // the second file stays behind.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.selection);
    // Entering the text is enough to load the language; the captions are read right after it with
    // no further click.
    s.cbLANGUAGE_FILE_NAME->setEditText(QString::fromStdString(step.selection));
    // Both sides are trimmed for captions with blanks at their ends: " Log mode " becomes "1: Log
    // mode" from the first file and "Log mode" when built in.
    auto expect = [&](const QString& shown, const char* english) {
      // Blanks around a value are not kept by the file reader.
      EXPECT_EQ(shown.trimmed().toStdString(), QString::fromStdString(step.prefix + english).trimmed().toStdString());
    };
    expect(d.main->windowTitle(), "Quarvex anti-virus scanner for Windows 95-XP");
    expect(d.main->findChild<QLabel*>("lblSCAN")->text(), "Scan locality");
    expect(d.main->findChild<QLabel*>("lblAPP_HELP_INFO")->text(), "Display program help");
    expect(d.main->findChild<QAction*>("MenuAboutProgram")->text(), "About program");
    expect(d.main->MenuFile->title(), "File");
    expect(s.windowTitle(), "Quarvex anti-virus program settings");
    expect(s.tnPAGES->tabText(5), "Language");
    expect(s.findChild<QLabel*>("lblINCURABLE_BOOT_SECTOR")->text(), "Incurable boot sector");
    expect(s.gbLOG_MODE->title(), " Log mode ");
    expect(d.report->btnSTOP->text(), "Stop");
    expect(d.report->REPORT->Heading(3), "Action");
    expect(d.report->findChild<QAction*>("RenameIncurable")->text(), "Rename incurable");
    expect(d.locality->btnOK->text(), "Ok");
    expect(d.extension->lblADD_EXTENSION_INFO->text(), "File extension,  example: (.exe)");
    expect(d.extension->windowTitle(), "Add extension");
    // The combo stays on delete, in the words of the language.
    EXPECT_EQ(infected->currentText().toStdString(), step.deleteWord);
    // The list entry is checked besides the shown text, because the action is found by comparing
    // words. If only one of them changed language, the combo would no longer name its own action.
    EXPECT_EQ(infected->itemText(2).toStdString(), step.deleteWord);
    EXPECT_EQ(session_.config.settings.InfectedFile, Action::Delete);
    EXPECT_EQ(session_.texts["DlgObjectDelete"], step.deleteWord);
  }
}

TEST_F(ScannerWindows, ExtensionDialogAddsAsTypedAndRefusesEmptyText) {
  ScannerDesktop& d = Desktop();
  TfrmSETTINGS& s = *d.settings;
  d.OpenSettings();
  s.rbTEST_FILES_BY_EXT->click();
  s.btnADD_EXT->click();
  // Only the topmost window takes input: the settings dialog is disabled while the extension
  // dialog is open and enabled again by Add or Cancel.
  EXPECT_FALSE(s.isEnabled());
  EXPECT_TRUE(d.extension->isVisible());
  EXPECT_EQ(d.extension->btnADD_EXTENSION->text(), "Add");
  EXPECT_EQ(d.extension->btnCANCEL->text(), "Cancel");
  {
    BoxAnswerer boxes;
    d.extension->btnADD_EXTENSION->click();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Not valid extension.");
    EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
  }
  EXPECT_TRUE(d.extension->isVisible());
  // The text is stored as typed, with no dot put in front. The refused empty entry left the list
  // alone, so the size grows by exactly one.
  QTest::keyClicks(d.extension->edEXTENSION_ADD, "exe");
  d.extension->btnADD_EXTENSION->click();
  EXPECT_FALSE(d.extension->isVisible());
  EXPECT_TRUE(s.isEnabled());
  EXPECT_EQ(session_.config.extensions.back(), "exe");
  EXPECT_EQ(session_.config.extensions.size(), DefaultExtensionList().size() + 1);
  // An entry without its dot never matches.
  EXPECT_FALSE(MatchesExtensionList("/x/prog.exe", ExtensionList{"exe"}));

  // Delete removes the selected entry; with none selected nothing changes.
  s.lbUSER_EXTENSIONS->clearSelection();
  // The current row is cleared besides the selection, because a list widget keeps the two apart
  // and clearing one does not clear the other.
  s.lbUSER_EXTENSIONS->setCurrentRow(-1);
  s.btnDEL_EXT->click();
  EXPECT_EQ(session_.config.extensions.size(), DefaultExtensionList().size() + 1);
  s.lbUSER_EXTENSIONS->setCurrentRow(0);
  s.btnDEL_EXT->click();
  EXPECT_EQ(session_.config.extensions.front(), ".bat");

  // Cancel adds nothing and gives the settings dialog back.
  s.btnADD_EXT->click();
  QTest::keyClicks(d.extension->edEXTENSION_ADD, ".xyz");
  d.extension->btnCANCEL->click();
  EXPECT_TRUE(s.isEnabled());
  EXPECT_EQ(session_.config.extensions.back(), "exe");
}

TEST_F(ScannerWindows, UserMasksSelectFilesAtOnceWithoutSaving) {
  std::string dir = Fixture();
  ScannerDesktop& d = Desktop();
  TfrmSETTINGS& s = *d.settings;
  d.OpenSettings();
  s.rbTEST_FILES_BY_EXT->click();
  // This empties the list box alone. The list that scans use follows at the next change, the Add
  // below, and then holds only ".bat".
  s.lbUSER_EXTENSIONS->clear();
  s.btnADD_EXT->click();
  QTest::keyClicks(d.extension->edEXTENSION_ADD, ".bat");
  d.extension->btnADD_EXTENSION->click();
  s.btnSET->click();
  EXPECT_TRUE(d.main->isEnabled());
  ScanFromLocalityDialog(dir);
  // With ".bat" as the only mask even the infected .com file is passed over, so the single row
  // must be the batch file.
  ASSERT_EQ(Grid().FilledRows(), 1);
  EXPECT_TRUE(Grid().Cell(1, kColumnPath).endsWith("b_copy.bat"));
  EXPECT_FALSE(fs::exists(tmp_ / "quarvex.ini"));
}

TEST_F(ScannerWindows, LocalityDialogOkCancelAndTheFolderChooser) {
  // Set before the desktop is built, as a locality already known at start would be.
  session_.config.scanLocality = "/first";
  ScannerDesktop& d = Desktop();
  TfrmLOCALITY_SELECT& l = *d.locality;
  d.main->findChild<QAction*>("MenuLocality")->trigger();
  EXPECT_TRUE(l.isVisible());
  EXPECT_FALSE(d.main->isEnabled());
  EXPECT_EQ(l.edLOCALITY->text(), "/first");
  l.edLOCALITY->setText("/second");
  l.btnCANCEL->click();
  EXPECT_EQ(d.Locality(), "/first");
  EXPECT_EQ(l.edLOCALITY->text(), "/first");
  EXPECT_TRUE(d.main->isEnabled());

  // A cancelled folder chooser leaves the text; a chosen folder replaces it.
  d.OpenLocality();
  fs::create_directories(tmp_ / "chosen");
  for (bool accept : {false, true}) {
    // The chooser's modal loop starts inside the click below and holds it up. A call queued
    // beforehand runs within that loop and can answer the chooser.
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->objectName(), gui::kFolderChooserName);
      if (accept) {
        chooser->setDirectory(QString::fromStdString(tmp_.path()));
        chooser->selectFile(QString::fromStdString(tmp_ / "chosen"));
        // QFileDialog makes accept() protected while it is public in QDialog. The call through the
        // base class compiles and, being virtual, still runs the chooser's own version.
        static_cast<QDialog*>(chooser)->accept();
      } else {
        chooser->reject();
      }
    });
    l.btnDIR_SELECT->click();
    // The cancelled round comes first, so the text is still the old one; only the second round
    // replaces it.
    EXPECT_EQ(l.edLOCALITY->text().toStdString(), accept ? tmp_ / "chosen" : "/first");
  }
  l.btnOK->click();
  EXPECT_EQ(d.Locality(), tmp_ / "chosen");
  // Closing by the frame restores the remembered value.
  d.OpenLocality();
  l.edLOCALITY->setText("/elsewhere");
  l.close();
  EXPECT_EQ(d.Locality(), tmp_ / "chosen");
  EXPECT_TRUE(d.main->isEnabled());
}

TEST_F(ScannerWindows, ScanLocalityMenuUsesTheDialogTextWhileTheLabelUsesTheLocality) {
  std::string dir = Fixture();
  session_.config.scanLocality = dir;  // as from the command line
  ScannerDesktop& d = Desktop();
  {
    BoxAnswerer boxes;
    // The locality dialog has not been opened, so its text is empty although the session has a
    // locality. The menu command takes the dialog's text and finds nothing to scan.
    d.main->findChild<QAction*>("MenuScanLocality")->trigger();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "No file(s) found in selected locality.");
  }
  // That ending closes the report window again.
  EXPECT_FALSE(d.report->isVisible());
  EXPECT_TRUE(d.main->isEnabled());
  // Set anew, so that the label's scan does not depend on what the menu command left in the
  // session.
  session_.config.scanLocality = dir;
  d.main->findChild<QLabel*>("lblSCAN")->setFocus();
  QTest::mouseClick(d.main->findChild<QLabel*>("lblSCAN"), Qt::LeftButton);
  EXPECT_EQ(Grid().FilledRows(), 3);
}

TEST_F(ScannerWindows, MenuShortcutsReachTheirCommands) {
  ScannerDesktop& d = Desktop();
  struct Case {
    const char* item;
    QKeySequence keys;
  } cases[] = {{"MenuScanLocality", Qt::CTRL | Qt::Key_F5}, {"MenuTestMemory", Qt::Key_F5},
               {"MenuAppSettings", Qt::CTRL | Qt::Key_S},   {"MenuLocality", Qt::CTRL | Qt::Key_L},
               {"MenuReportList", Qt::CTRL | Qt::Key_R},    {"MenuUpdate", Qt::CTRL | Qt::Key_U},
               {"MenuClearHistory", Qt::CTRL | Qt::Key_H},  {"MenuExitApplication", Qt::CTRL | Qt::Key_E},
               {"MenuSubHelp", Qt::Key_F1},                 {"MenuAboutProgram", Qt::CTRL | Qt::Key_P}};
  for (const Case& c : cases) {
    auto* action = d.main->findChild<QAction*>(c.item);
    ASSERT_NE(action, nullptr) << c.item;
    EXPECT_EQ(action->shortcut(), c.keys) << c.item;
  }
  // Pressed on the main window, the keys open the windows.
  d.main->activateWindow();
  // Shortcuts act only in the active window, and each window opened below takes that place. The
  // main window is therefore made active again before each key.
  QApplication::setActiveWindow(d.main.get());
  QTest::keyClick(d.main.get(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(d.report->isVisible());
  EXPECT_FALSE(d.main->isEnabled());
  d.report->btnCLOSE->click();
  QApplication::setActiveWindow(d.main.get());
  QTest::keyClick(d.main.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(d.settings->isVisible());
  EXPECT_EQ(d.settings->tnPAGES->currentIndex(), 0);
  d.settings->btnSET->click();
  {
    BoxAnswerer boxes;
    QApplication::setActiveWindow(d.main.get());
    QTest::keyClick(d.main.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Quarvex anti-virus scanner for Windows 95-XP\n\n ver.: 1.0.0 (01.04.2006)\n" +
                                  DefinitionCountsLine(definitions_.loaded) + "\n\nMade by the Quarvex developers");
  }
  QApplication::setActiveWindow(d.main.get());
  QTest::keyClick(d.main.get(), Qt::Key_E, Qt::ControlModifier);
  // The command only records the wish to leave, so the application object stays usable for the
  // tests after this one.
  EXPECT_TRUE(d.ExitRequested());
}

TEST_F(ScannerWindows, UpdateStartsTheUpdaterInTheProgramFolderWithoutWaiting) {
  // A stand-in updater that notes its working folder, then takes its time.
  std::string updater = tmp_ / "update";
  // The output name is relative, so both the place of started.txt and the path written into it
  // show the working folder. The sleep of 5 seconds is what a waiting caller would be caught by.
  WriteFile(updater, "#!/bin/sh\npwd > started.txt\nsleep 5\n");
  fs::permissions(updater, fs::perms::owner_all);
  ScannerDesktop& d = Desktop();
  QElapsedTimer clock;
  clock.start();
  d.main->findChild<QLabel*>("lblUPDATE")->setFocus();
  QTest::mouseClick(d.main->findChild<QLabel*>("lblUPDATE"), Qt::LeftButton);
  // Two seconds leave room for a slow start and are still well below the updater's five.
  EXPECT_LT(clock.elapsed(), 2000);  // not waited for
  std::string started = tmp_ / "started.txt";
  for (int i = 0; i < 500 && !fs::exists(started); ++i) QTest::qWait(10);
  ASSERT_TRUE(fs::exists(started));
  // The shell creates the file before pwd writes to it, so it can exist and still be empty for a
  // moment; hence a second wait, of up to a second.
  for (int i = 0; i < 100 && ReadFile(started).empty(); ++i) QTest::qWait(10);
  EXPECT_EQ(ReadFile(started), tmp_.path() + "\n");
}

TEST_F(ScannerWindows, CommandLabelsHighlightOnlyUnderTheMouse) {
  ScannerDesktop& d = Desktop();
  auto* scan = d.main->findChild<gui::CommandLabel*>("lblSCAN");
  auto* memory = d.main->findChild<gui::CommandLabel*>("lblTEST_MEMORY");
  auto* picture = d.main->findChild<gui::CommandLabel*>("Image1");
  // The events are sent to the widgets directly, so the result does not depend on where the mouse
  // pointer really is, and the order of Enter and Leave can be chosen freely.
  auto send = [](QWidget* w, QEvent::Type type) {
    if (type == QEvent::Enter) {
      QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(w, &e);
    } else {
      QEvent e(type);
      QApplication::sendEvent(w, &e);
    }
  };
  auto lime = [](QLabel* l) { return l->palette().color(QPalette::WindowText) == QColor(0, 255, 0); };
  send(scan, QEvent::Enter);
  EXPECT_TRUE(scan->font().underline());
  EXPECT_TRUE(lime(scan));
  // Quickly on to the next label: only that one stays highlighted.
  send(memory, QEvent::Enter);
  // The Leave arrives after the next label's Enter. It must not take the highlight from the label
  // that now has it.
  send(scan, QEvent::Leave);
  EXPECT_FALSE(scan->font().underline());
  EXPECT_EQ(scan->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  EXPECT_TRUE(memory->font().underline() && lime(memory));
  send(picture, QEvent::Enter);
  EXPECT_FALSE(picture->IsHighlighted());
  // Highlighting changes colour and underline but not the size, so the label does not jump under
  // the mouse.
  EXPECT_EQ(scan->font().pixelSize(), 27);
}

// F1, the menu command and the label show the scanner's page in our own help
// window; a link to the checker's page and its anchor are followed there,
// Back returns, Esc closes. No browser and no desktop opener take part.
TEST_F(ScannerWindows, HelpWindowShowsThePageFollowsLinksGoesBackAndClosesWithEsc) {
  for (const char* page : {"qvscan.html", "qvcheck.html"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/docs/" + page, tmp_ / page);
  const QByteArray path = qgetenv("PATH");
  // PATH points to a folder that does not exist, so no outside program can be found by name. The
  // old value is put back at the end, since the later tests run in the same process.
  qputenv("PATH", QByteArray::fromStdString(tmp_ / "no-programs-here"));
  ScannerDesktop& d = Desktop();
  gui::HelpWindow& help = *d.help;
  const std::vector<std::pair<const char*, std::function<void()>>> openers = {
      {"F1", [&] {
         d.main->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(d.main.get()));
         QTest::keyClick(d.main.get(), Qt::Key_F1);
       }},
      {"menu", [&] { d.main->findChild<QAction*>("MenuSubHelp")->trigger(); }},
      {"label", [&] { QTest::mouseClick(d.main->commandLabels[6], Qt::LeftButton); }},
  };
  for (const auto& [how, open] : openers) {
    SCOPED_TRACE(how);
    // Hidden before each opener, so that a window left open by the one before cannot pass for the
    // result of this one.
    help.hide();
    open();
    ASSERT_TRUE(help.isVisible());
    EXPECT_EQ(help.browser->source().toLocalFile().toStdString(), tmp_ / "qvscan.html");
    EXPECT_EQ(help.windowTitle(), "Help - Quarvex anti-virus scanner");
    EXPECT_FALSE(help.btnBACK->isEnabled());
  }
  // Inside the page: an anchor, then the checker's page at one of its anchors.
  ASSERT_TRUE(test::ClickLink(help, "#report"));
  EXPECT_EQ(test::ShownPage(help), "qvscan.html#report");
  // A scroll position above 0 shows that the anchor was really jumped to and not just written into
  // the address.
  EXPECT_GT(help.browser->verticalScrollBar()->value(), 0);
  ASSERT_TRUE(test::ClickLink(help, "qvcheck.html#lists"));
  EXPECT_EQ(test::ShownPage(help), "qvcheck.html#lists");
  EXPECT_EQ(help.windowTitle(), "Help - Quarvex.CRC integrity checker (qvcheck)");
  EXPECT_TRUE(help.browser->toPlainText().contains("The input list"));
  EXPECT_GT(help.browser->verticalScrollBar()->value(), 0);
  ASSERT_TRUE(help.btnBACK->isEnabled());
  // Two links were followed, so two steps lead back: first to the anchor in the scanner's page,
  // then to its top, where Back is disabled again.
  QTest::mouseClick(help.btnBACK, Qt::LeftButton);
  EXPECT_EQ(test::ShownPage(help), "qvscan.html#report");
  QTest::mouseClick(help.btnBACK, Qt::LeftButton);
  EXPECT_EQ(test::ShownPage(help), "qvscan.html");
  EXPECT_FALSE(help.btnBACK->isEnabled());
  QTest::keyClick(help.browser, Qt::Key_Escape);
  EXPECT_FALSE(help.isVisible());
  // The main window is still there and usable.
  EXPECT_TRUE(d.main->isVisible());
  EXPECT_TRUE(d.main->isEnabled());
  qputenv("PATH", path);
}

// A page found nowhere gives an error box naming every path looked at: for
// an installed copy the program folder and the documentation folder, where
// the page is then found.
TEST_F(ScannerWindows, MissingHelpPageNamesThePathsLookedAt) {
  const std::string program = tmp_ / "prefix/lib/quarvex/";
  const std::string docs = tmp_ / "prefix/share/doc/quarvex/";
  fs::create_directories(program);
  fs::create_directories(docs);
  // An empty file named "installed" in the program folder marks an installed copy. It makes the
  // search include the documentation folder as well.
  WriteFile(program + "installed", "");
  session_.programFolder = program;
  ScannerDesktop& d = Desktop();
  {
    BoxAnswerer boxes;
    d.OpenHelp();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "The help page cannot be found. Looked for:\n" + program + "qvscan.html\n" + docs +
                                  "qvscan.html");
    EXPECT_EQ(boxes.icons[0], QMessageBox::Critical);
    EXPECT_FALSE(d.help->isVisible());
  }
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/docs/qvscan.html", docs + "qvscan.html");
  // The same desktop now finds the page, so the search is made anew at each call and the earlier
  // failure is not remembered.
  d.OpenHelp();
  ASSERT_TRUE(d.help->isVisible());
  EXPECT_EQ(d.help->browser->source().toLocalFile().toStdString(), docs + "qvscan.html");
}

// The settings dialog, the report window and the locality dialog open
// centred on the main window, wherever that stands.
TEST_F(ScannerWindows, WindowsOpenCentredOnTheMainWindow) {
  ScannerDesktop& d = Desktop();
  d.report->resize(d.report->minimumSize());
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> openers = {
      {"settings", [&] { d.OpenSettings(); return d.settings.get(); }},
      {"report", [&] { d.OpenReport(); return d.report.get(); }},
      {"locality", [&] { d.OpenLocality(); return d.locality.get(); }},
  };
  // Two positions are used, because a window that always opened at one fixed place could match a
  // single one by chance.
  for (QPoint where : {QPoint(40, 30), QPoint(150, 120)}) {
    for (const auto& [name, open] : openers) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(where.x()));
      d.main->move(where);
      // The events are handled before the geometry is read, so that the move, and later the
      // opening, have taken effect.
      QApplication::processEvents();
      QWidget* window = open();
      QApplication::processEvents();
      const QPoint offset = window->frameGeometry().center() - d.main->frameGeometry().center();
      // Centres of odd sizes round apart by a pixel at most.
      EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
      EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
      // hide() sends no close event, so the main window is enabled by hand before the next window
      // opens.
      window->hide();
      d.main->setEnabled(true);
    }
  }
}

TEST_F(ScannerWindows, ReportLayoutKeepsItsOffsetsAtEverySize) {
  ScannerDesktop& d = Desktop();
  TfrmREPORT& r = *d.report;
  d.OpenReport();
  EXPECT_EQ(r.OuterSize(), QSize(553, 678));
  struct Size {
    int w, h;
  } sizes[] = {{553, 678}, {400, 200}, {300, 100}, {900, 700}};
  // 300x100 lies below the minimum and must end at 400x200 or more. That is why the size is read
  // back as W and H and the offsets are worked out from these.
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    // Sizes are given for the outside of the window while resize() takes the inside, so the
    // difference is added to the present size: from 400x200 outside, 900x700 adds 500 to each
    // side.
    r.resize(r.size() + QSize(s.w, s.h) - r.OuterSize());
    const int W = r.OuterSize().width(), H = r.OuterSize().height();
    EXPECT_GE(W, 400);
    EXPECT_GE(H, 200);
    // Offsets count from the right and bottom edges. At 553x678 the grid is 543x568 and the
    // buttons stand at x = 278, 368 and 458, y = 616.
    EXPECT_EQ(r.REPORT->geometry(), QRect(0, 0, W - 10, H - 110));
    test::ExpectLastColumnFillsTheGrid(*r.REPORT);
    EXPECT_EQ(r.bevCURRENTLY_SCANNED_OBJECT->y(), H - 105);
    EXPECT_EQ(r.bevCURRENTLY_SCANNED_OBJECT->width(), W - 10);
    EXPECT_EQ(r.lblCURRENTLY_SCANNED_OBJECT->y(), H - 101);
    EXPECT_EQ(r.lblCURRENTLY_SCANNED_OBJECT->width(), W - 20);
    EXPECT_EQ(r.SCAN_PROGRESS_BAR->y(), H - 80);
    EXPECT_EQ(r.SCAN_PROGRESS_BAR->width(), W - 10);
    for (auto [button, left] : {std::pair{r.btnCLEAR_HISTORY, W - 275}, std::pair{r.btnCLOSE, W - 185},
                                std::pair{r.btnSTOP, W - 95}}) {
      EXPECT_EQ(button->y(), H - 62);
      EXPECT_EQ(button->x(), left);
    }
  }
}

TEST_F(ScannerWindows, MissingAlertSoundWarnsOnceAndDisablesTheBox) {
  session_.config.settings.PlaySoundsIfInfiltrationFound = 1;
  fs::path previous = fs::current_path();
  // StartUp() looks for alert.wav in the current folder, so the test moves to one that has none.
  // The old folder is restored before the first ASSERT, which could otherwise leave the test with
  // the process in the wrong place.
  fs::current_path(tmp_.path());
  ScannerDesktop& d = Desktop();
  BoxAnswerer boxes;
  d.StartUp();
  fs::current_path(previous);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Can not find file alert.wav file. Sound disabled.");
  EXPECT_EQ(session_.config.settings.PlaySoundsIfInfiltrationFound, 0);
  EXPECT_FALSE(d.settings->cbPLAY_SOUND->isEnabled());
  EXPECT_FALSE(d.settings->cbPLAY_SOUND->isChecked());
  EXPECT_FALSE(d.alert.IsOpen());
}


TEST_F(ScannerWindows, EachInfectedFilePlaysTheAlertWithoutWaiting) {
  std::string dir = Fixture();
  WriteFile(dir + "/e_eicar.com", kEicar);
  // With its default 800 samples at 8000 a second the file lasts a tenth of a second, so playing
  // it hardly lengthens the test.
  WriteFile(tmp_ / "alert.wav", test::SilentWave());
  session_.config.settings.PlaySoundsIfInfiltrationFound = 1;
  fs::path previous = fs::current_path();
  fs::current_path(tmp_.path());
  ScannerDesktop& d = Desktop();
  d.StartUp();
  fs::current_path(previous);
  EXPECT_TRUE(d.alert.IsOpen());
  EXPECT_TRUE(d.settings->cbPLAY_SOUND->isEnabled());
  ScanFromLocalityDialog(dir);
  // Two plays for the two infected files; the suspicious batch file and the archive trigger none.
  EXPECT_EQ(d.alert.PlayCount(), 2);
}

TEST_F(ScannerWindows, StartUpWithALocalityScansAndAMemoryTestAloneClosesTheReport) {
  std::string dir = Fixture();
  struct Case {
    bool locality;
    bool reportOpen;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locality);
    // The desktop is rebuilt for each case, since Desktop() would otherwise return the first one,
    // with its rows and its open report.
    desktop_.reset();
    session_.config.settings.TestMemory = 1;
    session_.config.scanLocality = c.locality ? dir : "";
    ScannerDesktop& d = Desktop({tmp_ / "data/d_clean.txt"});
    BoxAnswerer boxes;  // the sound warning: no alert.wav here
    d.StartUp();
    // After a scan the report stays open for reading. After a memory test alone that found nothing
    // it closes, and the result remains in its status line.
    EXPECT_EQ(d.report->isVisible(), c.reportOpen);
    EXPECT_EQ(d.main->isEnabled(), !c.reportOpen);
    EXPECT_EQ(Grid().FilledRows(), c.locality ? 3 : 0);
    if (!c.locality) {
      EXPECT_EQ(Status(), "No infiltration(s) found in memory.");
    }
  }
}

// The window seam repaints during long runs: events are handled at least
// every interval, never at every object.
TEST(WindowRunUi, ProcessesEventsAtMostOncePerInterval) {
  QLabel status;
  QProgressBar bar;
  gui::ReportGrid grid;
  // The interval is 30 ms. The null entries show that the seam works without the other widgets of
  // a run.
  gui::WindowRunUi ui({&grid, &status, &bar, nullptr, nullptr, QString()}, 30);
  QElapsedTimer clock;
  clock.start();
  int calls = 0;
  int handled = 0;
  QTimer tick;
  // The zero timer fires only when events are really handled, so `handled` shows that the counted
  // passes did their work.
  QObject::connect(&tick, &QTimer::timeout, [&] { ++handled; });
  tick.start(0);
  while (clock.elapsed() < 200) {
    ui.SetStatus("file " + std::to_string(calls));
    ui.ProcessPendingEvents();
    ++calls;
  }
  EXPECT_GT(calls, 1000);
  EXPECT_GE(ui.EventPasses(), 4);
  // 200 / 30 is 6 in whole numbers; 2 more are allowed for the edges, which makes 8. The lower
  // bound of 4 leaves room for a slow machine, and over 1000 calls show that most of them did not
  // handle events.
  EXPECT_LE(ui.EventPasses(), 200 / 30 + 2);
  EXPECT_GT(handled, 0);
  ui.Flush();
  // Flush() brings out the last text even if its interval was not over. The counter goes up after
  // each text, so the last one carries calls - 1.
  EXPECT_EQ(status.text().toStdString(), "file " + std::to_string(calls - 1));
  EXPECT_EQ(ui.AddRow("File", "/p", " infected with X", ""), 1);
  EXPECT_EQ(ui.AddRow("File", "/q", " infected with Y", ""), 2);
  ui.SetCell(1, kColumnAction, "Deleted.");
  EXPECT_EQ(grid.Cell(1, kColumnAction), "Deleted.");
  // The argument is the number of rows kept: row 1 stays and row 2 goes.
  ui.TrimRows(1);
  EXPECT_EQ(grid.ShownRows(), 1);
  EXPECT_EQ(grid.Cell(1, kColumnPath), "/p");
}

// A report window closed (its widgets deleted) before the run's seam ends, as
// when the checker's windows close before its seam goes: the seam leaves the
// widgets alone from then on, its end included.
TEST(WindowRunUi, WidgetsDeletedFirstAreLeftAlone) {
  // The window is the parent of the three widgets, so deleting it deletes them too while the seam
  // still holds their addresses.
  auto* window = new QWidget;
  auto* grid = new gui::ReportGrid(window);
  auto* status = new QLabel(window);
  auto* bar = new QProgressBar(window);
  auto ui = std::make_unique<gui::WindowRunUi>(gui::RunView{grid, status, bar, nullptr, window, QString()}, 0);
  EXPECT_EQ(ui->AddRow("File", "/p", " infected with X", ""), 1);
  ui->SetStatus("/p");
  ui->SetProgressMaximum(4);
  ui->SetProgress(2);
  delete window;
  // With the grid gone no row can be added, and 0 says so, as row numbers start at 1. The calls
  // after it return nothing, so their check is that they run without touching freed memory.
  EXPECT_EQ(ui->AddRow("File", "/q", " infected with Y", ""), 0);
  ui->SetCell(1, kColumnAction, "Deleted.");
  ui->TrimRows(0);
  ui->SetStatus("/q");
  ui->ProcessPendingEvents();
  // Destroyed here on purpose, after the widgets, because the seam's own end must leave them alone
  // as well.
  ui.reset();
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is constructed, so the variable has to be set before
  // that. With "offscreen" the tests need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets may exist only while the application object does, so it is created before the first
  // test and outlives the last.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The checker's windows offscreen: driven by object name through their real
// controls, over real files in temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <filesystem>

#include "checker/checker_keys.h"
#include "checker/config.h"
#include "platform/ini.h"
#include "shared/extension_list.h"
#include "checker/windows/checker_windows.h"
#include "checker/windows/exceptions_window.h"
#include "checker/windows/locality_dialog.h"
#include "checker/windows/main_window.h"
#include "checker/windows/report_window.h"
#include "checker/windows/settings_window.h"
#include "checker/windows/pictures.h"
#include "gui/extension_dialog.h"
#include "gui/help_window.h"
#include "gui/placement.h"
#include "gui/report_grid.h"
#include "gui/svg_picture.h"
#include "shared/log.h"
#include "tests/checker_gui/gui_fixture.h"
#include "tests/support/help_window_checks.h"
#include "tests/support/report_grid_checks.h"
#include "tests/support/test_support.h"

namespace qv::checkwin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Looks a control up by type and object name, at any depth below the parent. A miss is recorded as
// a failure together with the name, but the test is not stopped and the null pointer is still
// returned; the message therefore comes before whatever the caller does with it.
template <typename T>
T* Child(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

std::string Text(const QString& s) { return s.toStdString(); }

// A program folder with except.txt, a current folder with alert.wav (so no
// box interrupts start-up), and a data tree to work on.
class CheckerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // program_ ends in a slash and data_ does not. File names are appended to the first directly
    // and to the second with a leading "/", and the expected texts and paths in the tests rely on
    // that difference.
    program_ = tmp_ / "app/";
    data_ = tmp_ / "data";
    fs::create_directories(program_);
    fs::create_directories(data_ + "/sub");
    WriteFile(program_ + "except.txt", "");
    WriteFile(tmp_ / "alert.wav", "");
    WriteFile(data_ + "/tool.exe", "MZ tool");
    // tool.com shares its base name with tool.exe, which makes it the one companion finding of a
    // run over this tree. The tree has two folders with programs in them, data and data/sub, hence
    // the two "created" or "deleted" rows that many tests expect.
    WriteFile(data_ + "/tool.com", "companion");
    WriteFile(data_ + "/sub/prog.exe", "MZ prog");
    WriteFile(data_ + "/sub/notes.txt", "not a program");
    // The former folder is kept for TearDown(). From here on relative names resolve inside tmp_:
    // alert.wav is found there, and qvcheck.log, found.txt or my.log are written there instead of
    // into the folder the tests were called from.
    old_ = fs::current_path();
    fs::current_path(tmp_.path());
  }
  // The windows go first, while their current folder still exists. The process then leaves tmp_
  // before that member is destroyed, so the next test does not begin in a folder that may be gone.
  void TearDown() override {
    windows_.reset();
    fs::current_path(old_);
  }
  // Replaces the windows of an earlier call, so references and pointers taken from those are dead
  // afterwards and must be fetched again. The default "/INI-" is for tests that do without
  // crc.ini; those that read the file pass an empty list instead.
  CheckerWindows& Start(std::vector<std::string> arguments = {"/INI-"}) {
    windows_ = std::make_unique<CheckerWindows>(program_);
    windows_->Start(arguments);
    return *windows_;
  }
  // Rows of the report grid, each as its four cells.
  std::vector<std::array<std::string, 4>> Rows() {
    std::vector<std::array<std::string, 4>> rows;
    TfrmREPORT* r = windows_->Report();
    // Rows count from 1, since row 0 is the heading. The four cells are the kind of object, its
    // path, the status, and the result of an action taken on it.
    for (int i = 1; i <= r->RowCount(); ++i)
      rows.push_back({r->Cell(i, 0), r->Cell(i, 1), r->Cell(i, 2), r->Cell(i, 3)});
    return rows;
  }
  // Compares the whole status cell, not a part of it, and counts over all rows in the grid. Tests
  // that want the rows of a single run therefore call ClearHistory() before it.
  int RowsWithStatus(const std::string& status) {
    int n = 0;
    for (const auto& row : Rows()) n += row[2] == status ? 1 : 0;
    return n;
  }

  // Members are destroyed in reverse order, and the order here is meant for that: the windows go
  // before the answerer that handles their boxes, and both go before the temporary folder their
  // files are in.
  test::TempDir tmp_;
  std::string program_;
  std::string data_;
  fs::path old_;
  test::ModalAnswerer answerer_;
  std::unique_ptr<CheckerWindows> windows_;
};

// These texts are matched against the status cell character by character, so their spelling has to
// follow what the program shows in its built-in English, oddities included.
const char kCreated[] = "file crc.dat created";
const char kChanged[] = "file was changed, this may signalize virus activity on your computer";
const char kCompanion[] = "found two variants of file: *.COM version is possibly companion virus";

TEST_F(CheckerWindowsTest, StartWithoutParametersShowsMainWindowIdleAndRootLocality) {
  CheckerWindows& w = Start();
  EXPECT_TRUE(w.Main()->isVisible());
  EXPECT_TRUE(w.Main()->isEnabled());
  EXPECT_FALSE(w.Report()->isVisible());
  EXPECT_EQ(w.Locality()->PathText(), "/");
  // The idle state of the report's buttons: Close and Clear history can be used, Stop cannot. The
  // job tests check the same pair of Close and Stop again after a run, to see that it was left
  // properly.
  EXPECT_TRUE(w.Report()->btnCLOSE->isEnabled());
  EXPECT_TRUE(w.Report()->btnCLEAR_HISTORY->isEnabled());
  EXPECT_FALSE(w.Report()->btnSTOP->isEnabled());
  EXPECT_EQ(Text(w.Main()->windowTitle()), "Quarvex.CRC anti-virus scanner for Windows 95-XP");
  EXPECT_GE(w.Main()->minimumWidth(), 548);
  EXPECT_GE(w.Main()->minimumHeight(), 404);
  EXPECT_TRUE(answerer_.boxes.empty());
}

// Removes the two files SetUp() provides, each of which draws one box. The order is part of the
// check: the exception list is reported first as an error, the sound second as a warning. Without
// the sound file the sound setting must be both off and out of reach.
TEST_F(CheckerWindowsTest, MissingSoundAndExceptionListAreReportedAtStart) {
  fs::remove(tmp_ / "alert.wav");
  fs::remove(program_ + "except.txt");
  CheckerWindows& w = Start({});
  ASSERT_EQ(answerer_.boxes.size(), 2u);
  EXPECT_EQ(answerer_.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Text(answerer_.boxes[0].text),
            "Unable to open exception list.\n" + program_ + "except.txt: No such file or directory");
  EXPECT_EQ(answerer_.boxes[1].icon, QMessageBox::Warning);
  EXPECT_EQ(Text(answerer_.boxes[1].text), "Can not find file alert.wav file. Sound disabled.");
  EXPECT_FALSE(w.Settings()->cbPLAY_SOUND->isEnabled());
  EXPECT_FALSE(w.Settings()->cbPLAY_SOUND->isChecked());
}

// Every job, started from each place that can start it, fills the grid and
// writes the log and the output list.
TEST_F(CheckerWindowsTest, JobsFromLabelsMenusAndLocalityDialog) {
  // "how" names the step in failure messages and also goes into the content written to prog.exe,
  // so it must differ from step to step. "status" is the full text of the rows to count and "rows"
  // their number.
  struct Step {
    const char* how;
    std::function<void(CheckerWindows&)> start;
    std::string status;
    int rows;
  };
  // This helper and the two after it return a function that looks its control up when it is
  // called. The table of steps can therefore be built before any window exists.
  auto label = [](const char* name) {
    return [name](CheckerWindows& w) {
      QTest::mouseClick(Child<QLabel>(w.Main(), name), Qt::LeftButton);
    };
  };
  auto menu = [](const char* name) {
    return [name](CheckerWindows& w) { Child<QAction>(w.Main(), name)->trigger(); };
  };
  // Goes the long way through the locality dialog: it opens by the label, locks the main window,
  // gets the folder typed in, and must be gone once its job button has been clicked. The folder is
  // typed anew each time, so these steps do not depend on what the box held.
  auto dialog = [this](const char* name) {
    return [this, name](CheckerWindows& w) {
      QTest::mouseClick(Child<QLabel>(w.Main(), "lblLOCALITY"), Qt::LeftButton);
      EXPECT_TRUE(w.Locality()->isVisible());
      EXPECT_FALSE(w.Main()->isEnabled());
      w.Locality()->edLOCALITY->setText(QString::fromStdString(data_));
      QTest::mouseClick(Child<QPushButton>(w.Locality(), name), Qt::LeftButton);
      EXPECT_FALSE(w.Locality()->isVisible());
    };
  };
  // The order matters, because a test or a delete needs the crc.dat files of an earlier create. A
  // create makes two of them, a test then finds the one rewritten prog.exe, and a delete removes
  // both again, after which the next step has to be a create.
  const std::vector<Step> steps = {
      {"label create", label("lblCREATE_CRC"), kCreated, 2},
      {"menu test", menu("MenuTestChecksums"), kChanged, 1},
      {"label delete", label("lblDELETE_CRC"), "file crc.dat deleted sucessfuly", 2},
      {"dialog create", dialog("btnCREATE_CRC"), kCreated, 2},
      {"label test", label("lblTEST_CRC"), kChanged, 1},
      {"dialog test", dialog("btnTEST_CRC"), kChanged, 1},
      {"menu delete", menu("MenuDeleteChecksums"), "file crc.dat deleted sucessfuly", 2},
      {"menu create", menu("MenuCreateChecksums"), kCreated, 2},
      {"dialog delete", dialog("btnDELETE_CRC"), "file crc.dat deleted sucessfuly", 2},
  };
  CheckerWindows& w = Start({"/INI-", "/@o=found.txt"});
  w.Locality()->SetPathText(data_);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    // Without clearing, rows of earlier steps would be counted too: "label test" and "dialog test"
    // follow each other and expect the same status, so the second would find two rows instead of
    // one.
    w.ClearHistory();
    // A test only reports what changed since the checksums were made.
    WriteFile(data_ + "/sub/prog.exe", "MZ prog changed " + std::string(step.how));
    step.start(w);
    EXPECT_TRUE(w.Report()->isVisible());
    EXPECT_TRUE(w.Report()->btnCLOSE->isEnabled());
    EXPECT_FALSE(w.Report()->btnSTOP->isEnabled());
    EXPECT_EQ(RowsWithStatus(step.status), step.rows);
    QTest::mouseClick(w.Report()->btnCLOSE, Qt::LeftButton);
    EXPECT_FALSE(w.Report()->isVisible());
    EXPECT_TRUE(w.Main()->isEnabled());
  }
  // Every log write repeats all lines gathered since start-up: after nine
  // runs the log holds 1 + 2 + ... + 9 statistics blocks. The changed file
  // and the companion (Report) are in the output list.
  std::string log = ReadFile(tmp_ / "qvcheck.log");
  size_t blocks = 0;
  // Each statistics block holds the phrase once. The search goes on one character behind the last
  // hit, which finds the next block and cannot find the same one twice.
  for (size_t at = log.find("Checked files"); at != std::string::npos;
       at = log.find("Checked files", at + 1))
    ++blocks;
  // For the nine steps this gives 9 * 10 / 2 = 45 blocks. It is computed from the table, so steps
  // may be added without touching it.
  EXPECT_EQ(blocks, steps.size() * (steps.size() + 1) / 2);
  std::string found = ReadFile(tmp_ / "found.txt");
  // Entries are full paths, one to a line, ended by CR LF. Including the line end in the search
  // keeps a longer path that merely begins the same way from passing.
  EXPECT_NE(found.find(data_ + "/sub/prog.exe\r\n"), std::string::npos);
  EXPECT_NE(found.find(data_ + "/tool.com\r\n"), std::string::npos);
}

TEST_F(CheckerWindowsTest, CommandLineRunAtStartFillsTheReport) {
  // The folder and "/CC" together make Start() run the create job itself. When it returns the run
  // is over, and the rows and crc.dat can be checked without waiting.
  CheckerWindows& w = Start({data_, "/CC", "/INI-"});
  EXPECT_TRUE(w.Report()->isVisible());
  EXPECT_EQ(RowsWithStatus(kCreated), 2);
  EXPECT_EQ(RowsWithStatus(kCompanion), 1);
  EXPECT_TRUE(fs::exists(data_ + "/crc.dat"));
  EXPECT_EQ(Text(w.Report()->lblCURRENTLY_SCANNED_OBJECT->text()), "0/0");
}

// Started with a folder and no job, every job of the main window works on
// that folder, and the locality dialog shows it; closing the dialog after
// typing elsewhere leaves the jobs on it.
TEST_F(CheckerWindowsTest, JobsWorkOnTheFolderTheProgramWasStartedWith) {
  CheckerWindows& w = Start({data_, "/INI-"});
  // Checked first: a job on any other folder would walk it.
  ASSERT_EQ(w.Locality()->PathText(), data_);
  struct Case {
    const char* how;
    std::function<void()> start;
    std::string status;
  };
  // Again in working order: the test needs the checksums the first case makes, and the delete
  // needs them to be still there. Before each case prog.exe gets other content, which is what the
  // test case reports.
  const Case cases[] = {
      {"create label", [&] { QTest::mouseClick(w.Main()->lblCREATE_CRC, Qt::LeftButton); }, kCreated},
      {"test menu", [&] { w.Main()->MenuTestChecksums->trigger(); }, kChanged},
      {"delete label", [&] { QTest::mouseClick(w.Main()->lblDELETE_CRC, Qt::LeftButton); },
       "file crc.dat deleted sucessfuly"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    w.ClearHistory();
    WriteFile(data_ + "/sub/prog.exe", "MZ prog " + std::string(k.how));
    k.start();
    ASSERT_GT(RowsWithStatus(k.status), 0);
    // Rows that name no object have an empty path cell and are passed over. For the others,
    // rfind() with start position 0 can match only at the beginning of the string, so it serves as
    // a "starts with" check.
    for (const auto& row : Rows()) {
      if (!row[1].empty()) {
        EXPECT_EQ(row[1].rfind(data_ + "/", 0), 0u) << row[1];
      }
    }
    QTest::mouseClick(w.Report()->btnCLOSE, Qt::LeftButton);
    QTest::mouseClick(w.Main()->lblLOCALITY, Qt::LeftButton);
    EXPECT_EQ(w.Locality()->PathText(), data_);
    // The text is typed but never confirmed with Ok. Closing the window must put the old folder
    // back, or the next case in the loop would work on "/elsewhere".
    w.Locality()->edLOCALITY->setText("/elsewhere");
    w.Locality()->close();
    EXPECT_EQ(w.Locality()->PathText(), data_);
  }
}

// A folder that does not exist stops the job before the report is left open. The box is the only
// sign of it, and the main window, which a job locks, must be usable again.
TEST_F(CheckerWindowsTest, NoFolderGivesTheMainWindowBack) {
  CheckerWindows& w = Start();
  w.Locality()->SetPathText(tmp_ / "missing");
  QTest::mouseClick(w.Main()->lblTEST_CRC, Qt::LeftButton);
  ASSERT_EQ(answerer_.boxes.size(), 1u);
  EXPECT_EQ(Text(answerer_.boxes[0].text), "No file(s) found in selected locality.");
  EXPECT_FALSE(w.Report()->isVisible());
  EXPECT_TRUE(w.Main()->isEnabled());
}

TEST_F(CheckerWindowsTest, ATestThatChecksNothingSaysWhyInABox) {
  struct Case {
    std::string locality;
    std::string text;
    bool reportStays;  // a run took place; the report shows its label
  };
  // The data tree has programs but no create has run on it, so there is no crc.dat to test against
  // and the run ends with nothing done. The second folder is turned down by its kind of file
  // system before a run begins, which is why no report stays open.
  const Case cases[] = {
      {data_, "No checksum file crc.dat could be read in selected locality: nothing was tested.", true},
      {"/proc", "Not checked, it lies on a pseudo file system: /proc", false},
  };
  CheckerWindows& w = Start({"/INI-"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locality);
    answerer_.boxes.clear();
    w.Locality()->SetPathText(c.locality);
    QTest::mouseClick(w.Main()->lblTEST_CRC, Qt::LeftButton);
    ASSERT_EQ(answerer_.boxes.size(), 1u);
    EXPECT_EQ(Text(answerer_.boxes[0].text), c.text);
    EXPECT_EQ(answerer_.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(w.Report()->isVisible(), c.reportStays);
    // The first case leaves the report open and the main window locked. This brings both cases
    // back to the same state, so the next click on the main window's label is received.
    w.ReturnToMainWindow();
  }
}

// A large tree, and a way of interrupting the run once it has shown rows.
class StopTest : public CheckerWindowsTest,
                 public ::testing::WithParamInterface<const char*> {};

TEST_P(StopTest, InterruptedRunStillWritesStatisticsLogAndOutputList) {
  // 600 folders make the run long enough for the timer to get in. A complete run would add a
  // "created" row and a companion row for each, 1200 in all, besides those of the fixture's own
  // files.
  const int folders = 600;
  for (int i = 0; i < folders; ++i) {
    std::string folder = data_ + "/big/f" + std::to_string(i);
    fs::create_directories(folder);
    WriteFile(folder + "/a.exe", "MZ");
    WriteFile(folder + "/a.com", "C");
  }
  CheckerWindows& w = Start({"/INI-", "/@o=found.txt"});
  w.Locality()->SetPathText(data_);
  std::string how = GetParam();
  bool stopped = false;
  QTimer interrupter;
  QObject::connect(&interrupter, &QTimer::timeout, [&] {
    // The timer also fires before the run and after it, so it waits until a job is busy and at
    // least ten rows are in the grid. The flag makes sure that one run is interrupted once.
    if (stopped || !w.Busy() || w.Report()->RowCount() < 10) return;
    stopped = true;
    if (how == "stop") QTest::mouseClick(w.Report()->btnSTOP, Qt::LeftButton);
    if (how == "escape") QTest::keyClick(w.Report()->REPORT, Qt::Key_Escape);
    // Closing the report during a run has to do two things, end the run and give the main window
    // back. The second is checked separately below for this way alone.
    if (how == "close") w.Report()->close();
  });
  interrupter.start(1);
  // The click returns only when the run has ended. The timer can act in the meantime because the
  // job lets events be handled while it works.
  QTest::mouseClick(w.Main()->lblCREATE_CRC, Qt::LeftButton);
  // If the run had finished before the timer got its chance, the checks below would say nothing
  // about interrupting, so the test ends here.
  ASSERT_TRUE(stopped);
  int rows = w.Report()->RowCount();
  EXPECT_GE(rows, 10);
  // Fewer than 1200 rows proves that the run was really cut short and did not go on to the end
  // after the interruption.
  EXPECT_LT(rows, 2 * folders);
  EXPECT_FALSE(w.Busy());
  EXPECT_TRUE(w.Report()->btnCLOSE->isEnabled());
  EXPECT_FALSE(w.Report()->btnSTOP->isEnabled());
  if (how == "close") {
    EXPECT_FALSE(w.Report()->isVisible());
    EXPECT_TRUE(w.Main()->isEnabled());
  }
  std::string log = ReadFile(tmp_ / "qvcheck.log");
  EXPECT_NE(log.find("CRC files created          : "), std::string::npos);
  std::string found = ReadFile(tmp_ / "found.txt");
  EXPECT_FALSE(found.empty());
  // Each folder has one companion, a.com, that a complete run would list. Fewer than 600 lines
  // therefore means a partial list, and the check before it makes sure that the part gathered was
  // written at all.
  EXPECT_LT(std::count(found.begin(), found.end(), '\n'), folders);
}

// Each value is compared by name in the timer's function above. A new value needs its own branch
// there, or the run goes to its end and the upper limit on the rows fails.
INSTANTIATE_TEST_SUITE_P(Interruptions, StopTest, ::testing::Values("stop", "escape", "close"));

TEST_F(CheckerWindowsTest, ActionMenuOnEachKindOfRowAndCountersInNextLog) {
  CheckerWindows& w = Start({"/INI-"});
  // Create, change, clear, test: the checksums come from the old content, the rows of the create
  // run are thrown away, and the grid then holds just what the test run found, one changed file
  // and one companion among it.
  w.RunJobOn(RunMode::kCreate, data_);
  WriteFile(data_ + "/sub/prog.exe", "MZ prog, now changed");
  w.ClearHistory();
  w.RunJobOn(RunMode::kTest, data_);
  TfrmREPORT* r = w.Report();
  int changed = 0;
  int companion = 0;
  for (int i = 1; i <= r->RowCount(); ++i) {
    if (r->Cell(i, 2) == kChanged) changed = i;
    if (r->Cell(i, 2) == kCompanion) companion = i;
  }
  ASSERT_GT(changed, 0);
  ASSERT_GT(companion, 0);

  // The double-click on a row opens the menu there; Restore only for changed files.
  QRect cell = r->REPORT->visualRect(r->REPORT->model()->index(changed - 1, 1));
  // The model counts its rows from 0 while the report counts from 1, hence changed - 1 for the
  // cell above. The double-click must be sent to the viewport, as that is the widget in which
  // visualRect() measures.
  QTest::mouseDClick(r->REPORT->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(r->SelectedRow(), changed);
  EXPECT_TRUE(r->pmACTION_ON_OBJECT->isVisible());
  EXPECT_TRUE(r->Restore->isEnabled());
  // The pop-up is closed and its action triggered directly. The row chosen by the double-click
  // stays the one acted on, so Restore and Rename below both refer to the changed file.
  r->pmACTION_ON_OBJECT->hide();
  r->Restore->trigger();
  EXPECT_EQ(r->Cell(changed, 3), "Unable to restore.");
  r->Rename->trigger();
  EXPECT_EQ(r->Cell(changed, 3), "Renamed.");
  EXPECT_FALSE(fs::exists(data_ + "/sub/prog.exe"));

  // For the companion the menu is opened by row number instead of the mouse. The return value
  // tells whether the row has a menu at all, and the point is only where it appears.
  ASSERT_TRUE(r->OpenActionMenu(companion, QPoint(100, 100)));
  EXPECT_FALSE(r->Restore->isEnabled());
  r->pmACTION_ON_OBJECT->hide();
  r->Delete->trigger();
  EXPECT_EQ(r->Cell(companion, 3), "Deleted.");
  EXPECT_FALSE(fs::exists(data_ + "/tool.com"));
  // A second Delete finds the file gone and must replace "Deleted." by its failure. "No action"
  // afterwards leaves the cell as it stands, which is why the same text is expected twice.
  r->Delete->trigger();
  EXPECT_EQ(r->Cell(companion, 3), "Unable to delete.");
  r->Noaction->trigger();
  EXPECT_EQ(r->Cell(companion, 3), "Unable to delete.");

  // The next run's statistics count the menu's rename and delete.
  w.RunJobOn(RunMode::kTest, data_);
  std::string log = ReadFile(tmp_ / "qvcheck.log");
  // The log repeats the lines of earlier runs, so the search goes backwards to reach the block of
  // the last run.
  size_t last = log.rfind("Renamed files");
  ASSERT_NE(last, std::string::npos);
  // The 37 characters are one whole line: the name filled up to 27, the colon, and the number
  // right-aligned in 9 places. The exact line also shows the count is 1. For deletions it is 1
  // although Delete was triggered twice, since the failed one does not count.
  EXPECT_EQ(log.substr(last, 37), "Renamed files              :        1");
  EXPECT_EQ(log.substr(log.rfind("Deleted files"), 37), "Deleted files              :        1");
}

// The menu's Delete and Rename act on the file the run judged and on no
// other: a file put at the reported path since is left alone.
TEST_F(CheckerWindowsTest, ActionMenuLeavesAFilePutInPlaceOfTheOneJudged) {
  // "file" is the name of the object judged within the case's folder and must fit "status":
  // prog.exe is the one that changes, tool.com the companion. "rename" chooses between the two
  // menu actions, and "result" is the text expected in the row's last cell.
  struct Case {
    const char* name;
    const char* status;
    const char* file;
    bool rename;
    const char* result;
  } const cases[] = {
      {"changed-delete", kChanged, "prog.exe", false, "Unable to delete."},
      {"changed-rename", kChanged, "prog.exe", true, "Unable to rename."},
      {"companion-delete", kCompanion, "tool.com", false, "Unable to delete."},
      {"companion-rename", kCompanion, "tool.com", true, "Unable to rename."},
  };
  CheckerWindows& w = Start({"/INI-"});
  TfrmREPORT* r = w.Report();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a folder of its own. Checksums, left-over files and replaced files of one case
    // thus cannot affect what the next one finds.
    const std::string dir = tmp_ / c.name;
    fs::create_directories(dir);
    WriteFile(dir + "/tool.exe", "MZ tool");
    WriteFile(dir + "/prog.exe", "MZ prog");
    WriteFile(dir + "/tool.com", "companion");
    w.RunJobOn(RunMode::kCreate, dir);
    WriteFile(dir + "/prog.exe", "MZ prog, now changed");
    w.ClearHistory();
    w.RunJobOn(RunMode::kTest, dir);
    // Starts at 0, the heading's number, so that a run without the expected row is caught by the
    // check after the loop instead of acting on a wrong row.
    int row = 0;
    for (int i = 1; i <= r->RowCount(); ++i)
      if (r->Cell(i, 2) == c.status) row = i;
    ASSERT_GT(row, 0);
    const std::string path = dir + "/" + c.file;
    ASSERT_EQ(r->Cell(row, 1), path);

    // The newcomer exists before the judged file goes, so its inode differs.
    const std::string content = ReadFile(path);
    // The new file gets the very same bytes as the judged one. Comparing content or size could not
    // tell them apart; what differs is the identity of the file. The rename then puts it at the
    // reported path in one step.
    WriteFile(dir + "/newcomer", content);
    fs::rename(dir + "/newcomer", path);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_TRUE(r->OpenActionMenu(row, QPoint(100, 100)));
    r->pmACTION_ON_OBJECT->hide();
    (c.rename ? r->Rename : r->Delete)->trigger();
    EXPECT_EQ(r->Cell(row, 3), c.result);
    struct stat after {};
    EXPECT_EQ(::stat(path.c_str(), &after), 0);
    // An unchanged inode shows that the file at the path is still the newcomer, neither removed
    // nor replaced by the action.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Rename puts an underscore in place of the last character, so prog.exe would turn into
    // prog.ex_ and tool.com into tool.co_. Neither may exist after a refused rename.
    EXPECT_FALSE(fs::exists(path.substr(0, path.size() - 1) + "_"));
  }
}

TEST_F(CheckerWindowsTest, NoMenuOnCreatedRowsHeadingOrEmptySpace) {
  CheckerWindows& w = Start({"/INI-"});
  w.RunJobOn(RunMode::kCreate, data_);
  TfrmREPORT* r = w.Report();
  int created = 0;
  for (int i = 1; i <= r->RowCount(); ++i)
    if (r->Cell(i, 2) == kCreated) created = i;
  ASSERT_GT(created, 0);
  // Three rows without a menu: one that reports a checksum file being made, row 0, which is the
  // heading, and the number just past the last row. Each call must return false and leave the menu
  // closed.
  EXPECT_FALSE(r->OpenActionMenu(created, QPoint(50, 50)));
  EXPECT_FALSE(r->OpenActionMenu(0, QPoint(50, 50)));
  EXPECT_FALSE(r->OpenActionMenu(r->RowCount() + 1, QPoint(50, 50)));
  EXPECT_FALSE(r->pmACTION_ON_OBJECT->isVisible());
  // A double-click on the heading does not reach the rows at all.
  QTest::mouseDClick(r->REPORT->header()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_FALSE(r->pmACTION_ON_OBJECT->isVisible());
}

TEST_F(CheckerWindowsTest, ClearHistoryEmptiesGridAndCountersButNotTheLog) {
  CheckerWindows& w = Start({"/INI-"});
  w.RunJobOn(RunMode::kCreate, data_);
  ASSERT_GT(w.Report()->RowCount(), 0);
  QTest::mouseClick(w.Report()->btnCLEAR_HISTORY, Qt::LeftButton);
  EXPECT_EQ(w.Report()->RowCount(), 0);
  EXPECT_EQ(w.Session().counters.crcFilesCreated, 0);
  // A delete run after the clearing makes the log be written again. It shows both sides at once:
  // lines from before are still there, while the counters begin anew, with two crc.dat files
  // deleted and none created.
  w.RunJobOn(RunMode::kDelete, data_);
  std::string log = ReadFile(tmp_ / "qvcheck.log");
  // The second write repeats the first run's lines.
  EXPECT_EQ(log.find(data_ + "/file crc.dat created") != std::string::npos, true);
  EXPECT_NE(log.rfind("CRC files deleted          :        2"), std::string::npos);
  EXPECT_NE(log.rfind("CRC files created          :        0"), std::string::npos);
}

TEST_F(CheckerWindowsTest, ExceptionsWindowAddDeleteSave) {
  // The list has to be in place before Start(), which reads it. The one entry is what the count of
  // 1 below refers to.
  WriteFile(program_ + "except.txt", data_ + "/tool.exe\r\n");
  CheckerWindows& w = Start({"/INI-"});
  QTest::mouseClick(w.Main()->lblEXCEPTIONS, Qt::LeftButton);
  TfrmFILE_EXCEPTIONS* e = w.Exceptions();
  EXPECT_TRUE(e->isVisible());
  EXPECT_FALSE(w.Main()->isEnabled());
  EXPECT_FALSE(w.Settings()->isEnabled());
  ASSERT_EQ(e->lbPATH_EXCEPTIONS->count(), 1);

  // Each file chooser takes the next name from this list. The two clicks on the add label
  // therefore add prog.exe first and tool.com second, behind the entry loaded from the file.
  answerer_.files = {QString::fromStdString(data_ + "/sub/prog.exe"),
                     QString::fromStdString(data_ + "/tool.com")};
  QTest::mouseClick(e->lblADD_EXCEPTION, Qt::LeftButton);
  QTest::mouseClick(e->lblADD_EXCEPTION, Qt::LeftButton);
  ASSERT_EQ(e->lbPATH_EXCEPTIONS->count(), 3);
  // Item 0 is tool.exe, the entry from the file. Once it is deleted the two added ones remain, and
  // the saved file must hold them in the order shown, each line ended by CR LF.
  e->lbPATH_EXCEPTIONS->item(0)->setSelected(true);
  QTest::mouseClick(e->lblDELETE_EXCEPTION, Qt::LeftButton);
  ASSERT_EQ(e->lbPATH_EXCEPTIONS->count(), 2);
  QTest::mouseClick(e->btnSAVE, Qt::LeftButton);
  EXPECT_EQ(ReadFile(program_ + "except.txt"),
            data_ + "/sub/prog.exe\r\n" + data_ + "/tool.com\r\n");
  ASSERT_FALSE(answerer_.boxes.empty());
  EXPECT_EQ(Text(answerer_.boxes.back().text), "Exception list saved.");
  EXPECT_EQ(answerer_.boxes.back().icon, QMessageBox::Information);
  // The saved list is in force: the companion is no longer reported.
  QTest::mouseClick(e->btnCLOSE, Qt::LeftButton);
  EXPECT_FALSE(e->isVisible());
  EXPECT_TRUE(w.Main()->isEnabled());
  w.RunJobOn(RunMode::kCreate, data_);
  EXPECT_EQ(RowsWithStatus(kCompanion), 0);

  // Unsaved changes are dropped on the next opening.
  w.ShowExceptions();
  // The entries are removed from the list box only and the window is closed without saving.
  // Opening it again fills it from the list in force, so both are back.
  e->lbPATH_EXCEPTIONS->clear();
  e->close();
  w.ShowExceptions();
  EXPECT_EQ(e->lbPATH_EXCEPTIONS->count(), 2);
}

TEST_F(CheckerWindowsTest, ExceptionsSaveToReadOnlyFileShowsItsError) {
  // The file is made read-only before the program starts. The failure depends on the tests running
  // as an ordinary user, because root may write to it in spite of the mode.
  WriteFile(program_ + "except.txt", "old\r\n");
  ::chmod((program_ + "except.txt").c_str(), 0444);
  CheckerWindows& w = Start({"/INI-"});
  w.ShowExceptions();
  // Added in small letters and asked for in capitals at the end of the test: the list in memory
  // ignores case. The file keeps its old content, yet the new entry already counts for this
  // session.
  w.Exceptions()->lbPATH_EXCEPTIONS->addItem("new entry");
  QTest::mouseClick(w.Exceptions()->btnSAVE, Qt::LeftButton);
  ASSERT_FALSE(answerer_.boxes.empty());
  EXPECT_EQ(Text(answerer_.boxes.back().text), "Unable to write file\n" + program_ + "except.txt: Permission denied");
  EXPECT_EQ(answerer_.boxes.back().icon, QMessageBox::Critical);
  EXPECT_EQ(ReadFile(program_ + "except.txt"), "old\r\n");
  // In force in memory all the same.
  EXPECT_TRUE(w.Session().exceptions.IsExcepted("NEW ENTRY"));
}


// Each control of the settings window changes the running configuration as
// soon as it changes, and the next run uses it.
TEST_F(CheckerWindowsTest, EverySettingsControlActsAtOnce) {
  CheckerWindows& w = Start({"/INI-"});
  QTest::mouseClick(w.Main()->lblAPP_SETTINGS, Qt::LeftButton);
  TfrmSETTINGS* s = w.Settings();
  ASSERT_TRUE(s->isVisible());
  EXPECT_EQ(s->pcSETTINGS->currentIndex(), 0);
  EXPECT_FALSE(w.Main()->isEnabled());
  // A reference to the running configuration, not a copy. The functions in the table below read it
  // each time they are called and so see a change as soon as the control has made it.
  const CheckerConfig& c = w.Session().config;
  struct Case {
    const char* control;
    std::function<void()> change;
    std::function<bool()> holds;
  };
  auto click = [s](const char* name) {
    return [s, name] { s->findChild<QAbstractButton*>(name)->click(); };
  };
  // Selects the old text first, so that the typed keys replace it. Without that, "my.log" would be
  // added to the default log name instead of taking its place.
  auto type = [s](const char* name, const char* text) {
    return [s, name, text] {
      auto* edit = s->findChild<QLineEdit*>(name);
      edit->selectAll();
      QTest::keyClicks(edit, text);
    };
  };
  // The two action boxes have different entries, so an index means something else in each: 1
  // restores in the box for changed files but deletes in the one for companions, and renaming is 3
  // in the first and 2 in the second. Both must stay in step with the enumerations.
  const std::vector<Case> cases = {
      {"edAV_SCANNER_PATH", type("edAV_SCANNER_PATH", "/opt/scan"), [&] { return c.scannerPath == "/opt/scan"; }},
      {"edAV_SCANNER_SWITCHS", type("edAV_SCANNER_SWITCHS", "-r -q"), [&] { return c.scannerOptions == "-r -q"; }},
      {"cbSTART_AV_SCANNER", click("cbSTART_AV_SCANNER"), [&] { return c.startScanner; }},
      {"edOUTPUTLIST_NAME", type("edOUTPUTLIST_NAME", "out.txt"), [&] { return c.outputListName == "out.txt"; }},
      {"cbWRITE_OUTPUT_LIST", click("cbWRITE_OUTPUT_LIST"), [&] { return c.outputList; }},
      {"cbPLAY_SOUND", click("cbPLAY_SOUND"), [&] { return c.playSounds; }},
      {"cbEXCLUDE_FILES", click("cbEXCLUDE_FILES"), [&] { return !c.acceptExceptions; }},
      {"cbCHANGED_FILE", [s] { s->cbCHANGED_FILE->setCurrentIndex(3); },
       [&] { return c.changedFileAction == ChangedFileAction::kRename; }},
      {"cbCOMPANION_VIRUS", [s] { s->cbCOMPANION_VIRUS->setCurrentIndex(1); },
       [&] { return c.companionAction == CompanionAction::kDelete; }},
      {"edLOG_FILE_NAME", type("edLOG_FILE_NAME", "my.log"), [&] { return c.logFileName == "my.log"; }},
      {"rbOVERWRITE", click("rbOVERWRITE"), [&] { return !c.logAppend; }},
      {"edMAX_LOG_LENGTH", type("edMAX_LOG_LENGTH", "64"), [&] { return c.maxLogLengthText == "64"; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.control);
    // The condition must be false beforehand. Otherwise a control without any effect would pass,
    // because its value happened to be the default already.
    EXPECT_FALSE(k.holds());
    k.change();
    EXPECT_TRUE(k.holds());
  }
  // The statistics box switches its setting and the log page's other controls.
  s->cbWRITE_STATISTICS_TO_LOG_FILE->click();
  EXPECT_FALSE(c.statisticsToLogFile);
  for (QWidget* other : std::initializer_list<QWidget*>{s->edLOG_FILE_NAME, s->rbAPPEND,
                                                        s->rbOVERWRITE, s->edMAX_LOG_LENGTH,
                                                        s->gbLOG_MODE, s->gbLOG_SIZE_LIMIT})
    EXPECT_FALSE(other->isEnabled()) << Text(other->objectName());
  // Switched on again, which also gives the other controls of the page back. The run at the end
  // needs it on, since it looks at the log file.
  s->cbWRITE_STATISTICS_TO_LOG_FILE->click();
  EXPECT_TRUE(c.statisticsToLogFile);
  EXPECT_TRUE(s->edLOG_FILE_NAME->isEnabled());

  // "Set" hands back the main window; the next run follows the new values.
  QTest::mouseClick(s->btnSET, Qt::LeftButton);
  EXPECT_FALSE(s->isVisible());
  EXPECT_TRUE(w.Main()->isEnabled());
  // A file with known content is there before the run. Append mode would keep that line, overwrite
  // mode, chosen in the table above, must not.
  WriteFile(tmp_ / "my.log", "old log that overwrite mode replaces\r\n");
  w.RunJobOn(RunMode::kCreate, data_);
  EXPECT_FALSE(fs::exists(data_ + "/tool.com"));  // companion action Delete
  std::string log = ReadFile(tmp_ / "my.log");
  EXPECT_EQ(log.find("old log"), std::string::npos);
  EXPECT_NE(log.find("CRC files created"), std::string::npos);
  // No log may appear under the default name, which shows that the run took the name typed into
  // the window.
  EXPECT_FALSE(fs::exists(tmp_ / "qvcheck.log"));
}

TEST_F(CheckerWindowsTest, LoadDefaultResetsTheSettingsButKeepsActionsAndExceptions) {
  // The command line sets values away from their defaults. "/CFD" and "/EX-" set the changed-file
  // action and the exceptions switch, which must survive the button; the output list and the
  // one-entry extension list must not.
  CheckerWindows& w = Start({"/INI-", "/CFD", "/@o=x.txt", "/ue=*.abc;", "/EX-"});
  TfrmSETTINGS* s = w.Settings();
  w.ShowSettings();
  EXPECT_EQ(s->lbUSER_EXTENSIONS->count(), 1);
  s->edAV_SCANNER_PATH->setText("/opt/scan");
  s->cbSTART_AV_SCANNER->setChecked(true);
  s->rbOVERWRITE->setChecked(true);
  s->edMAX_LOG_LENGTH->setText("5");
  s->edLOG_FILE_NAME->setText("other.log");
  s->cbPLAY_SOUND->setChecked(true);
  QTest::mouseClick(s->btnLOAD_DEFAULT, Qt::LeftButton);
  const CheckerConfig& c = w.Session().config;
  EXPECT_FALSE(s->cbWRITE_OUTPUT_LIST->isChecked());
  EXPECT_EQ(s->edOUTPUTLIST_NAME->text(), "");
  EXPECT_FALSE(c.outputList);
  EXPECT_TRUE(s->cbWRITE_STATISTICS_TO_LOG_FILE->isChecked());
  EXPECT_TRUE(s->rbAPPEND->isChecked());
  EXPECT_EQ(s->edMAX_LOG_LENGTH->text(), "1024");
  EXPECT_EQ(s->edLOG_FILE_NAME->text(), "qvcheck.log");
  EXPECT_FALSE(s->cbSTART_AV_SCANNER->isChecked());
  EXPECT_EQ(s->edAV_SCANNER_PATH->text(), "");
  EXPECT_FALSE(s->cbPLAY_SOUND->isChecked());
  // The sound setting is turned off by the defaults but stays usable, because alert.wav was found
  // at start. It is locked only when that file is missing.
  EXPECT_TRUE(s->cbPLAY_SOUND->isEnabled());
  EXPECT_EQ(s->cbLANGUAGE_FILE_NAME->currentText(), "English (built in)");
  // Taken from the list box, while the next check looks at the configuration. Both must hold the
  // default list again in place of the single mask from the command line.
  QStringList masks;
  for (int i = 0; i < s->lbUSER_EXTENSIONS->count(); ++i) masks << s->lbUSER_EXTENSIONS->item(i)->text();
  EXPECT_EQ(masks.join(' '), ".exe .com .bat .ocx .vxd .dll .scr .sys .386");
  EXPECT_EQ(c.extensions, DefaultCheckerExtensions());
  // Kept: both actions and the exceptions switch.
  EXPECT_EQ(c.changedFileAction, ChangedFileAction::kDelete);
  EXPECT_EQ(s->cbCHANGED_FILE->currentText(), "Delete");
  EXPECT_FALSE(c.acceptExceptions);
  EXPECT_FALSE(fs::exists(program_ + "crc.ini"));  // nothing saved
}

// "Save settings" writes the same crc.ini as the configuration code does for
// the values the controls were given, keeping the keys it does not own.
TEST_F(CheckerWindowsTest, SaveSettingsWritesCrcIniAsTheConsolePathDoes) {
  // The text has things that a careless save would lose: a comment, a value that is neither Yes
  // nor No, a key without a control of its own, and a foreign section.
  const std::string original =
      "; kept comment\r\n[Windows]\r\nInputList=dirs.txt\r\nAcceptExceptions=maybe\r\n"
      "PlaySounds=No\r\nExtensions=*.exe;*.com;\r\n[Other]\r\nKey=value\r\n";
  WriteFile(program_ + "crc.ini", original);
  CheckerWindows& w = Start({});
  TfrmSETTINGS* s = w.Settings();
  w.ShowSettings();
  s->cbWRITE_OUTPUT_LIST->click();
  s->edOUTPUTLIST_NAME->setText("found.txt");
  s->cbSTART_AV_SCANNER->click();
  s->edAV_SCANNER_PATH->setText("/usr/bin/clamscan");
  s->edAV_SCANNER_SWITCHS->setText("-r --infected");
  s->cbCHANGED_FILE->setCurrentIndex(1);
  s->cbCOMPANION_VIRUS->setCurrentIndex(2);
  s->cbWRITE_STATISTICS_TO_LOG_FILE->click();
  s->cbPLAY_SOUND->click();
  QTest::mouseClick(s->btnSAVE_SETTINGS, Qt::LeftButton);
  ASSERT_FALSE(answerer_.boxes.empty());
  EXPECT_EQ(Text(answerer_.boxes.back().text), "Configuration file crc.ini saved.");

  // The expected file starts from the same text and gets the same values, set straight in the
  // configuration and saved by the configuration code. Comparing the two files byte for byte then
  // also covers the order of keys and the line ends.
  CheckerConfig expected = DefaultCheckerConfig();
  WriteFile(tmp_ / "expected.ini", original);
  ReadCheckerIni(tmp_ / "expected.ini", expected);
  expected.outputList = true;
  expected.outputListName = "found.txt";
  expected.startScanner = true;
  expected.scannerPath = "/usr/bin/clamscan";
  expected.scannerOptions = "-r --infected";
  expected.changedFileAction = ChangedFileAction::kRestore;
  expected.companionAction = CompanionAction::kRename;
  expected.statisticsToLogFile = false;
  expected.playSounds = true;
  ASSERT_TRUE(SaveCheckerIni(tmp_ / "expected.ini", expected));
  EXPECT_EQ(ReadFile(program_ + "crc.ini"), ReadFile(tmp_ / "expected.ini"));
  EXPECT_NE(ReadFile(program_ + "crc.ini").find("InputList=dirs.txt"), std::string::npos);
}

TEST_F(CheckerWindowsTest, ExecutableFilesBoxRoundTripsThroughCrcIni) {
  // A pointer is used here instead of a reference because each Start() in the loop replaces the
  // windows. Both w and s have to be set again after it.
  CheckerWindows* w = &Start({});  // no crc.ini: a fresh configuration
  TfrmSETTINGS* s = w->Settings();
  EXPECT_EQ(Text(s->cbEXECUTABLE_FILES->text()), "Executable files");
  EXPECT_TRUE(s->cbEXECUTABLE_FILES->isChecked());
  // The box begins checked, so the first click turns it off and the second round, after a restart
  // that read "No", turns it on again. Each round begins with what the one before it saved.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    w->ShowSettings();
    s->pcSETTINGS->setCurrentWidget(s->tsFILE_TYPES);
    s->cbEXECUTABLE_FILES->click();
    EXPECT_EQ(w->Session().config.executableFiles, on);
    QTest::mouseClick(s->btnSAVE_SETTINGS, Qt::LeftButton);
    EXPECT_EQ(platform::ProfileReader(program_ + "crc.ini").Get("Windows", "ExecutableFiles", "?"),
              on ? "Yes" : "No");
    // The next start shows what was saved.
    w = &Start({});
    s = w->Settings();
    EXPECT_EQ(s->cbEXECUTABLE_FILES->isChecked(), on);
    EXPECT_EQ(w->Session().config.executableFiles, on);
  }
  // "Load default" turns it on again, without saving.
  s->cbEXECUTABLE_FILES->click();
  QTest::mouseClick(s->btnLOAD_DEFAULT, Qt::LeftButton);
  EXPECT_TRUE(s->cbEXECUTABLE_FILES->isChecked());
  EXPECT_TRUE(w->Session().config.executableFiles);
}

TEST_F(CheckerWindowsTest, AddExtensionDialogAndDelete) {
  CheckerWindows& w = Start({"/INI-"});
  TfrmSETTINGS* s = w.Settings();
  w.ShowSettings();
  gui::ExtensionAddDialog* d = w.ExtensionAdd();
  struct Case {
    const char* typed;
    bool added;
  };
  // "exe" without its dot is accepted as typed; only the empty entry is refused. The order matters
  // later, where .xyz is looked for just before the last entry.
  const Case cases[] = {{".xyz", true}, {"", false}, {"exe", true}};
  int count = s->lbUSER_EXTENSIONS->count();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    QTest::mouseClick(s->btnADD_EXTENSION, Qt::LeftButton);
    ASSERT_TRUE(d->isVisible());
    EXPECT_FALSE(s->isEnabled());
    QTest::keyClicks(d->edEXTENSION_ADD, k.typed);
    // The number of boxes so far. Only a refused entry may add one, and the dialog then stays open
    // for another try until it is cancelled.
    size_t boxes = answerer_.boxes.size();
    QTest::mouseClick(d->btnADD_EXTENSION, Qt::LeftButton);
    if (k.added) {
      EXPECT_FALSE(d->isVisible());
      EXPECT_TRUE(s->isEnabled());
      // The count goes up only when an entry was added, so count - 1 is the place of the newest
      // one, also after the refused case in between.
      ASSERT_EQ(s->lbUSER_EXTENSIONS->count(), ++count);
      EXPECT_EQ(Text(s->lbUSER_EXTENSIONS->item(count - 1)->text()), k.typed);
    } else {
      ASSERT_EQ(answerer_.boxes.size(), boxes + 1);
      EXPECT_EQ(Text(answerer_.boxes.back().text), "No valid extension.");
      EXPECT_TRUE(d->isVisible());
      QTest::mouseClick(d->btnCANCEL, Qt::LeftButton);
      EXPECT_TRUE(s->isEnabled());
    }
  }
  const ExtensionList& list = w.Session().config.extensions;
  EXPECT_EQ(list.size(), static_cast<size_t>(count));
  EXPECT_NE(std::find(list.begin(), list.end(), ".xyz"), list.end());
  // "exe" without its dot matches no file.
  EXPECT_FALSE(MatchesExtensionList("a.exe", ExtensionList{list.back()}));
  // "exe" was added last and sits at count - 1, which puts .xyz at count - 2. Deleting it in the
  // window must also take it out of the running configuration.
  s->lbUSER_EXTENSIONS->item(count - 2)->setSelected(true);
  QTest::mouseClick(s->btnDELETE_EXTENSION, Qt::LeftButton);
  EXPECT_EQ(std::find(list.begin(), list.end(), ".xyz"), list.end());
  EXPECT_EQ(s->lbUSER_EXTENSIONS->count(), count - 1);
}

// A language file changes every caption; built-in English brings them back.
TEST_F(CheckerWindowsTest, LanguageFileChangesEveryCaption) {
  CheckerWindows& w = Start({"/INI-"});
  // In this language file the text of each key is "X:" followed by the key itself. A caption wired
  // to the wrong key therefore shows which one it used.
  test::WriteMarkedLanguageFile(tmp_ / "marked.crd", "X:");
  // One caption to check: the window it is in, the object name within it, and the key of its text.
  // An empty name stands for the window's own title.
  struct Caption {
    std::function<QObject*()> window;
    const char* name;
    const char* key;
  };
  auto main = [&w] { return static_cast<QObject*>(w.Main()); };
  auto report = [&w] { return static_cast<QObject*>(w.Report()); };
  auto locality = [&w] { return static_cast<QObject*>(w.Locality()); };
  auto settings = [&w] { return static_cast<QObject*>(w.Settings()); };
  auto exceptions = [&w] { return static_cast<QObject*>(w.Exceptions()); };
  auto extension = [&w] { return static_cast<QObject*>(w.ExtensionAdd()); };
  const std::vector<Caption> captions = {
      {main, "", "DlgApplicationName"},
      {main, "lblTEST_CRC", "DlgTestChecksums"},
      {main, "lblTEST_CRC_INFO", "DlgTestChecksumsAdditionalInfo"},
      {main, "lblCREATE_CRC", "DlgCreateChecksums"},
      {main, "lblDELETE_CRC", "DlgDeleteChecksums"},
      {main, "lblEXCEPTIONS", "DlgExceptions"},
      {main, "lblAPP_SETTINGS", "DlgProgramSettings"},
      {main, "lblAPP_SETTINGS_INFO", "DlgProgramSettingsAdditionalInfo"},
      {main, "lblLOCALITY", "DlgLocality"},
      {main, "lblLOCALITY_INFO", "DlgLocalityAdditionalInfo"},
      {main, "lblREPORT", "DlgReportList"},
      {main, "lblREPORT_INFO", "DlgReportListAdditionalInfo"},
      {main, "lblUPDATE", "DlgUpdate"},
      {main, "lblUPDATE_INFO", "DlgUpdateAdditionalInfo"},
      {main, "lblAPP_HELP", "DlgHelp"},
      {main, "lblAPP_HELP_INFO", "DlgHelpAdditionalInfo"},
      {main, "MenuFile", "DlgFile"},
      {main, "MenuTestChecksums", "DlgTestChecksums"},
      {main, "MenuCreateChecksums", "DlgCreateChecksums"},
      {main, "MenuDeleteChecksums", "DlgDeleteChecksums"},
      {main, "MenuExceptions", "DlgExceptions"},
      {main, "MenuAppSettings", "DlgProgramSettings"},
      {main, "MenuLocality", "DlgLocality"},
      {main, "MenuReportList", "DlgReportList"},
      {main, "MenuUpdate", "DlgUpdate"},
      {main, "MenuClearHistory", "DlgClearHistory"},
      {main, "MenuExitApplication", "DlgApplicationExit"},
      {main, "MenuHelp", "DlgHelp"},
      {main, "MenuSubHelp", "DlgHelp"},
      {main, "MenuAboutProgram", "DlgApplicationAbout"},
      {report, "", "DlgApplicationReportList"},
      {report, "btnCLEAR_HISTORY", "DlgClearHistory"},
      {report, "btnCLOSE", "DlgClose"},
      {report, "btnSTOP", "DlgStop"},
      {report, "Delete", "DlgObjectDelete"},
      {report, "Rename", "DlgObjectRename"},
      {report, "Restore", "DlgObjectRestore"},
      {report, "Noaction", "DlgObjectNoAction"},
      {locality, "", "DlgApplicationLocalitySelect"},
      {locality, "btnTEST_CRC", "DlgTestChecksums"},
      {locality, "btnCREATE_CRC", "DlgCreateChecksums"},
      {locality, "btnDELETE_CRC", "DlgDeleteChecksums"},
      {locality, "btnCANCEL", "DlgCancel"},
      {locality, "btnOK", "DlgOk"},
      {settings, "", "DlgApplicationSettings"},
      {settings, "btnLOAD_DEFAULT", "DlgLoadDefaultSettings"},
      {settings, "btnSAVE_SETTINGS", "DlgSaveSettings"},
      {settings, "btnSET", "DlgSetSettings"},
      {settings, "lblAV_SCANNER_PATH", "DlgInfoAntiVirusScannerPath"},
      {settings, "lblAV_SCANNER_SWITCHS", "DlgInfoAntiVirusScannerSwitchs"},
      {settings, "cbSTART_AV_SCANNER", "DlgInfoExecAntiVirusScannerOnAppExit"},
      {settings, "lblOUTPUTLIST_NAME", "DlgInfoOutputFileName"},
      {settings, "cbWRITE_OUTPUT_LIST", "DlgInfoWriteOutputFile"},
      {settings, "cbPLAY_SOUND", "DlgInfoPlaySoundIfSuspiciousFound"},
      {settings, "cbEXCLUDE_FILES", "DlgInfoExcludeFilesInList"},
      {settings, "btnEXCEPTIONS", "DlgExceptions"},
      {settings, "gbUSER_MASKS", "DlgUserMasks"},
      {settings, "btnADD_EXTENSION", "DlgAddFileExtension"},
      {settings, "btnDELETE_EXTENSION", "DlgDeleteFileExtension"},
      {settings, "gbFILES", "DlgInfoActionOnFiles"},
      {settings, "lblCHANGED_FILE", "DlgInfoActionOnChangedFile"},
      {settings, "lblCOMPANION_VIRUS", "DlgInfoActionOnCompanionVirus"},
      {settings, "cbWRITE_STATISTICS_TO_LOG_FILE", "DlgInfoWriteStatisticsToFile"},
      {settings, "gbLOG_MODE", "DlgLogMode"},
      {settings, "rbAPPEND", "DlgInfoLogModeAppend"},
      {settings, "rbOVERWRITE", "DlgInfoLogModeOverwrite"},
      {settings, "gbLOG_SIZE_LIMIT", "DlgLogSizeLimit"},
      {settings, "lblMAX_LOG_LENGTH", "DlgInfoMaxFileSize"},
      {settings, "lblUPDATE_URL", "DlgInfoUpdateFromURL"},
      {settings, "lblLANGUAGE_FILE", "DlgInfoLanguageFile"},
      {exceptions, "", "DlgExceptions"},
      {exceptions, "lblEXCEPTIONS_INFO", "DlgExceptionsInfo"},
      {exceptions, "lblADD_EXCEPTION", "DlgAdd"},
      {exceptions, "lblDELETE_EXCEPTION", "DlgDelete"},
      {exceptions, "btnSAVE", "DlgSave"},
      {exceptions, "btnCLOSE", "DlgClose"},
      {extension, "", "DlgApplicationAddExtension"},
      {extension, "lblADD_EXTENSION_INFO", "DlgInfoExtensionAddExample"},
      {extension, "btnADD_EXTENSION", "DlgAdd"},
      {extension, "btnCANCEL", "DlgCancel"},
  };
  // Captions live in different properties depending on the kind of object, and the abstract button
  // class covers push buttons, check boxes and radio buttons together. An object that is missing
  // or of another kind gives a marker text, so the comparison fails with a readable message and
  // the loop goes on.
  auto caption = [](QObject* window, const char* name) -> std::string {
    QObject* o = *name ? window->findChild<QObject*>(name) : window;
    if (o == nullptr) return "<missing " + std::string(name) + ">";
    if (!*name) return Text(static_cast<QWidget*>(o)->windowTitle());
    if (auto* l = qobject_cast<QLabel*>(o)) return Text(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return Text(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(o)) return Text(g->title());
    if (auto* m = qobject_cast<QMenu*>(o)) return Text(m->title());
    if (auto* a = qobject_cast<QAction*>(o)) return Text(a->text());
    return "<unknown kind>";
  };
  // The first round compares with the program's own English texts, taken from the same keys. That
  // proves the starting point, so that the "X:" texts of the second round can only come from the
  // file.
  LanguageTexts builtIn(CheckerLanguageKeys());
  builtIn.ApplyBuiltInEnglish();
  for (const Caption& k : captions) {
    SCOPED_TRACE(std::string(k.name) + " " + k.key);
    std::string shown = caption(k.window(), k.name);
    // The built-in add label of the exceptions window carries its dots.
    if (std::string(k.name) == "lblADD_EXCEPTION") EXPECT_EQ(shown, "Add ...");
    else EXPECT_EQ(shown, builtIn[k.key]);
  }

  // The browse button's chooser will return the marked file. Choosing it applies the language at
  // once, to windows that have not been opened as well as to the visible one.
  answerer_.files = {QString::fromStdString(tmp_ / "marked.crd")};
  w.ShowSettings();
  QTest::mouseClick(w.Settings()->btnLANGUAGE_BROWSE, Qt::LeftButton);
  EXPECT_EQ(w.Settings()->cbLANGUAGE_FILE_NAME->currentText().toStdString(), tmp_ / "marked.crd");
  for (const Caption& k : captions) {
    SCOPED_TRACE(std::string(k.name) + " " + k.key);
    EXPECT_EQ(caption(k.window(), k.name), std::string("X:") + k.key);
  }
  const char* pages[] = {"DlgPageScan", "DlgPageFileTypes", "DlgPageActions",
                         "DlgPageLogFile", "DlgPageUpdate", "DlgPageLanguage"};
  // The names stand in tab order. Tabs have no object name to look up, so they are checked by
  // index, apart from the table.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Text(w.Settings()->pcSETTINGS->tabText(i)), std::string("X:") + pages[i]);
  // The entries of the action box follow the language as well. Entry 3 uses the same key as the
  // Rename action in the report's menu.
  EXPECT_EQ(Text(w.Settings()->cbCHANGED_FILE->itemText(3)), "X:DlgObjectRename");
  EXPECT_EQ(Text(w.Report()->REPORT->Heading(2)), "X:DlgStatus");
  // Rows use the language too.
  w.RunJobOn(RunMode::kCreate, data_);
  EXPECT_EQ(w.Report()->Cell(1, 0), "X:DlgObjectFile");

  // Entry 0 of the box is the built-in English. Choosing it must bring the captions back and also
  // clear the file name in the configuration, or the language would return at the next save and
  // start.
  w.Settings()->cbLANGUAGE_FILE_NAME->setCurrentIndex(0);
  EXPECT_EQ(Text(w.Main()->lblTEST_CRC->text()), "Test checksums");
  EXPECT_EQ(w.Session().config.language, kNoLanguageFile);
}

TEST_F(CheckerWindowsTest, ScannerAtExitIsWaitedForWhileWindowsRepaint) {
  CheckerWindows& w = Start({"/INI-"});
  const std::string go = tmp_ / "go";
  // The "scanner" ends only once the test, running from the window loop,
  // has created the go file; it gives up after about ten seconds.
  w.Session().config.startScanner = true;
  w.Session().config.scannerPath = "/bin/sh";
  w.Session().config.scannerOptions =
      "-c \"i=0; while [ ! -e " + go + " ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done; "
      "[ -e " + go + " ]\"";
  int paints = 0;
  bool disabledWhileWaiting = false;
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    // The timer runs from before the exit begins, and ticks outside the exit sequence must not
    // count. Otherwise the go file could be written too early and nothing would have been waited
    // for.
    if (!w.Exiting()) return;
    disabledWhileWaiting = !w.Main()->isEnabled();
    w.Main()->repaint();
    // The third repaint releases the waiting shell. If the windows handled no events during the
    // wait, this would not be reached and the shell would go on until it gives up.
    if (++paints == 3) WriteFile(go, "");
  });
  during.start(10);
  EXPECT_TRUE(w.ExitSequence());
  EXPECT_GE(paints, 3);
  EXPECT_TRUE(disabledWhileWaiting);
  EXPECT_TRUE(fs::exists(go));
}

// A false result of the exit sequence means that the program must not end. The box has to name the
// path that failed, and the main window must be usable again so that the user can correct the
// setting.
TEST_F(CheckerWindowsTest, ScannerThatCannotStartKeepsTheProgramOpen) {
  CheckerWindows& w = Start({"/INI-"});
  w.Session().config.startScanner = true;
  w.Session().config.scannerPath = tmp_ / "no-such-scanner";
  EXPECT_FALSE(w.ExitSequence());
  ASSERT_EQ(answerer_.boxes.size(), 1u);
  EXPECT_EQ(answerer_.boxes[0].icon, QMessageBox::Critical);
  EXPECT_NE(Text(answerer_.boxes[0].text).find("no-such-scanner"), std::string::npos);
  EXPECT_TRUE(w.Main()->isEnabled());
  // Closing the main window runs the same sequence and stays open.
  w.Main()->close();
  EXPECT_TRUE(w.Main()->isVisible());
}

TEST_F(CheckerWindowsTest, HoverColoursOfLargeAndSmallLabels) {
  CheckerWindows& w = Start({"/INI-"});
  struct Case {
    QLabel* label;
    QColor normal;
  };
  // The large labels' green is the scanner's.
  const Case cases[] = {{w.Main()->lblTEST_CRC, QColor(0x00, 0x80, 0x00)},
                        {w.Main()->lblAPP_HELP, QColor(0x00, 0x80, 0x00)},
                        {w.Main()->lblCREATE_CRC, QColor(0xa0, 0xa0, 0xa0)},
                        {w.Main()->lblEXCEPTIONS, QColor(0xa0, 0xa0, 0xa0)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(Text(k.label->objectName()));
    EXPECT_EQ(k.label->palette().color(QPalette::WindowText), k.normal);
    EXPECT_FALSE(k.label->font().underline());
    // The enter and leave events are sent to the label directly, so the result does not depend on
    // where a real pointer stands.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(k.label, &enter);
    EXPECT_EQ(k.label->palette().color(QPalette::WindowText), QColor(0x00, 0xff, 0x00));
    EXPECT_TRUE(k.label->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(k.label, &leave);
    // Leaving must bring back the label's own colour and not a common one, which is why the table
    // has labels of both kinds.
    EXPECT_EQ(k.label->palette().color(QPalette::WindowText), k.normal);
    EXPECT_FALSE(k.label->font().underline());
  }
}

TEST_F(CheckerWindowsTest, ReportAndExceptionsKeepTheirLayoutWhenResized) {
  CheckerWindows& w = Start({"/INI-"});
  TfrmREPORT* r = w.Report();
  TfrmFILE_EXCEPTIONS* e = w.Exceptions();
  r->show();
  e->show();
  for (QSize size : {QSize(400, 200), QSize(553, 648), QSize(1000, 800)}) {
    SCOPED_TRACE(size.width());
    r->resize(size);
    // The size is read back after resizing, because a window may not go below its minimum. The
    // checks use the size it really got, not the one asked for.
    QSize got = r->size();
    for (QPushButton* b : {r->btnCLEAR_HISTORY, r->btnCLOSE, r->btnSTOP}) {
      // bottom() of a rectangle is top + height - 1, so this says that the buttons begin 34 pixels
      // above the lower edge. In a window 648 high their top is at 614, whatever their own height.
      EXPECT_EQ(b->geometry().bottom(), got.height() - 34 + b->height() - 1);
      EXPECT_LE(b->geometry().right(), got.width() - 5);
      EXPECT_GE(b->geometry().left(), 0);
    }
    // Ten pixels less than the window: at a width of 553 the grid is 543 wide.
    EXPECT_EQ(r->REPORT->width(), got.width() - 10);
    EXPECT_LT(r->REPORT->geometry().bottom(), r->lblCURRENTLY_SCANNED_OBJECT->geometry().top());
    test::ExpectLastColumnFillsTheGrid(*r->REPORT);
    e->resize(size);
    QSize eg = e->size();
    EXPECT_GE(eg.width(), 400);
    EXPECT_GE(eg.height(), 300);
    // The rule in the window's outer size (a standard frame around the client area).
    const int W = eg.width() + gui::kFrameWidth, H = eg.height() + gui::kFrameHeight;
    // Distances are taken from the outer size, with the frame added to the client area. Save
    // begins 180 and Close 100 from the right, so the two stay 80 apart at any width.
    EXPECT_EQ(e->lbPATH_EXCEPTIONS->width(), W - 105);
    EXPECT_EQ(e->lbPATH_EXCEPTIONS->height(), H - 90);
    EXPECT_EQ(e->btnSAVE->pos(), QPoint(W - 180, H - 66));
    EXPECT_EQ(e->btnCLOSE->pos(), QPoint(W - 100, H - 66));
    EXPECT_LT(e->lbPATH_EXCEPTIONS->geometry().right(), e->lblADD_EXCEPTION->geometry().left());
    EXPECT_LT(e->lbPATH_EXCEPTIONS->geometry().bottom(), e->btnSAVE->geometry().top());
    EXPECT_LE(e->btnCLOSE->geometry().right(), eg.width());
  }
}

// The checker's pictures are whole (nothing reaches the edge of its square,
// so nothing is cut), and every window carries the program's shield.
TEST_F(CheckerWindowsTest, PicturesAreWholeAndWindowsCarryTheShield) {
  for (Picture picture : {Picture::kTest, Picture::kSettings, Picture::kLocality, Picture::kReport,
                          Picture::kUpdate, Picture::kHelp}) {
    SCOPED_TRACE(Text(PictureFile(picture)));
    const QImage image = RenderPicture(picture, 48).toImage();
    ASSERT_EQ(image.size(), QSize(48, 48));
    // Counts the pixels on the four sides that are not fully transparent. Corners are visited
    // twice, which does no harm since the sum has to be 0.
    int edge = 0;
    for (int i = 0; i < 48; ++i)
      for (QPoint p : {QPoint(i, 0), QPoint(i, 47), QPoint(0, i), QPoint(47, i)})
        edge += qAlpha(image.pixel(p)) > 0;
    EXPECT_EQ(edge, 0);
  }
  CheckerWindows& w = Start({"/INI-"});
  const QIcon shield = gui::SvgIcon(PictureFile(Picture::kProgram));
  // Expected and actual icon are both drawn at 32 by 32 and compared as images, since two icon
  // objects cannot be compared by their content directly.
  const QImage expected = shield.pixmap(32, 32).toImage();
  for (QWidget* window : std::initializer_list<QWidget*>{w.Main(), w.Report(), w.Settings(), w.Locality(),
                                                         w.Exceptions(), w.ExtensionAdd(), w.Help()}) {
    SCOPED_TRACE(Text(window->objectName()));
    EXPECT_EQ(window->windowIcon().pixmap(32, 32).toImage(), expected);
  }
}

// The settings, report, exceptions and locality windows open centred on the
// main window, wherever that stands.
TEST_F(CheckerWindowsTest, WindowsOpenCentredOnTheMainWindow) {
  CheckerWindows& w = Start({"/INI-"});
  w.Report()->resize(w.Report()->minimumSize());
  // Each entry opens its window in the usual way and returns it, so that one loop can measure them
  // all.
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> openers = {
      {"settings", [&] { w.ShowSettings(); return static_cast<QWidget*>(w.Settings()); }},
      {"report", [&] { w.ShowReport(); return static_cast<QWidget*>(w.Report()); }},
      {"exceptions", [&] { w.ShowExceptions(); return static_cast<QWidget*>(w.Exceptions()); }},
      {"locality", [&] { w.ShowLocality(); return static_cast<QWidget*>(w.Locality()); }},
  };
  // Two places are used, because a window that always opened at one fixed spot could pass for a
  // single position of the main window by chance.
  for (QPoint where : {QPoint(40, 30), QPoint(150, 120)}) {
    for (const auto& [name, open] : openers) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(where.x()));
      w.Main()->move(where);
      QApplication::processEvents();
      QWidget* window = open();
      QApplication::processEvents();
      const QPoint offset = window->frameGeometry().center() - w.Main()->frameGeometry().center();
      // Centres of odd sizes round apart by a pixel at most.
      EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
      EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
      // hide() does not go through the windows' own closing, which would unlock the window behind.
      // Main window and settings are therefore enabled by hand for the next opener.
      window->hide();
      w.Main()->setEnabled(true);
      w.Settings()->setEnabled(true);
    }
  }
}


// Waits, while the windows handle their events, until `path` exists.
bool WaitForFile(const std::string& path) {
  // Looks every 10 milliseconds for at most ten seconds. qWait() keeps events going meanwhile, and
  // the file is looked for once more at the end, so one that appears at the last moment still
  // counts.
  QDeadlineTimer deadline(10000);
  while (!fs::exists(path) && !deadline.hasExpired()) QTest::qWait(10);
  return fs::exists(path);
}

// Help and the scanner's help show the pages of the program folder in the
// help window of our own; the desktop's opener is never asked (a stand-in
// records it if it were). The updater starts from the program folder.
TEST_F(CheckerWindowsTest, HelpShowsThePagesInItsWindowAndTheUpdaterStartsInTheProgramFolder) {
  for (const char* page : {"qvscan.html", "qvcheck.html"})
    fs::copy_file(std::string(QV_SOURCE_DIR) + "/docs/" + page, program_ + page);
  const std::string bin = tmp_ / "bin";
  fs::create_directories(bin);
  const std::string opened = tmp_ / "opened";
  // The script writes to a second name and moves it into place when complete. Whoever waits for
  // the file therefore never sees it half written. The updater's script below does the same.
  WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1 $(pwd)/\" >> " + opened + ".part && mv " +
                                   opened + ".part " + opened + "\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  WriteFile(program_ + "update", "#!/bin/sh\npwd > " + opened + ".part && mv " + opened + ".part " +
                                     opened + "\n");
  fs::permissions(program_ + "update", fs::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);

  // "/?" among the arguments opens the checker's page beside the main window.
  CheckerWindows& w = Start({"/INI-", "/?"});
  gui::HelpWindow& help = *w.Help();
  EXPECT_TRUE(help.isVisible());
  EXPECT_TRUE(w.Main()->isVisible());
  EXPECT_EQ(Text(help.browser->source().toLocalFile()), program_ + "qvcheck.html");
  struct Case {
    const char* what;
    std::function<void()> open;
    std::string page;
  };
  // Two of the ways lead to the checker's own page, the picture to the scanner's. It comes last on
  // purpose: the walk through the links below begins on that page.
  const std::vector<Case> helpCases = {
      {"help label", [&] { QTest::mouseClick(w.Main()->lblAPP_HELP, Qt::LeftButton); }, "qvcheck.html"},
      {"help menu", [&] { w.Main()->MenuSubHelp->trigger(); }, "qvcheck.html"},
      {"help picture", [&] { QTest::mouseClick(w.Main()->Image7, Qt::LeftButton); }, "qvscan.html"},
  };
  for (const Case& k : helpCases) {
    SCOPED_TRACE(k.what);
    // Closes the window left open by the case before, or by "/?" at start. Without it, "visible"
    // afterwards would not prove that this way opened it.
    QTest::keyClick(help.browser, Qt::Key_Escape);
    ASSERT_FALSE(help.isVisible());
    k.open();
    ASSERT_TRUE(help.isVisible());
    EXPECT_EQ(Text(help.browser->source().toLocalFile()), program_ + k.page);
  }
  // From the scanner's page to the checker's and back.
  ASSERT_TRUE(test::ClickLink(help, "qvcheck.html"));
  EXPECT_EQ(test::ShownPage(help), "qvcheck.html");
  EXPECT_EQ(Text(help.windowTitle()), "Help - Quarvex.CRC integrity checker (qvcheck)");
  ASSERT_TRUE(test::ClickLink(help, "#exceptions"));
  EXPECT_EQ(test::ShownPage(help), "qvcheck.html#exceptions");
  // The jump to the anchor was a step of its own, so it takes two steps back: the first returns to
  // the page without its anchor, the second to the scanner's page.
  QTest::mouseClick(help.btnBACK, Qt::LeftButton);
  QTest::mouseClick(help.btnBACK, Qt::LeftButton);
  EXPECT_EQ(test::ShownPage(help), "qvscan.html");
  QTest::mouseClick(help.btnCLOSE, Qt::LeftButton);
  EXPECT_FALSE(help.isVisible());
  // A program started in the background would need a moment to leave its trace. The wait gives it
  // that time before its absence is taken as proof.
  QTest::qWait(300);
  EXPECT_FALSE(fs::exists(opened)) << ReadFile(opened);

  const std::vector<Case> updateCases = {
      {"update label", [&] { QTest::mouseClick(w.Main()->lblUPDATE, Qt::LeftButton); }, ""},
      {"update menu", [&] { w.Main()->MenuUpdate->trigger(); }, ""},
  };
  for (const Case& k : updateCases) {
    SCOPED_TRACE(k.what);
    // The trace of the case before must go first, or the wait would succeed at once on the old
    // file.
    fs::remove(opened);
    k.open();
    ASSERT_TRUE(WaitForFile(opened));
    // pwd prints the folder without a slash at the end, so the last character of program_ is cut
    // off before comparing.
    EXPECT_EQ(ReadFile(opened), program_.substr(0, program_.size() - 1) + "\n");
  }
  qputenv("PATH", path);
}

// Without the page: an error box naming where it was looked for; the exit
// sequence hides an open help window with the others.
TEST_F(CheckerWindowsTest, MissingHelpPageNamesThePathAndExitHidesHelp) {
  CheckerWindows& w = Start({"/INI-"});
  // SetUp() copies no help page, so the first call must fail with the box and leave the window
  // closed. After the page has been copied the same call works, which shows that it is looked for
  // anew each time.
  w.OpenHelp();
  ASSERT_EQ(answerer_.boxes.size(), 1u);
  EXPECT_EQ(answerer_.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Text(answerer_.boxes[0].text),
            "The help page cannot be found. Looked for:\n" + program_ + "qvcheck.html");
  EXPECT_FALSE(w.Help()->isVisible());
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/docs/qvcheck.html", program_ + "qvcheck.html");
  w.OpenHelp();
  ASSERT_TRUE(w.Help()->isVisible());
  EXPECT_TRUE(w.ExitSequence());
  EXPECT_FALSE(w.Help()->isVisible());
}

TEST_F(CheckerWindowsTest, MenuShortcuts) {
  CheckerWindows& w = Start({"/INI-"});
  const std::pair<const char*, QKeySequence> shortcuts[] = {
      {"MenuTestChecksums", QKeySequence(Qt::CTRL | Qt::Key_F5)},
      {"MenuCreateChecksums", QKeySequence(Qt::CTRL | Qt::Key_F6)},
      {"MenuDeleteChecksums", QKeySequence(Qt::CTRL | Qt::Key_F7)},
      {"MenuExceptions", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"MenuAppSettings", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"MenuLocality", QKeySequence(Qt::CTRL | Qt::Key_L)},
      {"MenuReportList", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {"MenuUpdate", QKeySequence(Qt::CTRL | Qt::Key_U)},
      {"MenuClearHistory", QKeySequence(Qt::CTRL | Qt::Key_H)},
      {"MenuExitApplication", QKeySequence(Qt::CTRL | Qt::Key_E)},
      {"MenuSubHelp", QKeySequence(Qt::Key_F1)},
      {"MenuAboutProgram", QKeySequence(Qt::CTRL | Qt::Key_P)},
  };
  for (const auto& [name, keys] : shortcuts)
    EXPECT_EQ(Child<QAction>(w.Main(), name)->shortcut(), keys) << name;
  // A shortcut reaches its command: Ctrl+R shows the report window.
  w.Main()->activateWindow();
  // Keys for a shortcut count only in the active window, so the test waits for that before it
  // presses Ctrl+R.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.Main()));
  QTest::keyClick(w.Main(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(w.Report()->isVisible());
  EXPECT_FALSE(w.Main()->isEnabled());
}

TEST_F(CheckerWindowsTest, AboutBoxNamesTheProgramAndVersion) {
  CheckerWindows& w = Start({"/INI-"});
  w.Main()->MenuAboutProgram->trigger();
  ASSERT_EQ(answerer_.boxes.size(), 1u);
  EXPECT_EQ(answerer_.boxes[0].icon, QMessageBox::Information);
  EXPECT_TRUE(answerer_.boxes[0].text.startsWith(
      "Quarvex.CRC anti-virus scanner for Windows 95-XP"));
  EXPECT_TRUE(answerer_.boxes[0].text.contains(" ver.: 1.0.0 (01.04.2006)"));
}

// The help window opens the pages of its own folder and the anchors in them;
// every other link is refused unread and named on its status line: files
// elsewhere, devices, FIFOs, ways out through ".." or a link, subfolders,
// other schemes. Nothing refused reaches the page, whatever asks for it.
TEST_F(CheckerWindowsTest, HelpWindowOpensOnlyThePagesOfItsFolder) {
  const std::string outside = tmp_ / "outside";
  fs::create_directories(outside);
  WriteFile(outside + "/secret.html", "<p>SECRET outside</p>");
  fs::create_directories(program_ + "sub");
  WriteFile(program_ + "sub/inner.html", "<p>SECRET inner</p>");
  WriteFile(program_ + "notes.txt", "SECRET text");
  fs::create_symlink(outside + "/secret.html", program_ + "away.html");
  fs::create_symlink("/dev/zero", program_ + "zero.html");
  // Opening a FIFO for reading blocks until someone writes to it. If the window tried to read this
  // one, the test would hang instead of showing a wrong page.
  ASSERT_EQ(mkfifo((program_ + "fifo.html").c_str(), 0600), 0);
  WriteFile(program_ + "other.html", "<html><head><title>Other</title></head><p>other page</p></html>");
  // This link leads to a page in the same folder and must open, unlike away.html and zero.html.
  // What counts is where a link ends, not that it is one.
  fs::create_symlink("other.html", program_ + "same.html");
  const std::vector<std::string> refused = {
      "file://" + outside + "/secret.html", "file:///dev/zero", "../outside/secret.html",
      "away.html",  "zero.html",  "fifo.html",  "sub/inner.html",  "notes.txt",
      "file://" + program_ + "../outside/secret.html", "http://example.invalid/x.html",
      "data:text/html,SECRET", "file://elsewhere" + program_ + "other.html"};
  std::string page = "<html><head><title>Start</title></head><body>";
  for (const std::string& link : refused) page += "<p><a href=\"" + link + "\">a link</a></p>";
  page += "<p><a href=\"other.html\">other</a> <a href=\"same.html\">same</a> <a href=\"#end\">end</a></p>";
  // The filler makes the page longer than the window. Only then does the jump to "#end" have to
  // move the scroll bar, which is checked further down.
  for (int i = 0; i < 200; ++i) page += "<p>filler</p>";
  page += "<p><a name=\"end\">the end</a></p></body></html>";
  WriteFile(program_ + "qvcheck.html", page);

  CheckerWindows& w = Start({"/INI-"});
  w.OpenHelp();
  gui::HelpWindow& help = *w.Help();
  ASSERT_EQ(test::ShownPage(help), "qvcheck.html");
  // The status line names where the link leads.
  const QUrl start = QUrl::fromLocalFile(QString::fromStdString(program_ + "qvcheck.html"));
  for (const std::string& link : refused) {
    SCOPED_TRACE(link);
    const QString href = QString::fromStdString(link);
    // The page stays in place after each refusal, so all links can be clicked one after the other
    // without opening it again.
    ASSERT_TRUE(test::ClickLink(help, href));
    EXPECT_EQ(test::ShownPage(help), "qvcheck.html");
    EXPECT_FALSE(help.browser->toPlainText().contains("SECRET"));
    EXPECT_TRUE(help.lblSTATUS->isVisible());
    EXPECT_EQ(Text(help.lblSTATUS->text()),
              "Only the help pages of this folder are shown; not opened: " +
                  Text(start.resolved(QUrl(href)).toDisplayString()));
  }
  // The browser itself reads nothing refused, whoever names it.
  help.browser->setSource(QUrl::fromLocalFile(QString::fromStdString(outside + "/secret.html")));
  // setSource() is called on the browser itself and goes past the handling of clicked links. The
  // refusal must therefore also hold where the browser loads its content.
  help.browser->setSource(QUrl("file:///dev/zero"));
  EXPECT_FALSE(help.browser->toPlainText().contains("SECRET"));

  // What is allowed still opens, and clears the status line.
  w.OpenHelp();
  ASSERT_TRUE(test::ClickLink(help, "#end"));
  EXPECT_EQ(test::ShownPage(help), "qvcheck.html#end");
  EXPECT_GT(help.browser->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(help.lblSTATUS->text().isEmpty());
  ASSERT_TRUE(test::ClickLink(help, "other.html"));
  EXPECT_EQ(test::ShownPage(help), "other.html");
  EXPECT_TRUE(help.browser->toPlainText().contains("other page"));
  // other.html has no link to same.html, so the start page is brought back before that link can be
  // clicked.
  QTest::mouseClick(help.btnBACK, Qt::LeftButton);
  ASSERT_TRUE(test::ClickLink(help, "same.html"));
  EXPECT_TRUE(help.browser->toPlainText().contains("other page"));
  EXPECT_TRUE(answerer_.boxes.empty());
}

// Ok keeps the typed path, Cancel and closing bring back the one shown at opening.
TEST_F(CheckerWindowsTest, LocalityDialogOkCancelCloseAndBrowse) {
  CheckerWindows& w = Start({data_, "/INI-"});
  TfrmLOCALITY_SELECT* d = w.Locality();
  struct Case {
    const char* how;
    std::function<void()> leave;
    bool kept;
  };
  const Case cases[] = {
      {"ok", [d] { QTest::mouseClick(d->btnOK, Qt::LeftButton); }, true},
      {"cancel", [d] { QTest::mouseClick(d->btnCANCEL, Qt::LeftButton); }, false},
      {"close", [d] { d->close(); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    // The "ok" case leaves "/elsewhere" behind. Setting the folder again gives each case the same
    // starting point.
    w.Session().config.locality = data_;
    QTest::mouseClick(w.Main()->lblLOCALITY, Qt::LeftButton);
    EXPECT_EQ(d->PathText(), data_);
    EXPECT_FALSE(w.Main()->isEnabled());
    d->edLOCALITY->setText("/elsewhere");
    k.leave();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(w.Main()->isEnabled());
    EXPECT_EQ(w.Session().config.locality, k.kept ? "/elsewhere" : data_);
  }
  // ". . ." puts the chosen folder into the box; cancelling the chooser keeps it.
  QTest::mouseClick(w.Main()->lblLOCALITY, Qt::LeftButton);
  // The first chooser returns a folder; the second gets a null string, which stands for a
  // cancelled one. The box must keep the first choice, and two recorded names show that the second
  // chooser really opened.
  answerer_.files = {QString::fromStdString(data_ + "/sub"), QString()};
  QTest::mouseClick(d->btnDIR_SELECT, Qt::LeftButton);
  EXPECT_EQ(d->PathText(), data_ + "/sub");
  QTest::mouseClick(d->btnDIR_SELECT, Qt::LeftButton);
  EXPECT_EQ(d->PathText(), data_ + "/sub");
  EXPECT_EQ(answerer_.chooserNames.size(), 2u);
}

TEST_F(CheckerWindowsTest, AlertSoundOnFindingsWhenSwitchedOn) {
  struct Case {
    std::vector<std::string> arguments;
    int plays;
  };
  // Two findings: the changed file and the companion step's alert.
  const Case cases[] = {{{"/INI-", "/AL"}, 2}, {{"/INI-", "/AL-"}, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arguments.back());
    // The case before left changed content behind. The old one is put back before the checksums
    // are made, so that both cases see the same change.
    WriteFile(data_ + "/sub/prog.exe", "MZ prog");
    CheckerWindows& w = Start(k.arguments);
    w.RunJobOn(RunMode::kCreate, data_);
    // The create run may already sound the alert, as the companion is there from the beginning.
    // Only the plays after this point belong to the test run.
    int before = w.AlertPlays();
    WriteFile(data_ + "/sub/prog.exe", "MZ prog, changed");
    w.RunJobOn(RunMode::kTest, data_);
    EXPECT_EQ(w.AlertPlays() - before, k.plays);
  }
}

TEST_F(CheckerWindowsTest, SettingsBrowseButtonsFillTheirBoxes) {
  CheckerWindows& w = Start({"/INI-"});
  TfrmSETTINGS* s = w.Settings();
  w.ShowSettings();
  WriteFile(tmp_ / "scanner", "#!/bin/sh\n");
  WriteFile(tmp_ / "run.log", "");
  // The choosers take these names in turn, so the order must be that of the clicks below: the
  // scanner first, the log second. The recorded chooser names at the end confirm that each button
  // opened its own.
  answerer_.files = {QString::fromStdString(tmp_ / "scanner"),
                     QString::fromStdString(tmp_ / "run.log")};
  QTest::mouseClick(s->btnAV_SCANNER_BROWSE, Qt::LeftButton);
  EXPECT_EQ(s->edAV_SCANNER_PATH->text().toStdString(), tmp_ / "scanner");
  EXPECT_EQ(w.Session().config.scannerPath, tmp_ / "scanner");
  QTest::mouseClick(s->btnLOG_BROWSE, Qt::LeftButton);
  EXPECT_EQ(w.Session().config.logFileName, tmp_ / "run.log");
  EXPECT_EQ(answerer_.chooserNames,
            (std::vector<QString>{"dlgAV_SCANNER_SELECT", "dlgLOG_SELECT"}));
}

}  // namespace
}  // namespace qv::checkwin

int main(int argc, char** argv) {
  // The platform is chosen when the application object is made, so this must come before it. The
  // tests then need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // One application object serves all tests and must exist before the first window. It takes out
  // the arguments meant for Qt, and the test library then gets what is left.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

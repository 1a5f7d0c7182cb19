/*
 * Builds the checker's main window and turns clicks, menu items and shortcuts into calls on
 * CheckerWindows, which does the work. The constructor creates the controls without texts, lays
 * them out in a grid and connects them; ApplyLanguage then fills in the texts and widens the
 * window if they need it. A command label, its picture and its menu item lead to the same call,
 * except for the help picture. Closing the window is a request that CheckerWindows can turn down.
 */
#include "checker/windows/main_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "checker/windows/checker_windows.h"
#include "checker/windows/pictures.h"
#include "gui/fonts.h"
#include "gui/svg_picture.h"

namespace qv::checkwin {
namespace {


QLabel* InfoLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(gui::PlainFont(11));
  // The palette is a copy, so the changed colour has no effect until it is set on the label again.
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, gui::kCommandGrey);
  label->setPalette(p);
  return label;
}

// A picture does what the label beside it does; it has no hover effect.
CommandLabel* PictureLabel(const char* name, Picture picture, int size, QWidget* parent) {
  auto* label = new CommandLabel(parent, false);
  label->setObjectName(name);
  label->setPixmap(RenderPicture(picture, size));
  label->setFixedSize(size, size);
  return label;
}

// Large commands: green, lime under the mouse; small ones: grey, lime.
CommandLabel* Command(const char* name, bool large, QWidget* parent) {
  auto* label = new CommandLabel(parent);
  label->setObjectName(name);
  label->setFont(large ? gui::DisplayFont(27) : gui::PlainFont(13, true));
  label->SetColors(large ? gui::kCommandGreen : gui::kCommandGrey, gui::kCommandLime);
  return label;
}


}  // namespace

// The order inside matters: the labels and pictures must exist before the grid places them and
// before their clicks are connected. No maximize button is asked for among the window hints.
TfrmMAIN::TfrmMAIN(CheckerWindows& app)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      app_(app) {
  setObjectName("TfrmMAIN");
  setWindowIcon(gui::SvgIcon(PictureFile(Picture::kProgram)));
  auto* central = new QWidget(this);
  central->setObjectName("pnlMAIN");
  setCentralWidget(central);

  Image1 = PictureLabel("Image1", Picture::kTest, 48, central);
  Image2 = PictureLabel("Image2", Picture::kCreate, 20, central);
  Image8 = PictureLabel("Image8", Picture::kDelete, 20, central);
  Image9 = PictureLabel("Image9", Picture::kExceptions, 20, central);
  Image3 = PictureLabel("Image3", Picture::kSettings, 48, central);
  Image4 = PictureLabel("Image4", Picture::kLocality, 48, central);
  Image5 = PictureLabel("Image5", Picture::kReport, 48, central);
  Image6 = PictureLabel("Image6", Picture::kUpdate, 48, central);
  Image7 = PictureLabel("Image7", Picture::kHelp, 48, central);

  lblTEST_CRC = Command("lblTEST_CRC", true, central);
  lblTEST_CRC_INFO = InfoLabel("lblTEST_CRC_INFO", central);
  lblCREATE_CRC = Command("lblCREATE_CRC", false, central);
  lblDELETE_CRC = Command("lblDELETE_CRC", false, central);
  lblEXCEPTIONS = Command("lblEXCEPTIONS", false, central);
  lblAPP_SETTINGS = Command("lblAPP_SETTINGS", true, central);
  lblAPP_SETTINGS_INFO = InfoLabel("lblAPP_SETTINGS_INFO", central);
  lblLOCALITY = Command("lblLOCALITY", true, central);
  lblLOCALITY_INFO = InfoLabel("lblLOCALITY_INFO", central);
  lblREPORT = Command("lblREPORT", true, central);
  lblREPORT_INFO = InfoLabel("lblREPORT_INFO", central);
  lblUPDATE = Command("lblUPDATE", true, central);
  lblUPDATE_INFO = InfoLabel("lblUPDATE_INFO", central);
  lblAPP_HELP = Command("lblAPP_HELP", true, central);
  lblAPP_HELP_INFO = InfoLabel("lblAPP_HELP_INFO", central);

  // The three small commands sit in one row under the test command.
  auto* small = new QHBoxLayout;
  small->setSpacing(6);
  // Only the first pair spells out its type; the element type of the list is deduced from it, and
  // the CommandLabel pointers convert to QLabel pointers.
  for (auto [picture, label] : {std::pair<QLabel*, QLabel*>{Image2, lblCREATE_CRC},
                                {Image8, lblDELETE_CRC}, {Image9, lblEXCEPTIONS}}) {
    small->addWidget(picture);
    small->addWidget(label);
    small->addSpacing(14);
  }
  small->addStretch(1);

  auto* grid = new QGridLayout(central);
  // The wide right margin keeps the texts clear of the background shield. The grid ends 190 pixels
  // from the right edge and paintEvent starts the shield 175 pixels from it, which leaves 15
  // pixels between them.
  grid->setContentsMargins(28, 22, 190, 18);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(0);
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Places one command with its picture spanning all of its rows, then leaves an empty row of at
  // least 10 pixels as a gap. The test command has an extra row for the small commands, so it
  // takes rows 0 to 2 with the gap in row 3, and the settings command starts at row 4. The others
  // take two rows and a gap each.
  auto addCommand = [&](QLabel* picture, QLabel* label, QLabel* info, QLayout* extra) {
    int rows = extra ? 3 : 2;
    grid->addWidget(picture, row, 0, rows, 1, Qt::AlignTop);
    grid->addWidget(label, row, 1);
    grid->addWidget(info, row + 1, 1);
    if (extra) grid->addLayout(extra, row + 2, 1);
    row += rows;
    grid->setRowMinimumHeight(row, 10);
    ++row;
  };
  addCommand(Image1, lblTEST_CRC, lblTEST_CRC_INFO, small);
  addCommand(Image3, lblAPP_SETTINGS, lblAPP_SETTINGS_INFO, nullptr);
  addCommand(Image4, lblLOCALITY, lblLOCALITY_INFO, nullptr);
  addCommand(Image5, lblREPORT, lblREPORT_INFO, nullptr);
  addCommand(Image6, lblUPDATE, lblUPDATE_INFO, nullptr);
  addCommand(Image7, lblAPP_HELP, lblAPP_HELP_INFO, nullptr);
  // After the six commands row is 19, an empty row that takes up all spare height, so the commands
  // stay together at the top.
  grid->setRowStretch(row, 1);

  // Menus.
  menuBar()->setObjectName("mmAPP_MENU");
  MenuFile = menuBar()->addMenu(QString());
  MenuFile->setObjectName("MenuFile");
  // Creates a menu item without text, owned by its menu, and connects it. The slot is a template
  // parameter so that each call can pass its own lambda.
  auto item = [this](QMenu* menu, const char* name, QKeySequence keys, auto slot) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    action->setShortcut(keys);
    // The shortcut works only while this window is the active one, so the same keys pressed in
    // another window of the program do not start a job.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  MenuTestChecksums = item(MenuFile, "MenuTestChecksums", QKeySequence(Qt::CTRL | Qt::Key_F5),
                           [this] { app_.RunJob(RunMode::kTest); });
  MenuCreateChecksums = item(MenuFile, "MenuCreateChecksums", QKeySequence(Qt::CTRL | Qt::Key_F6),
                             [this] { app_.RunJob(RunMode::kCreate); });
  MenuDeleteChecksums = item(MenuFile, "MenuDeleteChecksums", QKeySequence(Qt::CTRL | Qt::Key_F7),
                             [this] { app_.RunJob(RunMode::kDelete); });
  MenuExceptions = item(MenuFile, "MenuExceptions", QKeySequence(Qt::CTRL | Qt::Key_X),
                        [this] { app_.ShowExceptions(); });
  MenuAppSettings = item(MenuFile, "MenuAppSettings", QKeySequence(Qt::CTRL | Qt::Key_S),
                         [this] { app_.ShowSettings(); });
  MenuLocality = item(MenuFile, "MenuLocality", QKeySequence(Qt::CTRL | Qt::Key_L),
                      [this] { app_.ShowLocality(); });
  MenuReportList = item(MenuFile, "MenuReportList", QKeySequence(Qt::CTRL | Qt::Key_R),
                        [this] { app_.ShowReport(); });
  MenuUpdate = item(MenuFile, "MenuUpdate", QKeySequence(Qt::CTRL | Qt::Key_U),
                    [this] { app_.OpenUpdater(); });
  MenuClearHistory = item(MenuFile, "MenuClearHistory", QKeySequence(Qt::CTRL | Qt::Key_H),
                          [this] { app_.ClearHistory(); });
  MenuFile->addSeparator();
  // Exit goes through close(), so it meets the same checks in closeEvent as the title bar's
  // button.
  MenuExitApplication = item(MenuFile, "MenuExitApplication", QKeySequence(Qt::CTRL | Qt::Key_E),
                             [this] { close(); });
  MenuHelp = menuBar()->addMenu(QString());
  MenuHelp->setObjectName("MenuHelp");
  MenuSubHelp = item(MenuHelp, "MenuSubHelp", QKeySequence(Qt::Key_F1), [this] { app_.OpenHelp(); });
  MenuAboutProgram = item(MenuHelp, "MenuAboutProgram", QKeySequence(Qt::CTRL | Qt::Key_P),
                          [this] { app_.ShowAbout(); });

  // A picture does what its label does.
  auto both = [this](CommandLabel* picture, CommandLabel* label, auto slot) {
    connect(label, &CommandLabel::clicked, this, slot);
    if (picture) connect(picture, &CommandLabel::clicked, this, slot);
  };
  both(Image1, lblTEST_CRC, [this] { app_.RunJob(RunMode::kTest); });
  both(Image2, lblCREATE_CRC, [this] { app_.RunJob(RunMode::kCreate); });
  both(Image8, lblDELETE_CRC, [this] { app_.RunJob(RunMode::kDelete); });
  both(Image9, lblEXCEPTIONS, [this] { app_.ShowExceptions(); });
  both(Image3, lblAPP_SETTINGS, [this] { app_.ShowSettings(); });
  both(Image4, lblLOCALITY, [this] { app_.ShowLocality(); });
  both(Image5, lblREPORT, [this] { app_.ShowReport(); });
  both(Image6, lblUPDATE, [this] { app_.OpenUpdater(); });
  // The help picture opens the scanner's help, the label the checker's.
  both(nullptr, lblAPP_HELP, [this] { app_.OpenHelp(); });
  connect(Image7, &CommandLabel::clicked, this, [this] { app_.OpenScannerHelp(); });

  setMinimumSize(548, 404);
  resize(548, 404);
}

// Can be called again whenever the language changes. Label and menu item of one command read the
// same text key, so they cannot drift apart; before the first call they are blank.
void TfrmMAIN::ApplyLanguage() {
  const LanguageTexts& t = app_.Texts();
  setWindowTitle(Q(t["DlgApplicationName"]));
  lblTEST_CRC->setText(Q(t["DlgTestChecksums"]));
  lblTEST_CRC_INFO->setText(Q(t["DlgTestChecksumsAdditionalInfo"]));
  lblCREATE_CRC->setText(Q(t["DlgCreateChecksums"]));
  lblDELETE_CRC->setText(Q(t["DlgDeleteChecksums"]));
  lblEXCEPTIONS->setText(Q(t["DlgExceptions"]));
  lblAPP_SETTINGS->setText(Q(t["DlgProgramSettings"]));
  lblAPP_SETTINGS_INFO->setText(Q(t["DlgProgramSettingsAdditionalInfo"]));
  lblLOCALITY->setText(Q(t["DlgLocality"]));
  lblLOCALITY_INFO->setText(Q(t["DlgLocalityAdditionalInfo"]));
  lblREPORT->setText(Q(t["DlgReportList"]));
  lblREPORT_INFO->setText(Q(t["DlgReportListAdditionalInfo"]));
  lblUPDATE->setText(Q(t["DlgUpdate"]));
  lblUPDATE_INFO->setText(Q(t["DlgUpdateAdditionalInfo"]));
  lblAPP_HELP->setText(Q(t["DlgHelp"]));
  lblAPP_HELP_INFO->setText(Q(t["DlgHelpAdditionalInfo"]));
  MenuFile->setTitle(Q(t["DlgFile"]));
  MenuTestChecksums->setText(Q(t["DlgTestChecksums"]));
  MenuCreateChecksums->setText(Q(t["DlgCreateChecksums"]));
  MenuDeleteChecksums->setText(Q(t["DlgDeleteChecksums"]));
  MenuExceptions->setText(Q(t["DlgExceptions"]));
  MenuAppSettings->setText(Q(t["DlgProgramSettings"]));
  MenuLocality->setText(Q(t["DlgLocality"]));
  MenuReportList->setText(Q(t["DlgReportList"]));
  MenuUpdate->setText(Q(t["DlgUpdate"]));
  MenuClearHistory->setText(Q(t["DlgClearHistory"]));
  MenuExitApplication->setText(Q(t["DlgApplicationExit"]));
  MenuHelp->setTitle(Q(t["DlgHelp"]));
  MenuSubHelp->setText(Q(t["DlgHelp"]));
  MenuAboutProgram->setText(Q(t["DlgApplicationAbout"]));
  // Longer texts widen the window; it never gets smaller than 548 x 404.
  centralWidget()->layout()->activate();
  layout()->activate();
  // Width and height are treated separately: a layout needing 600 x 390 gives a minimum of 600 x
  // 404.
  setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(548, 404)));
  // The window only grows here. After a change to a language with shorter texts the minimum may
  // drop, but the present size stays.
  resize(size().expandedTo(minimumSize()));
}

// Qt paints child widgets after their parent, so the black ground and the shield end up behind the
// labels.
void TfrmMAIN::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // The background picture: a large faint shield on the right.
  QPixmap mark = RenderPicture(Picture::kProgram, 150);
  // Set only after the black fill, which must stay opaque; from here on it fades just the shield.
  p.setOpacity(0.55);
  int top = menuBar()->height();
  // The shield is centred in the height below the menu bar. In a window 548 wide it starts at x
  // 373 and, being 150 wide, ends 25 pixels before the right edge. With a height of 404 and a menu
  // bar of 24 its top is 24 + (404 - 24 - 150) / 2 = 139.
  p.drawPixmap(width() - 175, top + (height() - top - 150) / 2, mark);
  QMainWindow::paintEvent(event);
}

// The tests run from left to right and stop at the first that refuses, so ExitSequence is entered
// only when nothing is busy and no exit is already under way. If it returns false, the window
// stays open.
void TfrmMAIN::closeEvent(QCloseEvent* event) {
  // No exit while a run or a started scanner is being waited for.
  if (app_.Busy() || app_.Exiting() || !app_.ExitSequence()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace qv::checkwin

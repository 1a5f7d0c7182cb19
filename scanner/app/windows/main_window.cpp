/*
 * Builds a fixed-size window from one table of seven commands, each giving a picture, a large
 * label and an info line in a grid of cells. Labels, pictures and menu items hold no logic of
 * their own: their signals go straight to handlers of the desktop object. Widgets are created
 * without text; ApplyTexts fills them in from the language texts and shrinks the fonts until the
 * words fit. It can be called again after a language change, since it looks up menu items by
 * object name and starts each font at full size.
 */
#include "scanner/app/windows/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

#include "gui/command_label.h"
#include "gui/extension_dialog.h"
#include "gui/fonts.h"
#include "gui/svg_picture.h"
#include "scanner/app/windows/scanner_desktop.h"

namespace qv {
namespace {

using gui::Text;

// One row per command. The label, info and picture fields become Qt object names, key and infoKey
// select the texts, svg is a resource path, and the handler is called for a click on the label or
// on the picture.
struct Command {
  const char* label;
  const char* info;
  const char* picture;
  const char* key;
  const char* infoKey;
  const char* svg;
  void (ScannerDesktop::*handler)();
};

// The position in the table decides the cell on the window and the index in the three widget
// arrays. A new command needs kCommands raised too, and eight cells are all that CellOf lays out
// without overlap.
const Command kCommandTable[TfrmMAIN::kCommands] = {
    {"lblSCAN", "lblSCAN_INFO", "Image1", "DlgScanLocality", "DlgScanLocalityAdditionalInfo",
     ":/qvscan/scan.svg", &ScannerDesktop::ScanLocalityClick},
    {"lblTEST_MEMORY", "lblTEST_MEMORY_INFO", "Image2", "DlgTestMemory", "DlgTestMemoryAdditionalInfo",
     ":/qvscan/memory.svg", &ScannerDesktop::TestMemoryClick},
    {"lblAPP_SETTINGS", "lblAPP_SETTINGS_INFO", "Image3", "DlgProgramSettings",
     "DlgProgramSettingsAdditionalInfo", ":/qvscan/settings.svg", &ScannerDesktop::OpenSettings},
    {"lblLOCALITY", "lblLOCALITY_INFO", "Image4", "DlgLocality", "DlgLocalityAdditionalInfo",
     ":/qvscan/locality.svg", &ScannerDesktop::OpenLocality},
    {"lblREPORT", "lblREPORT_INFO", "Image5", "DlgReportList", "DlgReportListAdditionalInfo",
     ":/qvscan/report.svg", &ScannerDesktop::OpenReport},
    {"lblUPDATE", "lblUPDATE_INFO", "Image6", "DlgUpdate", "DlgUpdateAdditionalInfo",
     ":/qvscan/update.svg", &ScannerDesktop::StartUpdater},
    {"lblAPP_HELP", "lblAPP_HELP_INFO", "Image7", "DlgHelp", "DlgHelpAdditionalInfo", ":/qvscan/help.svg",
     &ScannerDesktop::OpenHelp},
};

constexpr int kBackgroundWidth = 549;
constexpr int kBackgroundHeight = 376;
constexpr int kLabelPixels = 27;

// Column and row of each command: two columns of four cells, the last cell
// left to the product name in the background.
QPoint CellOf(int command) {
  // Command 5 gets column 282 and row 12 + (5 % 4) * 90 = 102. Command 3 gets column 12 and row
  // 282, the bottom of the left column.
  return QPoint(command < 4 ? 12 : 282, 12 + (command % 4) * 90);
}

// The largest font size up to `pixels` at which `text` fits `width`.
void FitText(QLabel* label, int pixels, int width) {
  QFont font = label->font();
  // Starts from the full size on every call, so a shorter translation can grow back after a long
  // one. If no size fits, the loop runs out with 12 set.
  for (int size = pixels; size >= 12; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(label->text()) <= width) break;
  }
  label->setFont(font);
}

// The largest font size up to `pixels` at which the wrapped `label` text
// fits the label's box.
void FitWrappedText(QLabel* label, int pixels) {
  QFont font = label->font();
  for (int size = pixels; size >= 8; --size) {
    font.setPixelSize(size);
    // The width is that of the label, so the text wraps as it will on screen. The height of 1000
    // leaves room for the wrapped lines to be measured before they are compared with the real
    // label height.
    QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, label->width(), 1000),
                                                   Qt::TextWordWrap | Qt::AlignLeft, label->text());
    if (needed.height() <= label->height()) break;
  }
  label->setFont(font);
}

}  // namespace

TfrmMAIN::TfrmMAIN(ScannerDesktop& desktop, const LanguageTexts& texts, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      desktop_(desktop), texts_(texts) {
  setObjectName("TfrmMAIN");
  setWindowIcon(gui::SvgIcon(":/qvscan/qvscan.svg"));

  auto* central = new QWidget(this);
  central->setObjectName("pnlBACKGROUND");
  central->setFixedSize(kBackgroundWidth, kBackgroundHeight);
  QPalette black = central->palette();
  black.setColor(QPalette::Window, Qt::black);
  central->setPalette(black);
  // A plain child widget does not paint its palette's window colour unless this is set; without it
  // the black would not show.
  central->setAutoFillBackground(true);
  setCentralWidget(central);

  imgBACKGROUND = new QLabel(central);
  imgBACKGROUND->setObjectName("imgBACKGROUND");
  imgBACKGROUND->setGeometry(0, 0, kBackgroundWidth, kBackgroundHeight);
  // The device pixel ratio is passed along so that the picture can be drawn at the screen's real
  // resolution.
  imgBACKGROUND->setPixmap(gui::SvgPixmap(":/qvscan/background.svg", QSize(kBackgroundWidth, kBackgroundHeight),
                                          devicePixelRatioF()));

  for (int i = 0; i < kCommands; ++i) {
    const Command& c = kCommandTable[i];
    QPoint at = CellOf(i);
    pictures[i] = new gui::CommandLabel(central, false);
    pictures[i]->setObjectName(c.picture);
    pictures[i]->setGeometry(at.x(), at.y() + 6, 48, 48);
    pictures[i]->setPixmap(gui::SvgPixmap(c.svg, QSize(48, 48), devicePixelRatioF()));

    commandLabels[i] = new gui::CommandLabel(central, true);
    commandLabels[i]->setObjectName(c.label);
    commandLabels[i]->setFont(gui::DisplayFont(kLabelPixels));
    commandLabels[i]->SetColors(gui::kCommandGreen, gui::kCommandLime);
    // The text starts 10 pixels right of the 48-pixel picture. In the right column it ends at 282
    // + 58 + 200 = 540, inside the width of 549.
    commandLabels[i]->setGeometry(at.x() + 58, at.y(), 200, 34);

    infoLabels[i] = new QLabel(central);
    infoLabels[i]->setObjectName(c.info);
    infoLabels[i]->setFont(gui::PlainFont(11));
    infoLabels[i]->setWordWrap(true);
    infoLabels[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette grey = infoLabels[i]->palette();
    grey.setColor(QPalette::WindowText, gui::kCommandGrey);
    infoLabels[i]->setPalette(grey);
    // Sits directly under the label and ends 34 + 50 = 84 pixels below the cell's top, so it stays
    // clear of the next cell 90 pixels down.
    infoLabels[i]->setGeometry(at.x() + 58, at.y() + 34, 200, 50);

    connect(commandLabels[i], &gui::CommandLabel::clicked, &desktop_, c.handler);
    connect(pictures[i], &gui::CommandLabel::clicked, &desktop_, c.handler);
  }

  QMenuBar* bar = menuBar();
  bar->setObjectName("mmAPP_MENU");
  MenuFile = bar->addMenu(QString());
  MenuFile->setObjectName("MenuFile");
  // The menu has its own scan handler, whereas the scan label uses ScanLocalityClick. The other
  // commands share one handler between label and menu.
  AddMenuItem(MenuFile, "MenuScanLocality", QKeySequence(Qt::CTRL | Qt::Key_F5), &ScannerDesktop::ScanLocalityMenu);
  AddMenuItem(MenuFile, "MenuTestMemory", QKeySequence(Qt::Key_F5), &ScannerDesktop::TestMemoryClick);
  AddMenuItem(MenuFile, "MenuAppSettings", QKeySequence(Qt::CTRL | Qt::Key_S), &ScannerDesktop::OpenSettings);
  AddMenuItem(MenuFile, "MenuLocality", QKeySequence(Qt::CTRL | Qt::Key_L), &ScannerDesktop::OpenLocality);
  AddMenuItem(MenuFile, "MenuReportList", QKeySequence(Qt::CTRL | Qt::Key_R), &ScannerDesktop::OpenReport);
  AddMenuItem(MenuFile, "MenuUpdate", QKeySequence(Qt::CTRL | Qt::Key_U), &ScannerDesktop::StartUpdater);
  AddMenuItem(MenuFile, "MenuClearHistory", QKeySequence(Qt::CTRL | Qt::Key_H), &ScannerDesktop::ClearHistoryClick);
  MenuFile->addSeparator();
  AddMenuItem(MenuFile, "MenuExitApplication", QKeySequence(Qt::CTRL | Qt::Key_E), &ScannerDesktop::Exit);
  MenuHelp = bar->addMenu(QString());
  MenuHelp->setObjectName("MenuHelp");
  AddMenuItem(MenuHelp, "MenuSubHelp", QKeySequence(Qt::Key_F1), &ScannerDesktop::OpenHelp);
  AddMenuItem(MenuHelp, "MenuAboutProgram", QKeySequence(Qt::CTRL | Qt::Key_P), &ScannerDesktop::ShowAbout);

  // Has to come after the labels and menu items exist, because it measures the former and looks up
  // the latter by name. It also comes before the size is fixed, so that the size hint takes in the
  // menu titles.
  ApplyTexts();
  setFixedSize(sizeHint());
  // Centres on the area left free by task bars and the like. Without a screen the window keeps its
  // default position.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// The action starts with an empty text. Its object name is the link to ApplyTexts, so an item
// added here also needs an entry in the list there, or it stays blank in the menu.
QAction* TfrmMAIN::AddMenuItem(QMenu* menu, const char* name, const QKeySequence& shortcut,
                               void (ScannerDesktop::*handler)()) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(name);
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, &desktop_, handler);
  // Shortcuts work while the menu bar is closed too.
  addAction(action);
  return action;
}

void TfrmMAIN::ApplyTexts() {
  setWindowTitle(Text(texts_, "DlgApplicationName"));
  // Each text is set before its fitting call, because both fitting functions measure what the
  // label currently holds. The label sizes they compare with were fixed in the constructor.
  for (int i = 0; i < kCommands; ++i) {
    commandLabels[i]->setText(Text(texts_, kCommandTable[i].key));
    FitText(commandLabels[i], kLabelPixels, commandLabels[i]->width());
    infoLabels[i]->setText(Text(texts_, kCommandTable[i].infoKey));
    FitWrappedText(infoLabels[i], 11);
  }
  MenuFile->setTitle(Text(texts_, "DlgFile"));
  MenuHelp->setTitle(Text(texts_, "DlgHelp"));
  const std::pair<const char*, const char*> items[] = {
      {"MenuScanLocality", "DlgScanLocality"},   {"MenuTestMemory", "DlgTestMemory"},
      {"MenuAppSettings", "DlgProgramSettings"}, {"MenuLocality", "DlgLocality"},
      {"MenuReportList", "DlgReportList"},       {"MenuUpdate", "DlgUpdate"},
      {"MenuClearHistory", "DlgClearHistory"},   {"MenuExitApplication", "DlgApplicationExit"},
      {"MenuSubHelp", "DlgHelp"},                {"MenuAboutProgram", "DlgApplicationAbout"}};
  // The lookup result is used directly, so each name in the list must match one given to
  // AddMenuItem exactly.
  for (const auto& [name, key] : items) findChild<QAction*>(name)->setText(Text(texts_, key));
}

void TfrmMAIN::closeEvent(QCloseEvent* event) {
  event->accept();
  // The window's close button thus takes the same way out as the exit item of the menu.
  desktop_.Exit();
}

}  // namespace qv

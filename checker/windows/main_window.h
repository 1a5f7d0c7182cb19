// The checker's main window: command labels with their pictures and info
// lines on a black background, and the File and Help menus.
#pragma once

#include <QAction>
#include <QMainWindow>

#include "gui/command_label.h"

namespace qv::checkwin {

class CheckerWindows;
using gui::CommandLabel;

// The controls are public so that other windows' code can reach them, but Qt's parent objects own
// them: they must not be deleted through these pointers.
class TfrmMAIN : public QMainWindow {
  Q_OBJECT

 public:
  // Only a reference to app is kept, so it has to outlive the window.
  explicit TfrmMAIN(CheckerWindows& app);
  void ApplyLanguage();

  CommandLabel* lblTEST_CRC = nullptr;
  QLabel* lblTEST_CRC_INFO = nullptr;
  CommandLabel* lblCREATE_CRC = nullptr;
  CommandLabel* lblDELETE_CRC = nullptr;
  CommandLabel* lblEXCEPTIONS = nullptr;
  CommandLabel* lblAPP_SETTINGS = nullptr;
  QLabel* lblAPP_SETTINGS_INFO = nullptr;
  CommandLabel* lblLOCALITY = nullptr;
  QLabel* lblLOCALITY_INFO = nullptr;
  CommandLabel* lblREPORT = nullptr;
  QLabel* lblREPORT_INFO = nullptr;
  CommandLabel* lblUPDATE = nullptr;
  QLabel* lblUPDATE_INFO = nullptr;
  CommandLabel* lblAPP_HELP = nullptr;
  QLabel* lblAPP_HELP_INFO = nullptr;
  // The numbers do not follow the order on screen: Image2, Image8 and Image9 are the small
  // pictures in the row under the test command.
  CommandLabel* Image1 = nullptr;
  CommandLabel* Image2 = nullptr;
  CommandLabel* Image3 = nullptr;
  CommandLabel* Image4 = nullptr;
  CommandLabel* Image5 = nullptr;
  CommandLabel* Image6 = nullptr;
  // Opens the scanner's help, unlike lblAPP_HELP beside it.
  CommandLabel* Image7 = nullptr;
  CommandLabel* Image8 = nullptr;
  CommandLabel* Image9 = nullptr;

  QMenu* MenuFile = nullptr;
  QMenu* MenuHelp = nullptr;
  // The menu items carry the shortcuts and are owned by their menus.
  QAction* MenuTestChecksums = nullptr;
  QAction* MenuCreateChecksums = nullptr;
  QAction* MenuDeleteChecksums = nullptr;
  QAction* MenuExceptions = nullptr;
  QAction* MenuAppSettings = nullptr;
  QAction* MenuLocality = nullptr;
  QAction* MenuReportList = nullptr;
  QAction* MenuUpdate = nullptr;
  QAction* MenuClearHistory = nullptr;
  QAction* MenuExitApplication = nullptr;
  QAction* MenuSubHelp = nullptr;
  QAction* MenuAboutProgram = nullptr;

 protected:
  // May refuse to close, depending on the state of app_.
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CheckerWindows& app_;
};

}  // namespace qv::checkwin

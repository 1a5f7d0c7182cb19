// The scanner's main window (TfrmMAIN): seven command labels with their
// pictures and info lines over the background picture, and the menu.
#pragma once

#include <QMainWindow>
#include <array>

#include "language/language.h"

class QAction;
class QLabel;
class QMenu;

namespace qv {

namespace gui {
class CommandLabel;
}

class ScannerDesktop;

class TfrmMAIN : public QMainWindow {
  Q_OBJECT

 public:
  TfrmMAIN(ScannerDesktop& desktop, const LanguageTexts& texts, QWidget* parent = nullptr);

  void ApplyTexts();

  static constexpr int kCommands = 7;
  std::array<gui::CommandLabel*, kCommands> commandLabels{};  // lblSCAN ... lblAPP_HELP
  std::array<QLabel*, kCommands> infoLabels{};                // lblSCAN_INFO ...
  std::array<gui::CommandLabel*, kCommands> pictures{};       // Image1 ... Image7
  QLabel* imgBACKGROUND = nullptr;
  QMenu* MenuFile = nullptr;
  QMenu* MenuHelp = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddMenuItem(QMenu* menu, const char* name, const QKeySequence& shortcut, void (ScannerDesktop::*handler)());

  ScannerDesktop& desktop_;
  const LanguageTexts& texts_;
};

}  // namespace qv

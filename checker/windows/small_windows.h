// Small pieces of the checker's windows: the start window and the file
// chooser of the settings and exceptions windows.
#pragma once

#include <QString>

#include "gui/splash_window.h"

class QWidget;

namespace qv::checkwin {

// The borderless start window shown during start-up.
class TfrmQVCHECK_INIT : public gui::SplashWindow {
  Q_OBJECT

 public:
  TfrmQVCHECK_INIT();
};

// A modal file chooser for one existing file; empty when cancelled.
// `filter` is in the toolkit's form ("Name (*.ext);;All files (*)").
QString ChooseFile(QWidget* parent, const char* objectName, const QString& filter,
                   const QString& defaultSuffix = QString());

}  // namespace qv::checkwin

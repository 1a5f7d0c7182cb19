// The start window (TfrmQVSCAN_INIT) and the About box texts.
#pragma once

#include <QStringList>

#include "gui/splash_window.h"
#include "scanner/engine/local_definitions.h"

namespace qv {

class TfrmQVSCAN_INIT : public gui::SplashWindow {
  Q_OBJECT

 public:
  explicit TfrmQVSCAN_INIT(QWidget* parent = nullptr);
};

// The maker's line of the start window and the About box.
inline constexpr const char* kMakerLine = "Made by the Quarvex developers";
// The version line of the About box.
inline constexpr const char* kVersionLine = " ver.: 1.0.0 (01.04.2006)";

// The lines of the About box under `applicationName`, with the record
// counts of the definitions `load` loaded.
QStringList AboutLines(const QString& applicationName, const DefinitionLoad& load);

}  // namespace qv

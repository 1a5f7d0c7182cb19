// The updater's window: settings group, Update and Save settings buttons,
// and the progress line.
#pragma once

#include <QWidget>
#include <string>

#include "updater/update_run.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::updater {

class TfrmMAIN : public QWidget {
  Q_OBJECT

 public:
  // `folder` (ending in "/") is the program folder: it receives every
  // download, and its places say where "update.ini" is read and written.
  explicit TfrmMAIN(const std::string& folder, QWidget* parent = nullptr);

  // The result of the last update run.
  const RunResult& LastRun() const { return lastRun_; }

 public slots:
  void btnUPDATEClick();
  void btnSAVE_SETTINGSClick();

 private:
  friend class WindowUi;
  UpdateSettings CurrentSettings() const;

  platform::Places places_;
  RunResult lastRun_;
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* btnUPDATE = nullptr;
  QPushButton* btnSAVE_SETTINGS = nullptr;
  QGroupBox* gbSETTINGS = nullptr;
  QLabel* labUPDATE_FROM_URL = nullptr;
  QLineEdit* edUPDATE_URL = nullptr;
  QCheckBox* cbLOG_DETAILS = nullptr;
  QLabel* stPROGRESS = nullptr;
};

}  // namespace qv::updater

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
  // `folder` (ending in "/") holds "update.ini" and receives every download.
  explicit TfrmMAIN(const std::string& folder, QWidget* parent = nullptr);

  // The result of the last update run.
  const RunResult& LastRun() const { return lastRun_; }

 public slots:
  void btnUPDATEClick();
  void btnSAVE_SETTINGSClick();

 private:
  friend class WindowUi;
  UpdateSettings CurrentSettings() const;

  std::string folder_;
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

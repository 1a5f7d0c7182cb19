// The updater's window module: update loads it when it opens its window.
#include <QApplication>
#include <string>

#include "platform/system.h"
#include "platform/windows_module.h"
#include "updater/console.h"
#include "updater/update_run.h"
#include "updater/main_window.h"

extern "C" int qv_run_windows(int argc, char** argv) {
  const std::string folder = qv::platform::ProgramFolder();
  // The module's own copy of the download code removes its temporary files
  // (not in an installed copy another user runs: that folder is root's).
  if (qv::updater::RootOnlyText(qv::platform::Places::ForProgramFolder(folder)).empty())
    qv::updater::PrepareDownloadFolder(folder);
  // The toolkit takes its own options out of argc and argv first.
  QApplication app(argc, argv);
  qv::updater::ReportIgnoredArguments(argc, argv);
  qv::updater::TfrmMAIN window(folder);
  window.show();
  return app.exec();
}

// The checker's windows module: qvcheck loads it when it opens windows.
#include "checker/windows/windowed_main.h"
#include "platform/windows_module.h"
#include "shared/log.h"

extern "C" int qv_run_windows(int argc, char** argv) {
  // The same process set-up as a console run, so the module stands alone.
  qv::UseUserLocaleForLogDates();
  return qv::checkwin::RunWindowedChecker(argc, argv);
}

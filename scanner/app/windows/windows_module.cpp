// The scanner's windows module: qvscan loads it when it opens windows.
#include "platform/windows_module.h"
#include "scanner/app/windows/windowed_main.h"
#include "shared/log.h"

extern "C" int qv_run_windows(int argc, char** argv) {
  // The same process set-up as a console run, so the module stands alone.
  qv::UseUserLocaleForLogDates();
  return qv::RunWindowed(argc, argv);
}

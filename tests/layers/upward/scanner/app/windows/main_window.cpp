#include <QWidget>
#include "gui/dialogs.h"
#include "scanner/app/scan_driver.h"

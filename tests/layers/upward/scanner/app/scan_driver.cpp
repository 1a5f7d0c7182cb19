#include <QObject>
#include "scanner/app/windows/main_window.h"
#include "local.h"

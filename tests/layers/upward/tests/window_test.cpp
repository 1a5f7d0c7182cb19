#include "scanner/app/windows/main_window.h"
#include <QTest>

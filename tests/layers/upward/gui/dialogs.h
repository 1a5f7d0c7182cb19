#include <QWidget>
#include "language/language.h"
#include "scanner/settings/configuration.h"

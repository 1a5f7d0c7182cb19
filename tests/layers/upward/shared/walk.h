#include <string>
#include <QString>
#include "language/language.h"

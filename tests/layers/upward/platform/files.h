#include "platform/ini.h"
#include "shared/walk.h"

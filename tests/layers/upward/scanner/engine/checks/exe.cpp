#include "scanner/engine/recognition.h"
#  include "checker/config.h"

// The detection engine in one include: definition tables, format recognition
// and the seven tests.
#pragma once

#include "scanner/engine/batdef.h"
#include "scanner/engine/checks/batch.h"
#include "scanner/engine/checks/com16.h"
#include "scanner/engine/checks/crc.h"
#include "scanner/engine/checks/exe16.h"
#include "scanner/engine/checks/exe32.h"
#include "scanner/engine/checks/script.h"
#include "scanner/engine/checks/single_point.h"
#include "scanner/engine/definition_set.h"
#include "scanner/engine/definitions.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/format_recognition.h"
#include "scanner/engine/hex_conversion.h"
#include "scanner/engine/scan_file.h"
#include "scanner/engine/scriptdef.h"
#include "scanner/engine/staticdef.h"
#include "scanner/engine/w32def.h"

// Start-up loads the five tables into one DefinitionSet, in this order:
// dosdef, batdef, scriptdef, staticdef, W32def.

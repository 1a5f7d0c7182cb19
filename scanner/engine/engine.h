// The detection engine in one include: definition tables, format recognition
// and the seven tests.
#pragma once

#include "scanner/engine/batch_test.h"
#include "scanner/engine/batdef.h"
#include "scanner/engine/com16_test.h"
#include "scanner/engine/crc_test.h"
#include "scanner/engine/definitions.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/exe16_test.h"
#include "scanner/engine/exe32_test.h"
#include "scanner/engine/format_recognition.h"
#include "scanner/engine/hex_conversion.h"
#include "scanner/engine/scan_file.h"
#include "scanner/engine/script_test.h"
#include "scanner/engine/scriptdef.h"
#include "scanner/engine/single_point_test.h"
#include "scanner/engine/staticdef.h"
#include "scanner/engine/w32def.h"

// Start-up loads the five tables in this order: dosdef::LoadDefinitions,
// batdef::LoadDefinitions, scriptdef::LoadDefinitions,
// staticdef::LoadDefinitions, W32def::LoadDefinitions.

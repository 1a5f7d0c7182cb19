// The scan: collect the files of the locality (or of a user list), recognise
// each file's format, run the tests that apply, decide the verdict, apply the
// configured action, and end with the statistics and the log file.
#pragma once

#include <functional>
#include <string>

#include "scanner/app/scan_state.h"
#include "scanner/engine/definition_set.h"
#include "scanner/engine/definitions.h"
#include "scanner/engine/format_recognition.h"
#include "scanner/engine/scan_file.h"

namespace qv {

// The detection engine as the driver sees it: recognition, the seven tests
// and the record names of their tables. Each file is opened once by the
// caller and handed to recognition and to every test that applies, which
// share the bytes read. Tests may substitute their own.
struct DetectionEngine {
  using Test = std::function<TestResult(ScanFile&)>;
  using Name = std::function<std::string(int32_t)>;

  std::function<FormatCode(ScanFile&)> recognize;
  Test exe16, exe32, crc, singlePoint, com16, batch, script;
  Name dosName, win32Name, staticName, batchName, scriptName;
};

// The built-in engine over `definitions`, which must outlive it.
DetectionEngine BuiltInEngine(const DefinitionSet& definitions);

// Runs one scan of `run.session.config.scanLocality`, or of the user list
// file when ListFileMode is set. True when the scan reached its end (the
// statistics were added), false when it ended early or did not start.
bool RunScan(ScannerRun& run, const DetectionEngine& engine);

// True when a scan runs the whole-file checksum test (with CRCAnalysis on)
// on a file recognised as `code`.
bool ScanRunsChecksumTest(FormatCode code);

// The status text after a scan: infected count, "/", checked count.
std::string ScanResultStatus(const ScanStatistics& statistics);

}  // namespace qv

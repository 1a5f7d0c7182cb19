// The driver's view of the built-in detection engine.
#include "scanner/app/scan_driver.h"
#include "scanner/engine/checks/batch.h"
#include "scanner/engine/checks/com16.h"
#include "scanner/engine/checks/crc.h"
#include "scanner/engine/checks/exe16.h"
#include "scanner/engine/checks/exe32.h"
#include "scanner/engine/checks/script.h"
#include "scanner/engine/checks/single_point.h"
#include "scanner/engine/format_recognition.h"

namespace qv {
namespace {

// The open-file form of a test over `definitions`.
DetectionEngine::Test OnFile(TestResult (*run)(ScanFile&, const DefinitionSet&), const DefinitionSet& definitions) {
  // The set is captured by reference, not copied, so `definitions` must outlive the engine that
  // holds this test.
  return [run, &definitions](ScanFile& file) { return run(file, definitions); };
}

template <class Record>
DetectionEngine::Name NameOf(const DefinitionTable<Record>& table) {
  // The table is held by reference too and is read at the time of the call.
  return [&table](int32_t number) -> std::string {
    // Record numbers start at 1: with 3 records, 1 to 3 give a name, while 0, negative numbers and
    // 4 give an empty one.
    return number >= 1 && number <= table.Count() ? table[number].Name : "";
  };
}

}  // namespace

DetectionEngine BuiltInEngine(const DefinitionSet& definitions) {
  // The members are filled by position. The seven tests share one type, as do the five name
  // lookups, so two swapped lines would still compile and run the wrong test or name the wrong
  // record.
  return {
      [](ScanFile& file) { return RecognizeFormat(file); },
      OnFile(EXE16StdTest, definitions),
      OnFile(EXE32StdTest, definitions),
      OnFile(CRCTest, definitions),
      OnFile(SinglePointTest, definitions),
      OnFile(COM16StdTest, definitions),
      OnFile(BATCHTest, definitions),
      OnFile(SCRIPTTest, definitions),
      NameOf(definitions.dos),
      NameOf(definitions.win32),
      NameOf(definitions.statics),
      NameOf(definitions.batch),
      NameOf(definitions.script),
  };
}

}  // namespace qv

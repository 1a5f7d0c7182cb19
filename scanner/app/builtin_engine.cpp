// The driver's view of the built-in detection engine.
#include "scanner/app/scan_driver.h"
#include "scanner/engine/batdef.h"
#include "scanner/engine/checks/batch.h"
#include "scanner/engine/checks/com16.h"
#include "scanner/engine/checks/crc.h"
#include "scanner/engine/checks/exe16.h"
#include "scanner/engine/checks/exe32.h"
#include "scanner/engine/checks/script.h"
#include "scanner/engine/checks/single_point.h"
#include "scanner/engine/dosdef.h"
#include "scanner/engine/format_recognition.h"
#include "scanner/engine/scriptdef.h"
#include "scanner/engine/staticdef.h"
#include "scanner/engine/w32def.h"

namespace qv {
namespace {

// The open-file form of a test or of recognition.
template <class Result>
std::function<Result(ScanFile&)> OnFile(Result (*run)(ScanFile&)) {
  return run;
}

template <class Table>
DetectionEngine::Name NameOf(Table& (*table)()) {
  return [table](int32_t number) -> std::string {
    const auto& t = table();
    return number >= 1 && number <= t.Count() ? t[number].Name : "";
  };
}

}  // namespace

void LoadAllDefinitions() {
  dosdef::LoadDefinitions();
  batdef::LoadDefinitions();
  scriptdef::LoadDefinitions();
  staticdef::LoadDefinitions();
  W32def::LoadDefinitions();
}

const DetectionEngine& BuiltInEngine() {
  static const DetectionEngine engine = {
      OnFile(RecognizeFormat),
      OnFile(EXE16StdTest),
      OnFile(EXE32StdTest),
      OnFile(CRCTest),
      OnFile(SinglePointTest),
      OnFile(COM16StdTest),
      OnFile(BATCHTest),
      OnFile(SCRIPTTest),
      NameOf(dosdef::Table),
      NameOf(W32def::Table),
      NameOf(staticdef::Table),
      NameOf(batdef::Table),
      NameOf(scriptdef::Table),
  };
  return engine;
}

}  // namespace qv

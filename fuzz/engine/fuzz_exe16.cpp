// EXE16StdTest on arbitrary files against arbitrary DOS records.
#include "fuzz/engine/fuzz_dos_tests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::Input input(data, size);
  qv::fuzz::Storage storage;
  // The records are taken off the front of the input first, and what remains becomes the file.
  std::string path = qv::fuzz::WriteFile(qv::fuzz::LoadDosRecords(input, storage), ".exe");
  qv::fuzz::CheckResult(qv::EXE16StdTest(path, qv::fuzz::Prepared()), qv::fuzz::Definitions().dos.Count(), false);
  unlink(path.c_str());
  // The records point into storage, so the table is emptied before storage goes away.
  qv::fuzz::Definitions().dos.Clear();
  return 0;
}

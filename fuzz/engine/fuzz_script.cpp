// SCRIPTTest against arbitrary records, checked against a plain search.
#include "fuzz/engine/fuzz_text_tests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::Input input(data, size);
  qv::fuzz::Storage storage;
  auto& table = qv::fuzz::Definitions().script;
  // This must come before both searches: it loads the table they read and returns the text they
  // share.
  std::vector<uint8_t> text = qv::fuzz::LoadTextRecords(input, storage, table, 1);
  std::string path = qv::fuzz::WriteFile(text, ".htm");
  if (qv::SCRIPTTest(path, qv::fuzz::Prepared()) != qv::fuzz::PlainSearch(table, text)) abort();
  unlink(path.c_str());
  // The table outlives this call, so its records are dropped before the next input.
  table.Clear();
  return 0;
}

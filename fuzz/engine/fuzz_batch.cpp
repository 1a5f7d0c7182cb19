// BATCHTest against arbitrary records, checked against a plain search of the
// records and then of the two heuristic texts.
#include "fuzz/engine/fuzz_text_tests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kForLoop[] = {'f', 'o', 'r', ' ', '%', '%', 0x08, ' ', 'i', 'n', ' ', '('};
  static const char kGreeting[] = "@echo Batch virus greets You !";
  qv::fuzz::Input input(data, size);
  qv::fuzz::Storage storage;
  auto& table = qv::fuzz::Definitions().batch;
  std::vector<uint8_t> text = qv::fuzz::LoadTextRecords(input, storage, table, 2);
  std::string path = qv::fuzz::WriteFile(text, ".bat");
  qv::TestResult expected = qv::fuzz::PlainSearch(table, text);
  if (expected == 0 && (qv::fuzz::FoundPlainly(kForLoop, sizeof kForLoop, text) ||
                        qv::fuzz::FoundPlainly(reinterpret_cast<const uint8_t*>(kGreeting), 30, text)))
    expected = qv::HeuristicHit;
  if (qv::BATCHTest(path, qv::fuzz::Prepared()) != expected) abort();
  unlink(path.c_str());
  table.Clear();
  return 0;
}

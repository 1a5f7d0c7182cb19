// CRCTest on arbitrary files; a record with the file's own length and sum is
// added when the first byte says so, and must then be found.
#include <numeric>

#include "fuzz/engine/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::Input input(data, size);
  const uint8_t mode = input.Byte();
  std::vector<uint8_t> file = input.Rest();
  const uint64_t sum = std::accumulate(file.begin(), file.end(), uint64_t{0});
  auto& table = qv::fuzz::Definitions().statics;
  table.Clear();
  qv::StaticDefinition record{};
  record.Name = "Fuzz";
  record.FileLength = static_cast<int32_t>(file.size());
  record.ByteSumLow = static_cast<uint32_t>(sum + (mode & 1));  // odd: a sum that differs by one
  table.Append(record);
  std::string path = qv::fuzz::WriteFile(file, ".exe");
  const qv::TestResult result = qv::CRCTest(path, qv::fuzz::Prepared());
  if (result != ((mode & 1) ? 0 : 1)) abort();
  unlink(path.c_str());
  table.Clear();
  return 0;
}

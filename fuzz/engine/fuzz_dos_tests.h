// DOS records taken from the front of the input (up to four, any offsets,
// lengths and wildcards), the rest is the file.
#pragma once

#include "fuzz/engine/fuzz_util.h"

namespace qv::fuzz {

inline std::vector<uint8_t> LoadDosRecords(Input& input, Storage& storage) {
  auto& table = Definitions().dos;
  table.Clear();
  const int count = input.Byte() % 5;
  for (int i = 0; i < count; ++i) {
    DosDefinition record{};
    const size_t length = input.Byte();  // 0 to 255
    record.HeadOffset = input.Int32();
    record.TailOffset = input.Int32();
    record.Name = "Fuzz";
    record.CureScript = "N/A.";
    std::vector<uint8_t>& pattern = storage.bytes.emplace_back(input.Take(length));
    pattern.resize(length, WildcardByte);
    // Exactly PatternLength bytes, in a buffer of its own so overreads show.
    record.PatternLength = static_cast<uint8_t>(length);
    record.Pattern = pattern.data();
    table.Append(record);
  }
  return input.Rest();
}

}  // namespace qv::fuzz

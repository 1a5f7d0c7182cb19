// EXE32StdTest on arbitrary files against arbitrary Win32 pattern texts
// (drawn from hex digits, "*", "?" and a few other characters).
#include "fuzz/engine/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kAlphabet[] = "0123456789ABCDEFabcdef*?G ";
  qv::fuzz::Input input(data, size);
  qv::fuzz::Storage storage;
  auto& table = qv::fuzz::Definitions().win32;
  table.Clear();
  const int count = input.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    const size_t units = input.Byte();
    std::string& text = storage.texts.emplace_back();
    // The subtraction leaves out the terminating zero, giving 26 characters: byte 27 picks index
    // 1, '1'. Each unit takes two characters, so 3 units make a text of 6.
    for (size_t k = 0; k < 2 * units; ++k) text += kAlphabet[input.Byte() % (sizeof kAlphabet - 1)];
    qv::Win32Definition record{};
    record.PatternLength = static_cast<uint8_t>(units);
    record.Name = "Fuzz";
    record.CureScript = "nop.";
    // Taken only after the text is complete, because appending can move the string's buffer and
    // leave an earlier pointer dangling.
    record.PatternText = text.c_str();
    table.Append(record);
  }
  std::string path = qv::fuzz::WriteFile(input.Rest(), ".exe");
  qv::fuzz::CheckResult(qv::EXE32StdTest(path, qv::fuzz::Prepared()), table.Count(), false);
  unlink(path.c_str());
  table.Clear();
  return 0;
}

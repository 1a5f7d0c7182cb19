// RecognizeFormat on arbitrary files: the first byte picks the extension.
#include "fuzz/engine/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* kExtensions[] = {".exe", ".bat", ".htm", ".doc", ".bmp", ".class", ".hlp", ".gdb", ".mp3", ".com"};
  qv::fuzz::Input input(data, size);
  // The remainder keeps the index inside the table: with ten entries, byte 13 gives index 3,
  // ".doc".
  const char* extension = kExtensions[input.Byte() % std::size(kExtensions)];
  std::string path = qv::fuzz::WriteFile(input.Rest(), extension);
  const qv::platform::Result<qv::FormatCode> recognized = qv::RecognizeFormat(path);
  if (!recognized) abort();
  const qv::FormatCode code = *recognized;
  // The file was just written, so a missing or unopenable code counts as a failure, as does a code
  // above the last accepted one, kFormatFont.
  if (code == qv::kFormatMissing || code == qv::kFormatUnopenable || code == qv::kFormatOutOfMemory ||
      code == qv::kFormatReserved || code > qv::kFormatFont)
    abort();
  unlink(path.c_str());
  return 0;
}

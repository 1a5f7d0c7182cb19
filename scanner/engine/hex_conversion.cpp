/*
 * Converts hexadecimal text to bytes; HexPairToByte checks both characters itself, because
 * HexDigitValue's 0 cannot tell a bad character from the digit 0.
 */
#include "scanner/engine/hex_conversion.h"

namespace qv {

namespace {
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
}  // namespace

uint8_t HexDigitValue(char c) {
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

uint8_t HexPairToByte(std::string_view pair) {
  // The size is tested first, so a short view is never indexed.
  if (pair.size() < 2 || !IsHexDigit(pair[0]) || !IsHexDigit(pair[1])) return 0;
  return static_cast<uint8_t>(HexDigitValue(pair[0]) * 16 + HexDigitValue(pair[1]));
}

}  // namespace qv

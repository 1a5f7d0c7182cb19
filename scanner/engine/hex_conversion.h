// Conversions for the hexadecimal pattern notation of the Win32 definitions.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// 1-9 for the digits 1-9, 10-15 for A-F and a-f, 0 for anything else
// (the digit 0 included).
uint8_t HexDigitValue(char c);

// The byte written by the first two characters of `pair` ("4B" and "4b" give
// 75, "FF" 255); 0 unless both are hexadecimal digits.
uint8_t HexPairToByte(std::string_view pair);

}  // namespace qv

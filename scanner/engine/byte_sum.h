// The sum of the values of a run of bytes, each taken as 0 to 255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

uint64_t ByteSum(const uint8_t* data, size_t length);

}  // namespace qv

// The sum of the values of a run of bytes, each taken as 0 to 255 (internal
// to the engine, which links nothing but the platform layer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::detail {

uint64_t SumOfBytes(const uint8_t* data, size_t length);

}  // namespace qv::detail

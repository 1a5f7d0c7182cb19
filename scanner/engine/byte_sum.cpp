#include "scanner/engine/byte_sum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::detail {

uint64_t SumOfBytes(const uint8_t* data, size_t length) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // PSADBW against zero adds eight bytes at a time into 64-bit lanes.
  __m128i total = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= length; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    total = _mm_add_epi64(total, _mm_sad_epu8(bytes, zero));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
  sum = lanes[0] + lanes[1];
#endif
  for (; i < length; ++i) sum += data[i];
  return sum;
}

}  // namespace qv::detail

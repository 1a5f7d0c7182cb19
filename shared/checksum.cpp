/*
 * Opens a file read-only, reads the prefix to be summed in one piece and adds up its bytes.
 * ByteSum picks the adder by processor: the AVX2 one leaves its last bytes, fewer than 64, to the
 * SSE2 one, which ends byte by byte, so both routes give the same sum. The length and the sum each
 * open the path anew, so a file replaced between the two calls is measured as two different files.
 * Failures come back as negative numbers, which no real length or sum can be.
 */
#include "shared/checksum.h"

#include <limits>
#include <memory>
#include <new>

#include "platform/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qv {

namespace {

// The loops share `i`, each taking up where the last stopped: 100 bytes go as one step of 64, two
// of 16 and 4 single bytes. Without SSE2 the last loop does all the work.
uint64_t ByteSumSse2(const uint8_t* data, size_t count) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // psadbw against zero adds eight bytes at a time into two 64-bit lanes.
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = zero, acc1 = zero;
  for (; i + 64 <= count; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 48));
    acc0 = _mm_add_epi64(acc0, _mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
    acc1 = _mm_add_epi64(acc1, _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero)));
  }
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a, zero));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi64(acc0, acc1));
  sum = lanes[0] + lanes[1];
#endif
  for (; i < count; ++i) sum += data[i];
  return sum;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with 32 bytes a step, for processors that have AVX2.
__attribute__((target("avx2"))) uint64_t ByteSumAvx2(const uint8_t* data, size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc0 = zero, acc1 = zero;
  size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(a, zero));
    acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(b, zero));
  }
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(acc0, acc1));
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + ByteSumSse2(data + i, count - i);
}
#endif

}  // namespace

uint64_t ByteSum(const uint8_t* data, size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The processor is asked once, at the first call. Below 64 bytes the AVX2 loop would not run
  // even once, so such input goes straight to the other adder.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && count >= 64) return ByteSumAvx2(data, count);
#endif
  return ByteSumSse2(data, count);
}

int32_t GetFileLength(const std::string& path) {
  platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
  if (!file) return -1;
  const int64_t size = file->Size();
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(size);
}

int64_t GetFileCRC(const std::string& path) {
  platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
  if (!file) return -1;
  const int64_t size = file->Size();
  if (size < 0) return -1;
  const size_t n = static_cast<size_t>(size > kChecksumCap ? kChecksumCap : size);
  // One buffer of exactly the prefix size, left uninitialised: the read fills it.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[n == 0 ? 1 : n]);
  if (!buffer) return -2;
  const int64_t got = file->ReadAt(buffer.get(), n, 0).ValueOr(-1);
  file->Close();
  // A failed read arrives here as -1 and a file that shrank since Size as a smaller count. Either
  // must stop here, or uninitialised bytes of the buffer would enter the sum.
  if (got != static_cast<int64_t>(n)) return -1;
  return static_cast<int64_t>(ByteSum(buffer.get(), n));
}

}  // namespace qv

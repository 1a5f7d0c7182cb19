// A file's fingerprint for the integrity checker: its length and the "CRC",
// which is a plain 64-bit sum of the byte values of its first 8,000,000 bytes
// (not a cyclic redundancy check).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr int64_t kChecksumCap = 8000000;

// The file's length in bytes, or -1 when it cannot be opened (missing, a
// folder, FIFO, socket or device, no read permission). Files of 2 GiB and
// more, whose length does not fit, also give -1, so callers skip them.
int32_t GetFileLength(const std::string& path);

// Sum of the first min(length, 8,000,000) bytes as unsigned values: 0 to
// 2,040,000,000. -1 when the file cannot be opened or fewer bytes could be
// read than its length promised; -2 when the read buffer cannot be allocated.
int64_t GetFileCRC(const std::string& path);

// The byte sum itself.
uint64_t ByteSum(const uint8_t* data, size_t count);

}  // namespace qv

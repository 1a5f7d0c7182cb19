// A short, valid WAV file of silence, for tests that need "alert.wav".
#pragma once

#include <cstdint>
#include <string>

namespace qv::test {

inline std::string SilentWave(uint32_t samples = 800) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  std::string data(samples * 2, '\0');
  return "RIFF" + le(static_cast<uint32_t>(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) +
         data;
}

}  // namespace qv::test

#include "shared/escape.h"

#include <cstdint>

namespace qv {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length (2 to 4) of the valid UTF-8 sequence that starts at text[i],
// with its code point in `cp`; 0 when the bytes there are not one (a stray
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF
// or a sequence cut short).
size_t SequenceAt(std::string_view text, size_t i, uint32_t& cp) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // the surrogates U+D800-U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (size_t k = 1; k < length; ++k) {
    if (!IsContinuation(at(k))) return 0;
    cp = (cp << 6) | (at(k) & 0x3F);
  }
  return length;
}

// Line and paragraph separators, the embeddings and overrides, and the isolates.
bool IsLayoutCharacter(uint32_t cp) {
  return (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendByte(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  size_t plain = 0;  // start of the run not yet copied
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      uint32_t cp = 0;
      const size_t length = SequenceAt(text, i, cp);
      if (length != 0 && cp >= 0xA0 && !IsLayoutCharacter(cp)) {
        i += length;  // valid text of another script
        continue;
      }
      out.append(text.substr(plain, i - plain));
      if (length == 0) {
        AppendByte(out, c);  // one byte that is no part of valid UTF-8
        i += 1;
      } else if (cp < 0xA0) {
        for (size_t k = 0; k < length; ++k) AppendByte(out, static_cast<unsigned char>(text[i + k]));
        i += length;  // a C1 control, byte for byte
      } else {
        out += "\\u{";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
        out += '}';
        i += length;
      }
      plain = i;
      continue;
    }
    out.append(text.substr(plain, i - plain));
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: AppendByte(out, c);
    }
    plain = ++i;
  }
  out.append(text.substr(plain));
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

void AppendEscapedLogLine(std::string& out, std::string_view line) {
  constexpr std::string_view kEnd = "\r\n";
  const bool ended = line.size() >= kEnd.size() && line.substr(line.size() - kEnd.size()) == kEnd;
  AppendEscaped(out, ended ? line.substr(0, line.size() - kEnd.size()) : line);
  if (ended) out.append(kEnd);
}

}  // namespace qv

#include "shared/escape.h"

namespace qv {
namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; }

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t plain = 0;  // start of the run not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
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

#include "shared/escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv {
namespace {

TEST(Escaped, ControlCharactersAndBackslashBecomeVisibleText) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain name.exe", "plain name.exe"},
      {"", ""},
      {"tab\there", "tab\\there"},
      {"line\nbreak", "line\\nbreak"},
      {"cr\r\nlf", "cr\\r\\nlf"},
      {"\x1b[2Kerased", "\\x1B[2Kerased"},
      {"nul\0byte"s, "nul\\x00byte"},
      {"\x01\x1f\x7f", "\\x01\\x1F\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"\\x41", "\\\\x41"},  // a name that looks escaped stays distinguishable
      {"space and ~", "space and ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.out;
}

// Above ASCII: valid text in any script stays; C1 controls, bytes that are
// no part of valid UTF-8, and the characters that break a line or turn the
// order of what is shown are written out.
TEST(Escaped, BeyondAsciiOnlyValidPlainTextStays) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // Other scripts, as they are: Latin, Greek, Cyrillic, Hebrew, Arabic,
      // CJK, an emoji (four bytes), the last code point, U+00A0 and U+200F.
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xce\xb1\xce\xb2 \xd0\xb6 \xd7\xa9 \xd8\xb9", "\xce\xb1\xce\xb2 \xd0\xb6 \xd7\xa9 \xd8\xb9"},
      {"\xe6\x96\x87\xe5\xad\x97 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", "\xe6\x96\x87\xe5\xad\x97 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      {"nb\xc2\xa0sp \xe2\x80\x8f", "nb\xc2\xa0sp \xe2\x80\x8f"},
      {"\xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa", "\xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa"},
      // C1 controls, encoded: byte for byte (CSI, NEL, the first and last).
      {"a\xc2\x9b[2Jb", "a\\xC2\\x9B[2Jb"},
      {"\xc2\x85\xc2\x80\xc2\x9f", "\\xC2\\x85\\xC2\\x80\\xC2\\x9F"},
      // Raw bytes that are no part of valid UTF-8: a lone C1 byte, stray
      // continuation bytes, bytes never used, an overlong slash, a
      // surrogate, a value above U+10FFFF, and sequences cut short.
      {"x\x9b[31my", "x\\x9B[31my"},
      {"\x80\xbf", "\\x80\\xBF"},
      {"\xc0\xc1\xf5\xff", "\\xC0\\xC1\\xF5\\xFF"},
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"cut \xe6\x96", "cut \\xE6\\x96"},
      {"\xe6\x96x\xf0\x9f\x98", "\\xE6\\x96x\\xF0\\x9F\\x98"},
      {"\xc3", "\\xC3"},
      // Line and paragraph separators, embeddings, overrides, isolates.
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", "a\\u{2028}b\\u{2029}c"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
       "\\u{202A}\\u{202B}\\u{202C}\\u{202D}\\u{202E}"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"invoice\xe2\x80\xae" "fdp.exe", "invoice\\u{202E}fdp.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.out;
}

// What any escaped text must be, for any bytes: printable ASCII and valid
// UTF-8 outside the escaped ranges only, and read back escape by escape,
// exactly the bytes it came from.
std::string ReadBack(const std::string& escaped) {
  std::string bytes;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      bytes += escaped[i];
      continue;
    }
    const char kind = escaped.at(++i);
    if (kind == '\\') bytes += '\\';
    else if (kind == 't') bytes += '\t';
    else if (kind == 'n') bytes += '\n';
    else if (kind == 'r') bytes += '\r';
    else if (kind == 'x') {
      bytes += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (kind == 'u') {
      const size_t close = escaped.find('}', i);
      const unsigned cp = static_cast<unsigned>(std::stoul(escaped.substr(i + 2, close - i - 2), nullptr, 16));
      bytes += static_cast<char>(0xE0 | (cp >> 12));
      bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (cp & 0x3F));
      i = close;
    } else {
      ADD_FAILURE() << "unknown escape \\" << kind;
    }
  }
  return bytes;
}

TEST(Escaped, AnyBytesComeOutPrintableAndReadBackWhole) {
  // Bytes drawn mostly from the interesting ranges, so that many strings
  // hold sequences whole, cut short and forged.
  const unsigned char pool[] = {'a', '\\', '\n', 0x1b, 0x7f, 0x80, 0x85, 0x9b, 0x9f, 0xa0, 0xa8, 0xaa,
                                0xae, 0xbf, 0xc2, 0xc3, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xff, 0x81};
  std::mt19937 random(20);
  for (int round = 0; round < 20000; ++round) {
    std::string in(random() % 12, '\0');
    for (char& c : in) c = static_cast<char>(pool[random() % sizeof pool]);
    const std::string out = Escaped(in);
    ASSERT_EQ(ReadBack(out), in) << out;
    for (size_t i = 0; i < out.size();) {
      const auto c = static_cast<unsigned char>(out[i]);
      ASSERT_TRUE(c >= 0x20 && c != 0x7f) << out;
      if (c < 0x80) {
        ++i;
        continue;
      }
      // Only whole sequences of code points from U+00A0 on, none of the layout ones.
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      ASSERT_TRUE(c >= 0xC2 && c <= 0xF4 && i + length <= out.size()) << out;
      unsigned cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
      for (size_t k = 1; k < length; ++k) {
        ASSERT_EQ(static_cast<unsigned char>(out[i + k]) & 0xC0, 0x80) << out;
        cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
      }
      const size_t shortest = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
      ASSERT_EQ(length, shortest) << out;
      ASSERT_TRUE(cp >= 0xA0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) << out;
      ASSERT_FALSE((cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) << out;
      i += length;
    }
  }
}

TEST(Escaped, LogLineKeepsOnlyItsOwnLineEnd) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a\r\nb - Deleted.\r\n", "/a\\r\\nb - Deleted.\r\n"},
      {"/a\tb\r\n", "/a\\tb\r\n"},
      {"no end", "no end"},
      {"lone lf\n", "lone lf\\n"},
      {"\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendEscapedLogLine(out, c.in);
    EXPECT_EQ(out, std::string("x") + c.out) << c.out;
  }
}

}  // namespace
}  // namespace qv

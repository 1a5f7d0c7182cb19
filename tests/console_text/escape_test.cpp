#include "shared/escape.h"

#include <gtest/gtest.h>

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
      {"space and ~ and \x80\xff", "space and ~ and \x80\xff"},  // bytes above 0x7F kept
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.in), c.out) << c.out;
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

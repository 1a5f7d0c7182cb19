/*
 * Checks how a semicolon-separated pattern list is cut down to extensions, and how file names are
 * then matched against such a list.
 */
#include "shared/extension_list.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ExtensionList, Parse) {
  struct Case {
    const char* text;
    ExtensionList expected;
  };
  // An entry counts only once a semicolon ends it, so "*.exe;*.com" yields .exe alone. Dots in
  // folder names are ignored.
  const Case cases[] = {
      {"*.exe;*.com;", {".exe", ".com"}},
      {"*.exe;*.com", {".exe"}},
      {"*.exe", {}},
      {"", {}},
      {";;", {"", ""}},
      {"*.tar.gz;", {".gz"}},
      {"C:\\dir.x\\file;", {""}},
      {"c:.bak;", {".bak"}},
      {"a/b.c/d;", {""}},
      {"*.EXE;*.exe;", {".EXE", ".exe"}},
      {"noext;.hidden;", {"", ".hidden"}},
  };
  for (const Case& c : cases) {
    // Old content must be replaced, even by an empty result.
    ExtensionList list{"stale"};
    ParseExtensionList(c.text, list);
    EXPECT_EQ(list, c.expected) << c.text;
  }
}

TEST(ExtensionList, Match) {
  // Case is ignored, "" matches names without an extension, and wildcards are literal: ".C?M" does
  // not match .com.
  const ExtensionList list = {".exe", "", "*", ".C?M"};
  struct Case {
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"/data/TOOL.EXE", true}, {"/data/tool.exe", true},  {"/data/README", true},
      {"/data/tool.com", false}, {"/data/x.*", false},     {"/data/x.c?m", true},
      {"/dir.exe/noext", true},  {"/data/tool.exe.bak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesExtensionList(c.name, list), c.expected) << c.name;
  EXPECT_FALSE(MatchesExtensionList("/data/README", {".exe"}));
  EXPECT_FALSE(MatchesExtensionList("/data/a.exe", {}));
}

}  // namespace
}  // namespace qv

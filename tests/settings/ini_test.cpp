/*
 * Checks the reading and writing of ini files byte by byte. Reading goes through ProfileReader,
 * which takes in a file once and answers many lookups, or through ReadProfileString for a single
 * value. WriteProfileString changes one key and must leave the other lines as they are. Both sides
 * have to agree on line ends, blanks and quotes, so several tests write with one and read with the
 * other. The last tests cover refused writes, where the error code and the untouched file both
 * count.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "tests/support/test_support.h"

namespace qv::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ProfileRead, NamesIgnoreCaseFirstSectionAndKeyWin) {
  TempDir dir;
  std::string path = dir / "a.ini";
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the Nul line; without it the text would end there and the
  // lines below would be missing.
  WriteFile(path,
            "; comment=not a key\r\n"
            "orphan=before any section\r\n"
            "[Other]\r\nTestFiles=from other\r\n"
            "  [ windows ]  \r\n"
            "  TestFiles =  Yes with blanks  \r\n"
            "TESTFILES=second copy\r\n"
            "garbage line without equals\r\n"
            "Empty=\r\n"
            "Nul=ab\0cd\r\n"
            "High=\xe9\xfc\r\n"
            "[Windows]\r\nLater=second section of the same name\n"s);
  ProfileReader ini(path);
  EXPECT_TRUE(ini.Loaded());
  // Three candidates exist: the one in [Other], the first in [ windows ] and its later copy.
  // Section and key match in any case, with the blanks around both names ignored, and the first
  // match wins.
  EXPECT_EQ(ini.Get("WINDOWS", "testfiles", "x"), "Yes with blanks");
  EXPECT_EQ(ini.Get("Other", "TestFiles", "x"), "from other");
  EXPECT_EQ(ini.Get("Windows", "Empty", "x"), "");
  // A value ends at a NUL byte, so "ab\0cd" reads as "ab".
  EXPECT_EQ(ini.Get("Windows", "Nul", "x"), "ab");
  EXPECT_EQ(ini.Get("Windows", "High", "x"), "\xe9\xfc");
  EXPECT_EQ(ini.Get("Windows", "orphan", "fallback"), "fallback");
  EXPECT_EQ(ini.Get("Windows", "; comment", "fallback"), "fallback");
  // A second section with the same name is not merged into the first, so its keys are never found.
  EXPECT_EQ(ini.Get("Windows", "Later", "fallback"), "fallback");
  EXPECT_EQ(ini.Get("Missing", "Key", "fallback"), "fallback");
}

// How a value is read from its line: blanks and tabs around it go, then one
// pair of matching quotes around it.
struct ValueCase {
  const char* line;
  const char* key;
  const char* value;  // nullptr: the key is not found
};

TEST(ProfileRead, ValuesLoseBlanksAndOnePairOfQuotes) {
  // Blanks go first and quotes second, so blanks inside quotes stay, as in F and P. Quotes go only
  // when the same mark stands at both ends and the value has at least two characters: L, G, M and
  // N keep theirs. Only one pair goes, so O keeps its inner quotes. The key ends at the first '=',
  // so A reads as "x=y".
  const ValueCase cases[] = {
      {"B=  lead", "B", "lead"},
      {"C=trail   ", "C", "trail"},
      {"D = both ", "D", "both"},
      {"E=\"quoted\"", "E", "quoted"},
      {"F=\" quoted blanks \"", "F", " quoted blanks "},
      {"H='single'", "H", "single"},
      {"I=\"\"", "I", ""},
      {"J=\t tabbed \t", "J", "tabbed"},
      {"K= \"in\" side ", "K", "\"in\" side"},
      {"L=\"abc", "L", "\"abc"},
      {"G=abc\"", "G", "abc\""},
      {"M='mixed\"", "M", "'mixed\""},
      {"N=\"", "N", "\""},
      {"O=\"\"twice\"\"", "O", "\"twice\""},
      {"A=x=y", "A", "x=y"},
      {"P=  \"  in quotes after blanks  \"\t", "P", "  in quotes after blanks  "},
  };
  TempDir dir;
  for (const ValueCase& c : cases) {
    WriteFile(dir / "v.ini", std::string("[Windows]\r\n") + c.line + "\r\n");
    EXPECT_EQ(ReadProfileString(dir / "v.ini", "Windows", c.key, "<none>"), c.value) << c.line;
  }
}

TEST(ProfileRead, BracketWithoutCloseOpensNoSection) {
  TempDir dir;
  // A header without ']' is passed over like any other line without '=', so [Windows] stays open
  // and takes in B and C.
  WriteFile(dir / "s.ini", "[Windows]\r\nA=1\r\n[Windows\r\nB=2\r\n[Other\r\nC=3\r\n");
  ProfileReader ini(dir / "s.ini");
  EXPECT_EQ(ini.Get("Windows", "A", "x"), "1");
  EXPECT_EQ(ini.Get("Windows", "B", "x"), "2");
  EXPECT_EQ(ini.Get("Windows", "C", "x"), "3");
  EXPECT_EQ(ini.Get("Windows", "[Other", "x"), "x");
  EXPECT_EQ(ini.Get("Other", "C", "x"), "x");
}

// CR LF, LF and a lone CR each end a line, for the reader and the writer: a
// value never keeps a CR, and writing another key changes no value.
TEST(ProfileLineEnds, LoneCrEndsALineForReaderAndWriter) {
  struct Case {
    const char* name;
    const char* text;
  };
  // In the second and third text "*.com;" stands on a line of its own, so it is not part of the
  // Extensions value. The doubled CR in the third makes an empty line.
  const Case cases[] = {
      {"LastLineEndsInLoneCr", "[Windows]\r\nURL=x\r"},
      {"LoneCrBetweenLines", "[Windows]\rURL=x\rExtensions=*.exe;\r*.com;\r"},
      {"MixedEnds", "[Windows]\nURL=x\r\rExtensions=*.exe;\r\n*.com;\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir / (std::string(c.name) + ".ini");
    WriteFile(path, c.text);
    ProfileReader before(path);
    EXPECT_EQ(before.Get("Windows", "URL", "-"), "x") << c.name;
    // The first text has no Extensions key and gives "-". The value is compared with itself after
    // the write, so no fixed text is needed.
    std::string extensions = before.Get("Windows", "Extensions", "-");
    EXPECT_EQ(extensions.find('\r'), std::string::npos) << c.name;

    ASSERT_TRUE(WriteProfileString(path, "Windows", "Other", "1"));
    ProfileReader after(path);
    EXPECT_EQ(after.Get("Windows", "URL", "-"), "x") << c.name;
    EXPECT_EQ(after.Get("Windows", "Extensions", "-"), extensions) << c.name;
    EXPECT_EQ(after.Get("Windows", "Other", "-"), "1") << c.name;
    // Every line the writer did not touch keeps its bytes and its end.
    EXPECT_EQ(ReadFile(path).substr(0, std::string(c.text).size()), c.text) << c.name;
  }
}

// Many keys in one pass give what one key at a time gives.
TEST(ProfileRead, ManyKeysAtOnceAsOneByOne) {
  TempDir dir;
  std::string path = dir / "many.ini";
  WriteFile(path,
            "[Other]\nA=other\n[Windows]\nA= first \na=second\nB=\"quoted \"\nEmpty=\n"
            "[Next]\nC=next\n[WINDOWS]\nC=later section\n");
  ProfileReader ini(path);
  // "a" and "A" name the same key, and each gets its own answer in its own place. The result
  // follows the order asked for, not the order in the file.
  const std::vector<std::string_view> keys{"a", "B", "Empty", "C", "Missing", "A"};
  std::vector<std::optional<std::string>> all = ini.GetAll("windows", keys);
  ASSERT_EQ(all.size(), keys.size());
  // An empty value is an empty string and a key not found is nullopt, a difference Get shows only
  // through its fallback. C is in [Next] and in the second [WINDOWS], neither of which is
  // searched.
  const std::vector<std::optional<std::string>> expected{"first", "quoted ", "", std::nullopt,
                                                         std::nullopt, "first"};
  EXPECT_EQ(all, expected);
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(ini.Get("windows", keys[i], "<none>"), expected[i].value_or("<none>")) << keys[i];
  // A missing section still gives one empty entry per key, so callers can index the result without
  // checking its size.
  EXPECT_EQ(ini.GetAll("Missing", keys), std::vector<std::optional<std::string>>(keys.size()));
}

TEST(ProfileRead, UnreadableSourcesGiveTheFallback) {
  TempDir dir;
  ::mkdir((dir / "folder.ini").c_str(), 0755);
  ::mkfifo((dir / "fifo.ini").c_str(), 0644);
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so the reader
  // must turn it down without blocking or this test would hang.
  for (const char* name : {"missing.ini", "folder.ini", "fifo.ini"}) {
    ProfileReader ini(dir / name);
    EXPECT_FALSE(ini.Loaded()) << name;
    EXPECT_EQ(ini.Get("Windows", "Key", "fallback"), "fallback") << name;
  }
}

TEST(ProfileRead, VeryLongValueReadsWhole) {
  TempDir dir;
  std::string value(200000, 'v');
  WriteFile(dir / "long.ini", "[Windows]\nKey=" + value + "\n");
  EXPECT_EQ(ReadProfileString(dir / "long.ini", "Windows", "Key", ""), value);
}

// One write and the whole file expected after it. A null before means that the file does not exist
// yet. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

class ProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, TouchesOnlyTheKeyWritten) {
  const WriteCase& c = GetParam();
  TempDir dir;
  std::string path = dir / "a.ini";
  if (c.before != nullptr) WriteFile(path, c.before);
  ASSERT_TRUE(WriteProfileString(path, c.section, c.key, c.value));
  EXPECT_EQ(ReadFile(path), c.after);
  // The ini file must be the only one in the folder, so a helper file used during the write has to
  // be gone by now.
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"a.ini"}) << "temporary left";
}

// New lines take the line end already used in the file, and CR LF when there is none. A new key
// goes after the last line of its section but before the blank line that follows. A replaced key
// takes the caller's spelling, while the section header keeps its own. A last line without an end
// gets one only if something is added after it. A value is cut at its first CR or LF; otherwise
// "one\rInjected=yes" would put a second key into the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    testing::Values(
        WriteCase{"CreatesMissingFile", nullptr, "Windows", "TestFiles", "Yes",
                  "[Windows]\r\nTestFiles=Yes\r\n"},
        WriteCase{"ReplacesInPlaceIgnoringCase",
                  "; keep me\r\n[other]\r\nTestFiles=1\r\n[WINDOWS]\r\nA=1\r\ntestfiles = old\r\nB=2\r\n",
                  "Windows", "TestFiles", "No",
                  "; keep me\r\n[other]\r\nTestFiles=1\r\n[WINDOWS]\r\nA=1\r\nTestFiles=No\r\nB=2\r\n"},
        WriteCase{"AppendsKeyAtEndOfItsSection",
                  "[Windows]\nA=1\n\n[Next]\nC=3\n", "windows", "B", "two words",
                  "[Windows]\nA=1\nB=two words\n\n[Next]\nC=3\n"},
        WriteCase{"AppendsSectionAfterLastLineWithoutEnd", "[Other]\nX=1", "Windows", "K", "v",
                  "[Other]\nX=1\n[Windows]\nK=v\n"},
        WriteCase{"KeepsLoneCrLineEnds", "[Windows]\rA=1\r", "Windows", "B", "2",
                  "[Windows]\rA=1\rB=2\r"},
        WriteCase{"ReplacesKeyEndedByLoneCr", "[Windows]\rA=old\rB=2", "Windows", "A", "new",
                  "[Windows]\rA=new\rB=2"},
        WriteCase{"QuotesBlanksAtTheEndsSoThatTheyAreKept", "[Windows]\r\n", "Windows", "T", " infected with ",
                  "[Windows]\r\nT=\" infected with \"\r\n"},
        WriteCase{"ValueWithLoneCrCannotAddLines", "[Windows]\r\n", "Windows", "K",
                  "one\rInjected=yes", "[Windows]\r\nK=one\r\n"},
        WriteCase{"ValueWithLineBreakCannotAddLines", "[Windows]\r\n", "Windows", "K",
                  "one\r\nInjected=yes", "[Windows]\r\nK=one\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// Whatever is written reads back as it was given, blanks and quotes included.
TEST(ProfileWriteRead, EveryValueReadsBackAsWritten) {
  test::TempDir dir;
  const std::string path = dir.path() + "/round.ini";
  // The reader strips outer blanks and one pair of quotes, so the writer must wrap values that
  // would lose something: " leading" needs quotes for its blank, and a value already in quotes
  // needs a second pair. A lone quote or an unbalanced pair is not stripped.
  const std::string values[] = {
      "plain",         " leading",    "trailing ",   "\tboth\t",     "\"quoted\"",  "'single'",
      " \"in blanks\" ", "\"",           "''",          "\"unbalanced'", "a \"b\" c",  "",
      "\"\"",          "  ",          "=x=",         "C:\\Program Files\\", "'", "\" \"",
  };
  for (const std::string& value : values) {
    ASSERT_TRUE(WriteProfileString(path, "Windows", "Key", value));
    // This second write passes over the line of Key, which must come through with its quotes
    // unchanged.
    ASSERT_TRUE(WriteProfileString(path, "Windows", "Other", "x"));  // another key written after it
    EXPECT_EQ(ReadProfileString(path, "Windows", "Key", "fallback"), value) << "[" << value << "]";
  }
  // Values the reader leaves alone are written as they are, with no quotes.
  ASSERT_TRUE(WriteProfileString(path, "Windows", "Key", "a \"b\" c"));
  EXPECT_NE(test::ReadFile(path).find("Key=a \"b\" c\r\n"), std::string::npos) << test::ReadFile(path);
}

TEST(ProfileWriteRefused, ReadOnlyFileStaysWholeAndMessageNamesIt) {
  TempDir dir;
  std::string path = dir / "quarvex.ini";
  WriteFile(path, "[Windows]\r\nTestFiles=Yes\r\n");
  ::chmod(path.c_str(), 0444);
  // The folder is still writable, and putting a new file in place of the old one needs only that,
  // so the refusal must come from the mode of the file itself.
  const platform::Status written = WriteProfileString(path, "Windows", "TestFiles", "No");
  ASSERT_FALSE(written) << "write to a read-only file succeeded";
  EXPECT_EQ(written.code(), EACCES);
  EXPECT_EQ(ProfileWriteErrorText(path, written.failure()),
            "Unable to write to " + path + "\n" + path + ": Permission denied");
  EXPECT_EQ(ReadFile(path), "[Windows]\r\nTestFiles=Yes\r\n");
  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"quarvex.ini"});
}

TEST(ProfileWriteRefused, FolderOrMissingFolderIsRefused) {
  TempDir dir;
  ::mkdir((dir / "folder.ini").c_str(), 0755);
  // The codes tell the causes apart: a folder under the file's name gives EISDIR, and a missing
  // parent folder gives ENOENT and is not created.
  EXPECT_EQ(WriteProfileString(dir / "folder.ini", "Windows", "K", "v").code(), EISDIR);
  EXPECT_EQ(WriteProfileString(dir / "no/such/a.ini", "Windows", "K", "v").code(), ENOENT);
}

TEST(ProfileWrite, KeepsPermissionsOfTheReplacedFile) {
  TempDir dir;
  std::string path = dir / "a.ini";
  WriteFile(path, "[Windows]\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteProfileString(path, "Windows", "K", "v"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. A file created anew would get its mode from the umask, so
  // the writer has to carry 0640 over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace qv::platform

// The companion test, the exception list and the input list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "checker/companion.h"
#include "checker/lists.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteFile;

// Each case runs in a folder of its own, and its result is compared as a whole vector, so an
// extra, missing or misspelled path fails as well as a wrong answer.
TEST(SateliteTest, FindsCompanionsIgnoringCaseAndReportsRealNames) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> expected;  // names relative to the folder
  };
  const Case cases[] = {
      {"pair", {"setup.exe", "setup.com"}, {}, {"setup.com"}},
      {"case differs", {"PROG.EXE", "prog.com"}, {}, {"prog.com"}},
      {"upper com", {"prog.exe", "PROG.COM"}, {}, {"PROG.COM"}},
      {"exact spelling wins", {"Tool.exe", "TOOL.COM", "Tool.com"}, {}, {"Tool.com"}},
      {"com alone", {"lonely.com"}, {}, {}},
      {"exe alone", {"lonely.exe"}, {}, {}},
      {"hidden com", {"x.exe", ".x.com", "x.com"}, {}, {"x.com"}},
      {"folder is no companion", {"prog.exe"}, {"prog.com"}, {}},
      {"exe folder is no program", {"prog.com"}, {"prog.exe"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& f : c.files) WriteFile(dir / f, "x");
    for (const auto& f : c.folders) std::filesystem::create_directory(dir / f);
    // The vector starts with one entry that must still come first afterwards: SateliteTest adds to
    // what it is given and does not clear it.
    std::vector<std::string> found = {"earlier entry"};
    bool any = SateliteTest(dir.path(), found);
    // The return value speaks for this call alone: where nothing is expected it must be false,
    // although the vector still holds the earlier entry.
    EXPECT_EQ(any, !c.expected.empty());
    std::vector<std::string> expected = {"earlier entry"};
    for (const auto& e : c.expected) expected.push_back(dir.path() + "/" + e);
    EXPECT_EQ(found, expected);
  }
}

TEST(SateliteTest, TwoPairsInListingOrderOfTheExeFiles) {
  TempDir dir;
  for (const char* f : {"a.exe", "a.com", "b.exe", "b.com"}) WriteFile(dir / f, "x");
  std::vector<std::string> exes;
  // The order of a listing is up to the file system, so the test lists the folder itself and takes
  // the expected order of the .exe files from that, instead of assuming a before b.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".exe") exes.push_back(e.path().stem().string());
  std::vector<std::string> found;
  // The folder is passed with a trailing slash here and without one in the test above; both forms
  // must work.
  EXPECT_TRUE(SateliteTest(dir.path() + "/", found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], dir / (exes[0] + ".com"));
  EXPECT_EQ(found[1], dir / (exes[1] + ".com"));
}

TEST(SateliteTest, SpecialFilesAndMissingFoldersGiveNothing) {
  TempDir dir;
  WriteFile(dir / "p.exe", "x");
  // The names form a pair, but the .com one is a FIFO. The assertion matters: were the FIFO not
  // made, the next check would pass just because there is no .com at all.
  ASSERT_EQ(::mkfifo((dir / "p.com").c_str(), 0644), 0);
  std::vector<std::string> found;
  EXPECT_FALSE(SateliteTest(dir.path(), found));
  EXPECT_FALSE(SateliteTest(dir / "missing", found));
  EXPECT_TRUE(found.empty());
}

TEST(ExceptionListTest, WholePathsMatchIgnoringCase) {
  ExceptionList list;
  // The empty entry stands for a blank line of a list file and must not match the paths tested
  // below.
  list.SetEntries({"", "/APP/TOOL.EXE", "/data/x.com"});
  EXPECT_TRUE(list.IsExcepted("/app/tool.exe"));
  EXPECT_TRUE(list.IsExcepted("/DATA/X.COM"));
  EXPECT_FALSE(list.IsExcepted("/APP/TOOL.EXE.BAK"));
  EXPECT_FALSE(list.IsExcepted("/other/TOOL.EXE"));
  EXPECT_FALSE(list.IsExcepted(" /app/tool.exe"));  // blanks are not trimmed
}

TEST(ExceptionListTest, LoadKeepsBlankLinesAndSaveWritesCrLf) {
  TempDir dir;
  // The text mixes CRLF and LF endings, holds an empty line and one of two blanks, and ends
  // without a line break.
  WriteFile(dir / "except.txt", "/a/b.exe\r\n\r\n/c/d.com\n  \n/e/f.dll");
  ExceptionList list;
  ASSERT_TRUE(list.Load(dir / "except.txt"));
  EXPECT_EQ(list.Entries(),
            (std::vector<std::string>{"/a/b.exe", "", "/c/d.com", "  ", "/e/f.dll"}));
  EXPECT_FALSE(list.IsExcepted("/c/d.co"));
  ASSERT_TRUE(list.Save(dir / "saved.txt"));
  EXPECT_EQ(test::ReadFile(dir / "saved.txt"), "/a/b.exe\r\n\r\n/c/d.com\r\n  \r\n/e/f.dll\r\n");

  // A failed load also empties the list, so the five entries read before are gone.
  EXPECT_FALSE(list.Load(dir / "missing.txt"));
  EXPECT_TRUE(list.Entries().empty());
}

TEST(InputListTest, FoldersGetSlashAndEmptyLinesAreSkipped) {
  TempDir dir;
  // A line of 5000 characters must come back in one piece, neither cut nor split.
  std::string longLine(5000, 'q');
  WriteFile(dir / "dirs.txt", "/one\r\n\n/two/\n" + longLine + "\n/missing/folder");
  std::vector<std::string> folders;
  ASSERT_TRUE(ReadInputList(dir / "dirs.txt", folders));
  // "/two/" keeps its single slash while the others gain one, and "/missing/folder" is taken
  // although no such folder was made.
  EXPECT_EQ(folders, (std::vector<std::string>{"/one/", "/two/", longLine + "/",
                                               "/missing/folder/"}));
  EXPECT_FALSE(ReadInputList(dir / "nope.txt", folders));
  EXPECT_FALSE(ReadInputList(dir.path(), folders));  // a folder is no list
}

}  // namespace
}  // namespace qv

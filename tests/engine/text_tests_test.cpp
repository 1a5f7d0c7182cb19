// SCRIPTTest, BATCHTest and the multi-pattern search beneath them.
#include <random>

#include "scanner/engine/scan_file.h"
#include "scanner/engine/text_search.h"
#include "tests/engine/engine_test_util.h"

namespace qv::test {
namespace {

// Checks the script and batch tests on files written to disk, then the search class and its case
// folding directly. The fixture tests load records first, then pass a path and Defs() to the
// routine under test. A positive result is the record's place in load order, counted from 1; 0
// means no match, and HeuristicHit and kTestUnreadable stand apart from both. The direct search
// test counts ranks from 0 instead and takes the number of patterns to mean no match.
class Script : public TableTest {};

// Load order decides the winner: in the fourth case record 2 stands first in the page, yet the
// result is 1.
TEST_F(Script, FindsExcerptsWhateverTheCase) {
  AddScript("document.write(\"<iframe src=");
  AddScript("WScript.Shell");
  const struct {
    const char* what;
    std::string page;
    TestResult result;
  } cases[] = {
      {"as written", "<html>document.write(\"<iframe src=x>\")", 1},
      {"page in capitals", "<HTML>DOCUMENT.WRITE(\"<IFRAME SRC=X>\")", 1},
      {"pattern in capitals, page in lower case", "set s = createobject(\"wscript.shell\")", 2},
      {"lowest record wins, wherever it stands", "WScript.Shell ... document.write(\"<iframe src=", 1},
      {"ends at the last byte", "xx WScript.Shell", 2},
      {"one byte short at the end", "xx WScript.Shel", 0},
      {"nothing", "<html><body>hello</body></html>", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SCRIPTTest(dir_.Write("p.htm", c.page), Defs()), c.result) << c.what;
}

TEST_F(Script, WildcardAndBytesAboveAsciiLetters) {
  AddScript("eval(unescape(\x08%u");
  AddScript("\xC4rger");  // bytes above 127 are compared exactly
  EXPECT_EQ(SCRIPTTest(dir_.Write("a.htm", "EVAL(UNESCAPE('%u9090"), Defs()), 1);
  // The explicit length of 17 keeps the zero byte; built from the plain literal, the string would
  // end after 14 bytes and lack what the wildcard must match.
  EXPECT_EQ(SCRIPTTest(dir_.Write("b.htm", std::string("eval(unescape(\0%u", 17)), Defs()), 1);
  EXPECT_EQ(SCRIPTTest(dir_.Write("c.htm", "eval(unescape(%u"), Defs()), 0);  // the wildcard needs its byte
  // The letters after the first byte still fold, so RGER matches rger while 0xC4 has to be
  // identical.
  EXPECT_EQ(SCRIPTTest(dir_.Write("d.htm", "\xC4RGER"), Defs()), 2);
  EXPECT_EQ(SCRIPTTest(dir_.Write("e.htm", "\xE4rger"), Defs()), 0);
}

// The excerpt is 31 bytes long, so at 7,999,969 its last byte has index 7,999,999 and is found;
// one position later that byte falls outside the limit.
TEST_F(Script, OnlyTheFirst8000000BytesAreSearched) {
  AddScript("<script>evil_payload()</script>");
  const std::string excerpt = "<script>evil_payload()</script>";
  const struct {
    size_t position;
    TestResult result;
  } cases[] = {
      {8500000, 0},                         // beyond the limit
      {8000000 - excerpt.size() + 1, 0},    // crosses the limit
      {8000000 - excerpt.size(), 1},        // ends at the limit
      {65536 - 10, 1},                      // across the seam of two reads
      {0, 1},
  };
  for (const auto& c : cases) {
    // The page is built anew for each case, so no excerpt from an earlier position remains to be
    // found.
    Bytes page(9000000, 'a');
    Put(page, c.position, Text(excerpt));
    EXPECT_EQ(SCRIPTTest(dir_.Write("big.html", page), Defs()), c.result) << c.position;
  }
}

TEST_F(Script, Failures) {
  AddScript("0123456789");
  EXPECT_EQ(SCRIPTTest(dir_.path() + "/missing.htm", Defs()), kTestUnreadable);
  EXPECT_EQ(SCRIPTTest(dir_.path(), Defs()), kTestUnreadable);
  EXPECT_EQ(SCRIPTTest(dir_.Fifo("pipe.htm"), Defs()), kTestUnreadable);
  // An empty name means no such file can be had here, and only this check is then left out.
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(SCRIPTTest(short_file, Defs()), kTestUnreadable);
  }
}

class Batch : public TableTest {};

// No record is loaded, so a hit can come from the heuristic alone.
TEST_F(Batch, HeuristicTexts) {
  const struct {
    const char* what;
    std::string text;
    TestResult result;
  } cases[] = {
      {"FOR loop", "@echo off\r\nFOR %%F IN (*.BAT) DO COPY %0 %%F\r\n", HeuristicHit},
      {"for loop mixed case", "fOr %%a In (*.bat) do type %%a", HeuristicHit},
      {"single percent is no batch variable", "for %f in (*.bat) do echo %f", 0},
      {"greeting in capitals", "@ECHO BATCH VIRUS GREETS YOU !\r\n", HeuristicHit},
      {"greeting cut short", "@echo Batch virus greets You", 0},
      {"plain batch file", "@echo off\r\ndir /w\r\n", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(BATCHTest(dir_.Write("x.bat", c.text), Defs()), c.result) << c.what;
}

// In the first file the FOR loop precedes the record's text, and in the second record 2 precedes
// record 1; both still give 1.
TEST_F(Batch, RecordsComeBeforeTheHeuristic) {
  AddBatch("copy %0 c:\\autoexec.bat");
  AddBatch("debug < script.txt");
  EXPECT_EQ(BATCHTest(dir_.Write("a.bat", "for %%f in (*.bat) do x\r\nCOPY %0 C:\\AUTOEXEC.BAT\r\n"), Defs()), 1);
  EXPECT_EQ(BATCHTest(dir_.Write("b.bat", "DEBUG < SCRIPT.TXT\r\ncopy %0 c:\\autoexec.bat"), Defs()), 1);
  EXPECT_EQ(BATCHTest(dir_.Write("c.bat", "DEBUG < SCRIPT.TXT\r\n"), Defs()), 2);
}

TEST_F(Batch, BuiltInTableStillRunsTheHeuristic) {
  LoadBuiltInTables();
  EXPECT_EQ(BATCHTest(dir_.Write("a.bat", "for %%f in (*.bat) do copy %0 %%f"), Defs()), HeuristicHit);
  EXPECT_EQ(BATCHTest(dir_.Write("b.bat", "echo hello"), Defs()), 0);
  EXPECT_EQ(BATCHTest(dir_.path() + "/missing.bat", Defs()), kTestUnreadable);
  EXPECT_EQ(BATCHTest(dir_.Fifo("pipe.bat"), Defs()), kTestUnreadable);
}

// The search against a plain reference: position by position, pattern by
// pattern, lowest rank wins. Random patterns with wildcards and short literal
// runs, random texts over a small alphabet (so that matches are common),
// and reads in small chunks so that patterns cross the seams.
TEST(MultiPatternSearch, AgreesWithAPlainSearch) {
  // The fixed seed repeats the same rounds on each run, so a reported round number can be
  // reproduced.
  std::mt19937 random(20240611);
  // 0xC4 and 0xE4 differ by 32, as ASCII case pairs do, and so expose folding that reaches too
  // far. The picks below use % 8, which must stay equal to the number of entries.
  const char alphabet[] = {'a', 'B', 'b', 'c', '\x08', 'A', '\xC4', '\xE4'};
  TempDir dir;
  for (int round = 0; round < 400; ++round) {
    std::vector<Bytes> patterns(1 + random() % 6);
    for (Bytes& pattern : patterns) {
      pattern.resize(1 + random() % 12);
      for (uint8_t& byte : pattern) byte = static_cast<uint8_t>(alphabet[random() % 8]);
    }
    Bytes text(random() % 300);
    for (uint8_t& byte : text) byte = static_cast<uint8_t>(alphabet[random() % 8]);
    if (!text.empty() && random() % 2) {  // plant one pattern somewhere
      const Bytes& p = patterns[random() % patterns.size()];
      // The size check keeps the unsigned subtraction from wrapping; with equal sizes the modulus
      // is 1 and the offset 0.
      if (p.size() <= text.size()) Put(text, random() % (text.size() - p.size() + 1), p);
    }

    // Stays at the pattern count if nothing matches, which is also what SearchFile must return for
    // a miss.
    size_t expected = patterns.size();
    // Only this copy is folded. The file receives the text as generated, so the search has to
    // ignore case by itself.
    Bytes folded = text;
    detail::FoldCase(folded.data(), folded.size());
    for (size_t rank = 0; rank < patterns.size() && expected == patterns.size(); ++rank) {
      Bytes p = patterns[rank];
      detail::FoldCase(p.data(), p.size());
      // Adding on the left avoids an unsigned underflow when the pattern is longer than the text.
      for (size_t start = 0; start + p.size() <= folded.size(); ++start) {
        bool all = true;
        for (size_t k = 0; k < p.size() && all; ++k) all = p[k] == WildcardByte || p[k] == folded[start + k];
        if (all) {
          expected = rank;
          break;
        }
      }
    }

    std::vector<detail::TextPattern> list;
    // The entries point into the buffers of `patterns`, so the loop must take references: pointers
    // into a copy would dangle before Build runs.
    for (const Bytes& p : patterns) list.push_back({p.data(), p.size()});
    detail::MultiPatternSearch search;
    search.Build(list);
    const std::string path = dir.Write("t", text);
    ScanFile file;
    ASSERT_TRUE(file.Open(path));
    // One open file serves all four sizes, so a search may not depend on where the last one
    // stopped. With chunks of 1, a 12-byte pattern spans 12 of them; 64 KiB holds any of these
    // texts whole.
    for (size_t chunk : {1, 3, 16, 64 * 1024}) {
      EXPECT_EQ(detail::SearchFile(file, static_cast<int64_t>(text.size()), search, chunk),
                static_cast<int64_t>(expected))
          << "round " << round << " chunk " << chunk;
    }
  }
}

TEST(MultiPatternSearch, FoldsOnlyAsciiCapitals) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  Bytes folded = all;
  detail::FoldCase(folded.data(), folded.size());
  // 'A' (65) becomes 97, while its neighbour '@' (64), '[' (91) and all bytes above 127 keep their
  // values.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(folded[i], i >= 'A' && i <= 'Z' ? i + 32 : i) << i;
}

}  // namespace
}  // namespace qv::test

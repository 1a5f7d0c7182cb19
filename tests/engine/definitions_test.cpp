// The built-in tables: what the text data holds reaches the working tables
// intact, numbering starts at 1, and malformed data stops the build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <tuple>

#include "scanner/engine/defs/definition_text.h"
#include "scanner/engine/engine_util.h"
#include "scanner/engine/pattern_index.h"
#include "shared/checksum.h"
#include "tests/engine/engine_test_util.h"

namespace qv::test {
namespace {

// Records (lines that are neither empty nor comments) in a data file.
int CountRecords(const std::string& table) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/scanner/engine/defs/" + table);
  EXPECT_TRUE(in) << table;
  int count = 0;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') ++count;
  return count;
}

class BuiltInTables : public TableTest {};

TEST_F(BuiltInTables, LoadersFillEveryTableWithItsDataFile) {
  // SetUp emptied every table; an empty table reports nothing.
  EXPECT_EQ(defs_.dos.Count(), 0);
  LoadBuiltInTables();
  EXPECT_EQ(defs_.dos.Count(), CountRecords("dosdef.tsv"));
  EXPECT_EQ(defs_.statics.Count(), CountRecords("staticdef.tsv"));
  EXPECT_EQ(defs_.win32.Count(), CountRecords("w32def.tsv"));
  EXPECT_EQ(defs_.script.Count(), CountRecords("scriptdef.tsv"));
  EXPECT_EQ(defs_.batch.Count(), CountRecords("batdef.tsv"));
  EXPECT_GE(defs_.dos.Count(), 3);
  EXPECT_GE(defs_.statics.Count(), 2);
  EXPECT_EQ(defs_.win32.Count(), 2);
  // Loading again does not add the records a second time.
  LoadBuiltInTables();
  EXPECT_EQ(defs_.dos.Count(), CountRecords("dosdef.tsv"));
}

TEST_F(BuiltInTables, RecordsKeepEveryField) {
  LoadBuiltInTables();
  const auto& dos = defs_.dos;
  const DosDefinition& australian = dos[1];
  EXPECT_STREQ(australian.Name, "Australian.Based");
  EXPECT_EQ(Bytes(australian.Pattern, australian.Pattern + australian.PatternLength),
            Hex("BD 08 08 8D B6 08 01 BF 08 01 57 08 A4"));
  EXPECT_EQ(australian.CureKind, 2);
  EXPECT_EQ(australian.SecondKind, 2);
  EXPECT_STREQ(australian.CureScript, "N/A.");

  const DosDefinition& eicar = dos[3];
  EXPECT_STREQ(eicar.Name, "EICAR Test File");
  EXPECT_EQ(eicar.PatternLength, 68);
  EXPECT_EQ(eicar.HeadOffset, 0);
  EXPECT_EQ(eicar.TailOffset, -68);
  EXPECT_EQ(eicar.VirusLength, 68);
  std::string pattern(reinterpret_cast<const char*>(eicar.Pattern), eicar.PatternLength);
  // Capital N is stored as the wildcard; no byte 0x4E remains.
  EXPECT_EQ(pattern.find('N'), std::string::npos);
  EXPECT_EQ(pattern.substr(28, 20), std::string("EICAR-STA\x08" "DARD-A\x08" "TIVIRUS", 20));

  const StaticDefinition& cow = defs_.statics[1];
  EXPECT_STREQ(cow.Name, "BackDoor.Win32/Cow");
  EXPECT_EQ(cow.ByteSum(), 68501198u);
  EXPECT_EQ(cow.ByteSumHigh, 0u);
  EXPECT_EQ(cow.FileLength, 674304);

  const Win32Definition& cih = defs_.win32[2];
  EXPECT_STREQ(cih.Name, "Win95.CIH.1003");
  EXPECT_EQ(cih.PatternLength * 2u, std::string(cih.PatternText).size());
  EXPECT_EQ(std::string(cih.PatternText).substr(0, 24), "558D4424F833DB648703E8?4");
  EXPECT_EQ(cih.VirusLength, 1003);
  EXPECT_STREQ(cih.CureScript, "nop.");
}

TEST_F(BuiltInTables, TableHoldsItsCapacityAndNoMore) {
  DosDefinition record{};
  record.Name = "Filler";
  for (int32_t i = 0; i < kDefinitionCapacity; ++i) ASSERT_TRUE(defs_.dos.Append(record));
  EXPECT_EQ(defs_.dos.Count(), kDefinitionCapacity);
  EXPECT_FALSE(defs_.dos.Append(record));
  EXPECT_EQ(defs_.dos.Count(), kDefinitionCapacity);
}

// The indexes the DOS and whole-file tests look records up through give the
// answer of a scan from record 1 upwards: checked against that scan over
// many random records and windows from a tiny alphabet (so that records
// share first bytes, start or continue with the wildcard, and overlap).
// Rounds alternate between few offsets (records grouped by offset), some
// dozens and some hundreds (records of rarely used offsets, found through
// the filter, near and far from the window's edges), each with the filter
// compared plainly, with SSSE3 and with AVX2 (as far as the processor has
// them).
TEST_F(BuiltInTables, IndexesKeepTheFirstMatchOfARecordByRecordScan) {
  std::mt19937 random(7);
  const uint8_t alphabet[] = {0x41, 0x42, WildcardByte};
  // Whole-file lengths that differ in every part of the number the length
  // index sorts by, the sign included.
  const int32_t kLengths[] = {0, 1, 2, 2047, 2048, 4194305, 8000000, INT32_MAX, -5};
  for (int round = 0; round < 120; ++round) {
    defs_.UseFilterPath(static_cast<detail::PlacedPatternIndex::FilterPath>(round % 3));
    const int spread = (round / 3) % 3 == 0 ? 4 : (round / 3) % 3 == 1 ? 48 : 400;
    defs_.dos.Clear();
    defs_.statics.Clear();
    const int records = 1 + static_cast<int>(random() % 300);
    for (int i = 0; i < records; ++i) {
      Bytes pattern(1 + random() % (spread > 100 ? 8 : 4));
      for (uint8_t& b : pattern) b = alphabet[random() % 3];
      DosDefinition d{};
      d.Name = "R";
      d.PatternLength = static_cast<uint8_t>(pattern.size());
      d.Pattern = Keep(pattern);
      d.HeadOffset = static_cast<int32_t>(random() % spread);
      d.TailOffset = -static_cast<int32_t>(random() % (spread == 4 ? 7 : spread));
      ASSERT_TRUE(defs_.dos.Append(d));
      StaticDefinition w{};
      w.Name = "W";
      w.FileLength = kLengths[random() % std::size(kLengths)];
      w.ByteSumLow = static_cast<uint32_t>(random() % 3);
      ASSERT_TRUE(defs_.statics.Append(w));
    }
    const auto& table = defs_.dos;
    const detail::DosIndexes* index = Defs().DosIndex();
    const detail::LengthIndex* lengths = Defs().Lengths();
    ASSERT_NE(index, nullptr);
    ASSERT_NE(lengths, nullptr);
    const int32_t none = table.Count() + 1;
    for (int probe = 0; probe < 50; ++probe) {
      Bytes window(random() % static_cast<size_t>(spread + 8));
      for (uint8_t& b : window) b = alphabet[random() % 2];
      const int64_t n = static_cast<int64_t>(window.size());
      int32_t entry = none, head = none, tail = none;
      for (int32_t k = table.Count(); k >= 1; --k) {
        const DosDefinition& d = table[k];
        if (d.PatternLength <= n && detail::MatchesAt(d.Pattern, d.PatternLength, window.data())) entry = k;
        if (d.HeadOffset + d.PatternLength <= n &&
            detail::MatchesAt(d.Pattern, d.PatternLength, window.data() + d.HeadOffset))
          head = k;
        if (d.TailOffset + d.PatternLength <= 0 && -d.TailOffset <= n &&
            detail::MatchesAt(d.Pattern, d.PatternLength, window.data() + n + d.TailOffset))
          tail = k;
      }
      EXPECT_EQ(index->entry.Lowest(window.data(), 0, n, none), entry);
      EXPECT_EQ(index->head.Lowest(window.data(), 0, n, none), head);
      EXPECT_EQ(index->tail.Lowest(window.data() + n, -n, 0, none), tail);
      const int64_t length = kLengths[random() % std::size(kLengths)];
      const uint64_t sum = random() % 3;
      int32_t whole = 0, indexed = 0;
      for (int32_t k = defs_.statics.Count(); k >= 1; --k)
        if (defs_.statics[k].FileLength == length && defs_.statics[k].ByteSum() == sum) whole = k;
      for (const int32_t number : lengths->WithLength(length)) {
        if (defs_.statics[number].ByteSum() == sum) {
          indexed = number;
          break;
        }
      }
      EXPECT_EQ(indexed, whole);
    }
  }
}

// Two sets side by side share nothing, and a set whose tables changed since
// it was prepared is never read as it was: each test answers -2 for the
// changed table until the set is prepared again.
TEST_F(BuiltInTables, EachSetIsItsOwnAndAChangedTableIsNeverReadStale) {
  const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  const std::string file = dir_.Write("eicar.com", eicar);
  const std::string page = dir_.Write("page.htm", "<b>a planted excerpt</b>");
  const std::string bat = dir_.Write("run.bat", "@echo a planted excerpt");
  DefinitionSet builtIn;
  LoadDefinitionTables(builtIn, {});
  AddDos(Text("X5O!P%@AP"));
  AddScript("planted excerpt");
  AddBatch("planted excerpt");
  AddStatic(ByteSum(reinterpret_cast<const uint8_t*>(eicar.data()), eicar.size()), static_cast<int32_t>(eicar.size()));
  const DefinitionSet& own = Defs();
  EXPECT_EQ(SinglePointTest(file, own), 1);
  EXPECT_STREQ(own.dos[1].Name, "Test");
  EXPECT_EQ(CRCTest(file, own), 1);
  EXPECT_EQ(SCRIPTTest(page, own), 1);
  EXPECT_EQ(BATCHTest(bat, own), 1);
  const TestResult found = SinglePointTest(file, builtIn);
  ASSERT_GT(found, 0);
  EXPECT_STREQ(builtIn.dos[found].Name, "EICAR Test File");
  EXPECT_EQ(CRCTest(file, builtIn), 0);
  EXPECT_EQ(SCRIPTTest(page, builtIn), 0);
  EXPECT_EQ(BATCHTest(bat, builtIn), 0);

  struct Change {
    const char* table;
    std::function<void()> change;
    std::function<TestResult()> test;
  };
  const Change changes[] = {
      {"dosdef", [&] { defs_.dos.Clear(); }, [&] { return SinglePointTest(file, defs_); }},
      {"staticdef", [&] { defs_.statics.Clear(); }, [&] { return CRCTest(file, defs_); }},
      {"scriptdef", [&] { defs_.script.Clear(); }, [&] { return SCRIPTTest(page, defs_); }},
      {"batdef", [&] { defs_.batch.Clear(); }, [&] { return BATCHTest(bat, defs_); }},
  };
  for (const Change& c : changes) {
    c.change();
    EXPECT_EQ(c.test(), kTestOutOfMemory) << c.table;
    ASSERT_TRUE(defs_.Prepare());
    EXPECT_EQ(c.test(), 0) << c.table;
  }
}

// One record object parsed into line after line (as the start-up loader
// does) holds exactly what a fresh one would: nothing of a longer, escaped
// or malformed line before stays behind.
TEST(DefinitionText, OneRecordServesLineAfterLine) {
  const std::string lines[] = {
      "Long.Escaped\\x41.Name\t12\t-40\t7\t2\t3\tcure\\tscript\t\"ab\\x01cd\"\tsource one",
      "Broken\t0\t0\t0\t1\t1\tN/A.\t08 0G 01\tsrc",
      "B\t0\t0\t0\t1\t1\tN/A.\t 08  FF \ts",
      "C\\x42\t1\t0\t0\t1\t1\tN/A.\t\"x\"\tt",
  };
  defs::DosRecord reused;
  for (const std::string& line : lines) {
    defs::DosRecord fresh;
    std::string reason, freshReason;
    const defs::LineKind kind = defs::ParseLine(line, reused, reason);
    ASSERT_EQ(kind, defs::ParseLine(line, fresh, freshReason)) << line;
    if (kind != defs::LineKind::kRecord) continue;
    EXPECT_EQ(std::tie(reused.name, reused.headOffset, reused.tailOffset, reused.virusLength, reused.cureKind,
                       reused.secondKind, reused.cureScript, reused.pattern, reused.source),
              std::tie(fresh.name, fresh.headOffset, fresh.tailOffset, fresh.virusLength, fresh.cureKind,
                       fresh.secondKind, fresh.cureScript, fresh.pattern, fresh.source))
        << line;
  }
  EXPECT_EQ(reused.name, "CB");
  EXPECT_EQ(reused.pattern, "x");
  // Blanks around and between hexadecimal bytes are allowed.
  std::string reason;
  ASSERT_EQ(defs::ParseLine(lines[2], reused, reason), defs::LineKind::kRecord) << reason;
  EXPECT_EQ(reused.pattern, std::string("\x08\xFF"));
}

// The generator run on data of our own.
class Generator : public ::testing::Test {
 protected:
  int Run(const std::string& dos, std::string* output = nullptr, std::string* errors = nullptr) {
    std::string tables[5] = {dir_.Write("dosdef.tsv", dos), dir_.Write("staticdef.tsv", ""),
                             dir_.Write("w32def.tsv", ""), dir_.Write("scriptdef.tsv", ""),
                             dir_.Write("batdef.tsv", "")};
    std::string out = dir_.path() + "/out.cpp";
    std::string command = std::string(QV_DEFGEN) + " " + out;
    for (const auto& table : tables) command += " " + table;
    command += " 2>" + dir_.path() + "/errors.txt";
    int status = std::system(command.c_str());
    auto slurp = [](const std::string& path) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    };
    if (output) *output = slurp(out);
    if (errors) *errors = slurp(dir_.path() + "/errors.txt");
    return status;
  }
  TempDir dir_;
};

TEST_F(Generator, WritesNamesByteForByte) {
  std::string output;
  ASSERT_EQ(Run("Phalcon/Skism-MPC.G\\xFD.573.[Variant A]\t0\t0\t0\t1\t1\tN/A.\t08 01 02\tpublic\n", &output), 0);
  EXPECT_NE(output.find("\"Phalcon/Skism-MPC.G\\375.573.[Variant A]\""), std::string::npos) << output;
  EXPECT_NE(output.find("{3, "), std::string::npos);
}

TEST_F(Generator, RefusesMalformedRecordsNamingTheLine) {
  const struct {
    const char* line;
    const char* complaint;
  } cases[] = {
      {"Name\t0\t0\t0\t1\t1\tN/A.\t08 01\t\n", "source"},             // no source
      {"Name\t0\t0\t0\t1\t1\tN/A.\t08 0\tsrc\n", "hexadecimal"},       // half a byte
      {"Name\t0\t0\t0\t1\t1\tN/A.\t080 01\tsrc\n", "\"080\" is not"},   // three digits
      {"Name\t0\t0\t0\t1\t1\tN/A.\t08 0G\tsrc\n", "\"0G\" is not"},     // not a digit
      {"Name\t0\t5\t0\t1\t1\tN/A.\t08 01\tsrc\n", "field 3"},          // tail offset above 0
      {"Name\t0\t0\t0\t1\t1\tN/A.\t\"\"\tsrc\n", "1 to 255"},          // empty pattern
      {"Name\t0\t0\t0\t1\t1\tN/A.\t08 01\n", "fields"},                // a column missing
      {"Na\\qme\t0\t0\t0\t1\t1\tN/A.\t08 01\tsrc\n", "escape"},        // unknown escape
  };
  for (const auto& c : cases) {
    std::string errors;
    EXPECT_NE(Run(std::string("# comment\n") + c.line, nullptr, &errors), 0) << c.line;
    EXPECT_NE(errors.find(":2:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.complaint), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace qv::test

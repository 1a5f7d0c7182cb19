// EXE32StdTest and the hexadecimal conversions of its pattern notation.
#include "tests/engine/engine_test_util.h"

namespace qv::test {
namespace {

TEST(HexConversion, DigitsAndPairs) {
  const struct {
    char c;
    uint8_t value;
  } digits[] = {{'0', 0}, {'1', 1}, {'9', 9}, {'A', 10}, {'a', 10}, {'F', 15}, {'f', 15},
                {'G', 0}, {'g', 0}, {'*', 0}, {'?', 0}, {' ', 0}, {'\0', 0}, {'/', 0}, {':', 0}, {'@', 0}};
  for (const auto& d : digits) EXPECT_EQ(HexDigitValue(d.c), d.value) << d.c;
  const struct {
    const char* pair;
    uint8_t value;
  } pairs[] = {{"4B", 75}, {"4b", 75}, {"FF", 255}, {"ff", 255}, {"00", 0}, {"0A", 10}, {"G1", 0},
               {"1G", 0}, {"**", 0}, {"?4", 0}, {"", 0}, {"7", 0}, {"E8xyz", 0xE8}};
  for (const auto& p : pairs) EXPECT_EQ(HexPairToByte(p.pair), p.value) << p.pair;
}

// A PE-like file: header offset at 60, entry point at header + 40.
Bytes Pe(size_t size, uint32_t header, uint32_t entry, const Bytes& code = {}) {
  Bytes data(size, 0xCC);
  Put(data, 0, Text("MZ"));
  PutU32(data, 60, header);
  if (uint64_t{header} + 124 <= size) {
    Put(data, header, Hex("50 45 00 00"));
    PutU32(data, header + 40, entry);
  }
  if (uint64_t{entry} + code.size() <= size) Put(data, entry, code);
  return data;
}

class Exe32 : public TableTest {};

TEST_F(Exe32, PatternNotation) {
  const Bytes code = Hex("55 8B EC 83 EC 10 E8 01 02 03 04 5B C3");
  const struct {
    const char* text;
    bool matches;
  } cases[] = {
      {"558BEC83EC10", true},
      {"558bec83ec10", true},          // either case
      {"55**EC", true},                // any one byte
      {"558BEC83EC10E8?45BC3", true},  // skip four bytes
      {"55?08BEC", true},              // ?0 skips nothing
      {"55?18BEC", false},
      {"558BEC83EC11", false},
      {"G08BEC", false},               // a pair that is no hex reads as 0
      {"C3**", false},
  };
  for (const auto& c : cases) {
    defs_.win32.Clear();
    AddWin32(c.text);
    EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(1024, 0x80, 0x200, code)), Defs()), c.matches ? 1 : 0) << c.text;
  }
}

TEST_F(Exe32, PairThatIsNoHexMatchesAZeroByte) {
  AddWin32("55G0");
  EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(1024, 0x80, 0x200, Hex("55 00"))), Defs()), 1);
}

TEST_F(Exe32, SizeAndHeaderBounds) {
  AddWin32("**");  // matches wherever an entry window exists
  EXPECT_EQ(EXE32StdTest(dir_.Write("64.exe", Pe(64, 0, 0)), Defs()), 0);
  // Header block must end before the end of the file.
  EXPECT_EQ(EXE32StdTest(dir_.Write("h.exe", Pe(0x80 + 124, 0x80, 0)), Defs()), 0);
  EXPECT_EQ(EXE32StdTest(dir_.Write("h.exe", Pe(0x80 + 125, 0x80, 0)), Defs()), 1);
  EXPECT_EQ(EXE32StdTest(dir_.Write("h.exe", Pe(4096, 0xFFFFFFF0, 0)), Defs()), 0);  // offset near 4 GB
  // Entry point at or beyond the end of the file.
  EXPECT_EQ(EXE32StdTest(dir_.Write("e.exe", Pe(1024, 0x80, 1024)), Defs()), 0);
  EXPECT_EQ(EXE32StdTest(dir_.Write("e.exe", Pe(1024, 0x80, 0xFFFFFFFF)), Defs()), 0);
  EXPECT_EQ(EXE32StdTest(dir_.Write("e.exe", Pe(1024, 0x80, 1023)), Defs()), 1);
}

// The header block wherever it lies against the first 1,024 bytes read:
// wholly inside, across that seam, or wholly beyond it.
TEST_F(Exe32, HeaderBlockOnEitherSideOfTheFirstRead) {
  AddWin32("558BEC");
  for (uint32_t header : {0x80u, 900u, 901u, 950u, 1000u, 1023u, 1024u, 3000u}) {
    EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(4096, header, 0x200, Hex("55 8B EC"))), Defs()), 1) << header;
    Bytes moved = Pe(4096, header, 0x201);
    Put(moved, 0x200, Hex("55 8B EC"));  // the entry point one byte past the code
    EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", moved), Defs()), 0) << header;
  }
}

TEST_F(Exe32, ShortWindowSkipsLongerPatterns) {
  // Entry point 40 bytes before the end: a 77-unit record is skipped even
  // though its first 40 units match; a 40-unit one matches.
  Bytes code(40, 0x5A);
  std::string seventy_seven;
  for (int i = 0; i < 77; ++i) seventy_seven += i < 40 ? "5A" : "**";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "5A";
  AddWin32(seventy_seven);
  AddWin32(forty);
  EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(1040, 0x80, 1000, code)), Defs()), 2);
  // Bounds are tested only before a literal: a pattern of 40 units ending in
  // skips matches although its skips reach past the window.
  defs_.win32.Clear();
  AddWin32(forty.substr(0, 78) + "?F");
  EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(1040, 0x80, 1000, code)), Defs()), 1);
  defs_.win32.Clear();
  AddWin32(forty.substr(0, 76) + "?F5A");
  EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(1040, 0x80, 1000, code)), Defs()), 0);
}

TEST_F(Exe32, LowestRecordWins) {
  AddWin32("5633");
  AddWin32("55**");
  AddWin32("558B");
  EXPECT_EQ(EXE32StdTest(dir_.Write("p.exe", Pe(1024, 0x80, 0x200, Hex("55 8B"))), Defs()), 2);
}

TEST_F(Exe32, ProgramsBuiltWithMingwAgainstTheBuiltInTable) {
  LoadBuiltInTables();
  TestResult result = EXE32StdTest(FixturePath("pe_entry.exe"), Defs());
  ASSERT_GT(result, 0);
  EXPECT_STREQ(defs_.win32[result].Name, "Win95.CIH-Killer.1373");
  EXPECT_EQ(EXE32StdTest(FixturePath("pe_hello32.exe"), Defs()), 0);
  EXPECT_EQ(EXE32StdTest(FixturePath("pe_hello64.exe"), Defs()), 0);
  // The entry point's relative address is used as a file offset as it stands.
  defs_.win32.Clear();
  AddWin32("6FA18C60");  // the bytes at file offset 0x14B0 of pe_hello32.exe
  EXPECT_EQ(EXE32StdTest(FixturePath("pe_hello32.exe"), Defs()), 1);
}

TEST_F(Exe32, Failures) {
  AddWin32("**");
  EXPECT_EQ(EXE32StdTest(dir_.path() + "/missing.exe", Defs()), kTestUnreadable);
  EXPECT_EQ(EXE32StdTest(dir_.path(), Defs()), kTestUnreadable);
  EXPECT_EQ(EXE32StdTest(dir_.Fifo("pipe.exe"), Defs()), kTestUnreadable);
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(EXE32StdTest(short_file, Defs()), kTestUnreadable);
  }
}

}  // namespace
}  // namespace qv::test

// EXE16StdTest and COM16StdTest on real files.
#include "tests/engine/engine_test_util.h"

namespace qv::test {
namespace {

// An "MZ" file of `size` bytes whose header puts the entry point at
// header_paragraphs * 16 + ip + cs * 16.
Bytes Mz(size_t size, uint16_t header_paragraphs, uint16_t ip, uint16_t cs) {
  Bytes data(size, 0x90);
  Put(data, 0, Text("MZ"));
  PutU16(data, 8, header_paragraphs);
  PutU16(data, 20, ip);
  PutU16(data, 22, cs);
  return data;
}

class Exe16 : public TableTest {};

TEST_F(Exe16, ComparesAtTheEntryPoint) {
  const Bytes virus = Hex("B8 01 02 CD 21 C3 08");
  AddDos(Hex("B8 01 02 CD 21 C3 08"));
  Bytes program = Mz(2000, 4, 0x30, 0x10);  // 64 + 48 + 256 = 368
  Put(program, 368, Hex("B8 01 02 CD 21 C3 77"));
  EXPECT_EQ(EXE16StdTest(dir_.Write("a.exe", program), Defs()), 1);
  // One byte earlier or later nothing is found.
  PutU16(program, 20, 0x31);
  EXPECT_EQ(EXE16StdTest(dir_.Write("a.exe", program), Defs()), 0);
}

TEST_F(Exe16, SizeLimitsAndWindow) {
  AddDos(Text("MZ"));  // matches any program whose entry point is 0
  EXPECT_EQ(EXE16StdTest(dir_.Write("28.exe", Mz(28, 0, 0, 0)), Defs()), 0);  // 28 bytes: not examined
  EXPECT_EQ(EXE16StdTest(dir_.Write("29.exe", Mz(29, 0, 0, 0)), Defs()), 1);  // 29 bytes: examined
  EXPECT_EQ(EXE16StdTest(dir_.Write("0.exe", Bytes{}), Defs()), 0);
  // Entry point at, or beyond, the end of the file.
  EXPECT_EQ(EXE16StdTest(dir_.Write("end.exe", Mz(100, 0, 100, 0)), Defs()), 0);
  EXPECT_EQ(EXE16StdTest(dir_.Write("far.exe", Mz(100, 0xFFFF, 0xFFFF, 0xFFFF)), Defs()), 0);  // 2,162,655
}

TEST_F(Exe16, ShortWindowAtTheEndOfTheFile) {
  // Entry point 100 bytes before the end: a 100-byte pattern fits, 101 does not.
  Bytes program = Mz(1100, 0, 1000, 0);
  Bytes tail(100, 0x33);
  Put(program, 1000, tail);
  Bytes longer = tail;
  longer.push_back(WildcardByte);
  AddDos(longer);
  AddDos(tail);
  EXPECT_EQ(EXE16StdTest(dir_.Write("p.exe", program), Defs()), 2);
}

// The entry window wherever it lies against the first 1,024 bytes read with
// the header: wholly inside, across that seam, or wholly beyond it.
TEST_F(Exe16, EntryWindowOnEitherSideOfTheFirstRead) {
  const Bytes virus = Hex("0E 1F BA 0E 00 B4 09 CD 21");
  AddDos(virus);
  for (uint16_t entry : {1015, 1016, 1017, 1020, 1023, 1024, 1025, 2000}) {
    Bytes program = Mz(3000, 0, entry, 0);
    Put(program, entry, virus);
    EXPECT_EQ(EXE16StdTest(dir_.Write("p.exe", program), Defs()), 1) << entry;
    Bytes moved = Mz(3000, 0, entry, 0);
    Put(moved, entry + 1, virus);
    EXPECT_EQ(EXE16StdTest(dir_.Write("p.exe", moved), Defs()), 0) << entry;
  }
}

TEST_F(Exe16, LowestRecordWinsAndWildcardsMatchAnywhere) {
  Bytes program = Mz(600, 32, 0, 0);  // entry 512
  Put(program, 512, Hex("FA 33 C0 8E D0"));
  AddDos(Hex("FA 33 C1"));            // 1: differs
  AddDos(Hex("08 33 C0 8E 08"));      // 2: wildcards first and last
  AddDos(Hex("FA 33 C0"));            // 3: also matches
  EXPECT_EQ(EXE16StdTest(dir_.Write("p.exe", program), Defs()), 2);
}

TEST_F(Exe16, ProgramAssembledWithNasmAgainstTheBuiltInTable) {
  LoadBuiltInTables();
  TestResult result = EXE16StdTest(FixturePath("mz_copy.exe"), Defs());
  ASSERT_GT(result, 0);
  EXPECT_STREQ(defs_.dos[result].Name, "Australian.Based");
  EXPECT_EQ(EXE16StdTest(FixturePath("pe_hello32.exe"), Defs()), 0);
}

TEST_F(Exe16, Failures) {
  AddDos(Text("MZ"));
  EXPECT_EQ(EXE16StdTest(dir_.path() + "/missing.exe", Defs()), kTestUnreadable);
  EXPECT_EQ(EXE16StdTest(dir_.path(), Defs()), kTestUnreadable);
  EXPECT_EQ(EXE16StdTest(dir_.Fifo("pipe.exe"), Defs()), kTestUnreadable);
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(EXE16StdTest(short_file, Defs()), kTestUnreadable);
  }
}

class Com16 : public TableTest {};

Bytes Program(size_t size, const Bytes& start) {
  Bytes data(size, 0x90);
  Put(data, 0, start);
  return data;
}

TEST_F(Com16, FollowsEveryKindOfJump) {
  const Bytes virus = Hex("BE 00 01 AD 08 C3");
  AddDos(virus);
  const struct {
    const char* what;
    Bytes start;
    size_t target;
  } cases[] = {
      {"short jump", Hex("EB 10"), 0x12},
      {"short jump backwards is forwards", Hex("EB FE"), 256},
      {"near jump", Hex("E9 00 10"), 4099},
      {"near call", Hex("E8 34 12"), 0x1237},
      {"far jump", Hex("EA 00 20 00 00"), 0x2005},
  };
  for (const auto& c : cases) {
    Bytes data = Program(10000, c.start);
    Put(data, c.target, Hex("BE 00 01 AD 99 C3"));
    EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", data), Defs()), 1) << c.what;
    // The same bytes one place off are not found.
    Bytes off = Program(10000, c.start);
    Put(off, c.target + 1, Hex("BE 00 01 AD 99 C3"));
    EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", off), Defs()), 0) << c.what;
  }
}

TEST_F(Com16, HeuristicAndFilesNotBeginningWithAJump) {
  AddDos(Hex("CD 20 CD 20 CD 20"));
  const struct {
    const char* name;
    Bytes data;
    TestResult result;
  } cases[] = {
      {"nop.com", Program(200, Hex("90 CD 20 CD 20 CD 20")), 0},  // not a jump: not judged
      {"jump.com", Program(5000, Hex("E9 00 10")), HeuristicHit},  // target 4,099, nothing there
      {"jump.COM", Program(5000, Hex("E9 00 10")), HeuristicHit},
      {"jump.exe", Program(5000, Hex("E9 00 10")), 0},
      {"empty.com", {}, HeuristicHit},
      {"empty.txt", {}, 0},
      {"far.com", Program(70000, Hex("EA FF FF 00 00")), HeuristicHit},  // target 65,540: outside the window
      {"huge.com", Program(300, Hex("EA FF FF FF FF")), HeuristicHit},   // target near 4 GB
      {"one.com", Hex("E9"), HeuristicHit},                              // jump without its operand
      {"found.com", Program(300, Hex("EB 00 CD 20 CD 20 CD 20")), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(COM16StdTest(dir_.Write(c.name, c.data), Defs()), c.result) << c.name;
}

// The bytes at the jump target wherever they lie against the first 4,096
// bytes read: wholly inside, across that seam, or wholly beyond it.
TEST_F(Com16, TargetOnEitherSideOfTheFirstRead) {
  const Bytes virus = Hex("BE 00 01 AD 08 C3 5A 5A");
  AddDos(virus);
  for (uint16_t target : {4000, 4088, 4089, 4090, 4093, 4095, 4096, 4097, 4300}) {
    Bytes data = Program(6000, Hex("E9"));
    PutU16(data, 1, static_cast<uint16_t>(target - 3));
    Put(data, target, Hex("BE 00 01 AD 99 C3 5A 5A"));
    EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", data), Defs()), 1) << target;
    Put(data, target + 7, Hex("5B"));
    EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", data), Defs()), 0) << target;
  }
  // A file of exactly 4,096 bytes whose pattern ends at its last byte.
  Bytes exact = Program(4096, Hex("E9"));
  PutU16(exact, 1, 4096 - 8 - 3);
  Put(exact, 4096 - 8, virus);
  EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", exact), Defs()), 1);
}

TEST_F(Com16, OnlyTheFirst65535BytesCount) {
  AddDos(Bytes(40, 0x44));
  Bytes data = Program(70000, Hex("E9 00 00"));
  // Target 65,500 + 3: the 40 bytes stand in the file but end past the window.
  PutU16(data, 1, 65500);
  Put(data, 65503, Bytes(40, 0x44));
  EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", data), Defs()), 0);
  // Ending exactly at byte 65,535 they are found.
  PutU16(data, 1, 65535 - 40 - 3);
  Put(data, 65535 - 40, Bytes(40, 0x44));
  EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", data), Defs()), 1);
  // A pattern whose last byte is the wildcard may end at the end of the file.
  defs_.dos.Clear();
  AddDos(Hex("44 44 08"));
  EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", Hex("EB 00 44 44 45")), Defs()), 1);
  EXPECT_EQ(COM16StdTest(dir_.Write("p.bin", Hex("EB 00 44 44")), Defs()), 0);
}

TEST_F(Com16, ProgramsAssembledWithNasmAgainstTheBuiltInTable) {
  LoadBuiltInTables();
  TestResult result = COM16StdTest(FixturePath("jump_delta.com"), Defs());
  ASSERT_GT(result, 0);
  ASSERT_NE(result, HeuristicHit);
  EXPECT_STREQ(defs_.dos[result].Name, "Danish_Tiny.Based");
  EXPECT_EQ(COM16StdTest(FixturePath("jump_clean.com"), Defs()), HeuristicHit);
  EXPECT_EQ(COM16StdTest(FixturePath("plain.com"), Defs()), 0);
}

TEST_F(Com16, Failures) {
  EXPECT_EQ(COM16StdTest(dir_.path() + "/missing.com", Defs()), kTestUnreadable);
  EXPECT_EQ(COM16StdTest(dir_.path(), Defs()), kTestUnreadable);
  EXPECT_EQ(COM16StdTest(dir_.Fifo("pipe.com"), Defs()), kTestUnreadable);
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(COM16StdTest(short_file, Defs()), kTestUnreadable);
  }
}

}  // namespace
}  // namespace qv::test

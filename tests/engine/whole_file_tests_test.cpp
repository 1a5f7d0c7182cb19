// SinglePointTest and CRCTest on real files.
#include <algorithm>
#include <numeric>
#include <random>

#include "tests/engine/engine_test_util.h"

namespace qv::test {
namespace {

const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

class SinglePoint : public TableTest {};

TEST_F(SinglePoint, EicarTestFileWithTheBuiltInTable) {
  LoadBuiltInTables();
  ASSERT_EQ(kEicar.size(), 68u);
  TestResult result = SinglePointTest(dir_.Write("eicar.com", kEicar), Defs());
  ASSERT_GT(result, 0);
  EXPECT_STREQ(defs_.dos[result].Name, "EICAR Test File");
  // With trailing blanks it is still found at the head; the tail pass alone
  // finds it at the end of a longer file.
  EXPECT_EQ(SinglePointTest(dir_.Write("eicar2.com", kEicar + "   \r\n"), Defs()), result);
  EXPECT_EQ(SinglePointTest(dir_.Write("tail.bin", std::string(20000, ' ') + kEicar), Defs()), result);
  EXPECT_EQ(SinglePointTest(dir_.Write("middle.bin", std::string(20000, ' ') + kEicar + " "), Defs()), 0);
  EXPECT_EQ(SinglePointTest(dir_.Write("clean.txt", "nothing here"), Defs()), 0);
  EXPECT_EQ(SinglePointTest(dir_.Write("empty", ""), Defs()), 0);
}

TEST_F(SinglePoint, HeadOffsetsWithinTheFirst6000Bytes) {
  AddDos(Hex("11 22 33 44 55 66 77 88 99 AA"), 5990);
  AddDos(Hex("11 22 33 44 55 66 77 88 99 AA"), 5991);
  for (size_t size : {6000, 9000, 20000}) {
    Bytes data(size, 0);
    Put(data, 5990, Hex("11 22 33 44 55 66 77 88 99 AA"));
    EXPECT_EQ(SinglePointTest(dir_.Write("a", data), Defs()), 1) << size;
    Bytes later(size, 0);
    Put(later, 5991, Hex("11 22 33 44 55 66 77 88 99 AA"));
    EXPECT_EQ(SinglePointTest(dir_.Write("b", later), Defs()), 0) << size;  // would end past byte 6,000
  }
}

TEST_F(SinglePoint, TailOffsets) {
  const Bytes body = Hex("E8 00 00 5D 81 ED 08 01");
  AddDos(Hex("FF FF FF FF FF FF"), 0, 0);      // 1: head only, never matches
  AddDos(body, 0x7FFF0000, -959);              // 2: head offset far outside
  AddDos(body, 50000, -12000);                 // 3: outside the tail buffer
  AddDos(Hex("AB AB AB AB AB AB"), 0x7FFF0000, -3);  // 4: would end past the file
  for (size_t size : {959, 5000, 9000, 50000}) {
    Bytes data(size, 0xAB);
    Put(data, size - 959, Hex("E8 00 00 5D 81 ED 77 01"));
    EXPECT_EQ(SinglePointTest(dir_.Write("appended", data), Defs()), 2) << size;
  }
  Bytes far(50000, 0);
  Put(far, 50000 - 12000, body);
  EXPECT_EQ(SinglePointTest(dir_.Write("far", far), Defs()), 0);
  EXPECT_EQ(SinglePointTest(dir_.Write("short", Bytes(958, 0xAB)), Defs()), 0);
}

TEST_F(SinglePoint, TheDeepestTailRecordReachesBackExactly10000Bytes) {
  const Bytes body = Hex("E8 00 00 5D 81 ED 08 01");
  AddDos(Hex("FF FF FF FF FF FF"), 0, -6);   // 1: a shallow record beside it
  AddDos(body, 0x7FFF0000, -10000);          // 2: at the edge of the tail
  for (size_t size : {10000, 10001, 60000}) {
    Bytes data(size, 0xAB);
    Put(data, size - 10000, body);
    EXPECT_EQ(SinglePointTest(dir_.Write("edge", data), Defs()), 2) << size;
  }
  Bytes one_short(9999, 0xAB);
  Put(one_short, 0, Bytes(body.begin() + 1, body.end()));
  EXPECT_EQ(SinglePointTest(dir_.Write("short", one_short), Defs()), 0);
  Bytes shallow(60000, 0xAB);
  Put(shallow, 60000 - 6, Hex("FF FF FF FF FF FF"));
  EXPECT_EQ(SinglePointTest(dir_.Write("shallow", shallow), Defs()), 1);
}

TEST_F(SinglePoint, HeadPassBeforeTailPass) {
  AddDos(Hex("C3 C3 C3 C3 C3 C3"), 0, -6);   // 1: matches at the tail
  AddDos(Hex("4D 5A 08 08 08 08"), 0, 0);    // 2: matches at the head
  Bytes data(3000, 0);
  Put(data, 0, Text("MZ"));
  Put(data, 2994, Hex("C3 C3 C3 C3 C3 C3"));
  EXPECT_EQ(SinglePointTest(dir_.Write("p.exe", data), Defs()), 2);
}

TEST_F(SinglePoint, Failures) {
  AddDos(Hex("08 08 08 08 08 08"));
  EXPECT_EQ(SinglePointTest(dir_.path() + "/missing", Defs()), kTestUnreadable);
  EXPECT_EQ(SinglePointTest(dir_.path(), Defs()), kTestUnreadable);
  EXPECT_EQ(SinglePointTest(dir_.Fifo("pipe"), Defs()), kTestUnreadable);
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(SinglePointTest(short_file, Defs()), kTestUnreadable);
  }
}

class Crc : public TableTest {};

uint64_t Sum(const Bytes& data) { return std::accumulate(data.begin(), data.end(), uint64_t{0}); }

TEST_F(Crc, LengthAndSumMustBothAgree) {
  Bytes data(5000);
  std::mt19937 random(7);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  AddStatic(Sum(data) + 1, 5000);   // 1: sum differs
  AddStatic(Sum(data), 5001);       // 2: length differs
  AddStatic(Sum(data), 5000);       // 3: both agree
  AddStatic(Sum(data), 5000);       // 4: also agrees, later
  EXPECT_EQ(CRCTest(dir_.Write("a", data), Defs()), 3);
  // A permutation of the same bytes has the same sum.
  std::shuffle(data.begin(), data.end(), random);
  EXPECT_EQ(CRCTest(dir_.Write("b", data), Defs()), 3);
  data[0] ^= 1;
  EXPECT_EQ(CRCTest(dir_.Write("c", data), Defs()), 0);
}

TEST_F(Crc, BytesCountAsUnsignedAndTheSizeLimit) {
  AddStatic(255u * 1000, 1000);
  EXPECT_EQ(CRCTest(dir_.Write("ff", Bytes(1000, 0xFF)), Defs()), 1);
  defs_.statics.Clear();
  AddStatic(8000000u * 0xFF, 8000000);
  AddStatic(8000001u * 0xFF, 8000001);
  EXPECT_EQ(CRCTest(dir_.Write("8m", Bytes(8000000, 0xFF)), Defs()), 1);
  EXPECT_EQ(CRCTest(dir_.Write("8m1", Bytes(8000001, 0xFF)), Defs()), 0);  // larger files are not tested
  EXPECT_EQ(CRCTest(dir_.Write("empty", Bytes{}), Defs()), 0);
}

TEST_F(Crc, BuiltInRecord) {
  LoadBuiltInTables();
  // Any 11,776 bytes that add up to 1,176,851 carry this fingerprint.
  Bytes data(11776, 99);
  uint64_t missing = 1176851 - Sum(data);
  for (size_t i = 0; missing > 0; ++i) {
    uint8_t add = static_cast<uint8_t>(std::min<uint64_t>(missing, 255 - 99));
    data[i] = static_cast<uint8_t>(data[i] + add);
    missing -= add;
  }
  ASSERT_EQ(Sum(data), 1176851u);
  TestResult result = CRCTest(dir_.Write("startpage.exe", data), Defs());
  ASSERT_GT(result, 0);
  EXPECT_STREQ(defs_.statics[result].Name, "Trojan Horse.Win32/StartPage.48128");
}

TEST_F(Crc, Failures) {
  AddStatic(0, 4096);
  EXPECT_EQ(CRCTest(dir_.path() + "/missing", Defs()), kTestUnreadable);
  EXPECT_EQ(CRCTest(dir_.path(), Defs()), kTestUnreadable);
  EXPECT_EQ(CRCTest(dir_.Fifo("pipe"), Defs()), kTestUnreadable);
  // A file of a length some record has, that yields fewer bytes than its size.
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(CRCTest(short_file, Defs()), kTestUnreadable);
  }
}

}  // namespace
}  // namespace qv::test

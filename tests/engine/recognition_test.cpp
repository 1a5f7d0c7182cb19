// Format recognition on real files: hand-built headers, extension rules and
// files made by the real archivers, assembler and cross compiler.
#include <algorithm>
#include <map>
#include <string>
#include <random>

#include "tests/engine/engine_test_util.h"

namespace qv::test {
namespace {

// The code of the file at `path`; -1 when it cannot be opened.
int Code(const std::string& path) {
  const platform::Result<FormatCode> recognized = RecognizeFormat(path);
  return recognized ? *recognized : -1;
}

Bytes MzWithHeaderAt(uint32_t header, const Bytes& signature, size_t size) {
  Bytes data(size, 0);
  Put(data, 0, Text("MZ"));
  PutU32(data, 60, header);
  if (header + signature.size() <= size) Put(data, header, signature);
  return data;
}

TEST(FormatSignatureTable, HasItsEntriesInPlace) {
  // Spot checks typed from the format listing, independent of the table source.
  const struct {
    int entry;
    FormatCode code;
    int32_t offset;
    uint8_t length;
    const char* first_bytes;
  } expected[] = {
      {1, 5, 35, 32, "73 3E BB 93"},   {3, 7, 0, 16, "60 EA 08 08 1E 05"}, {13, 16, 484, 22, "C6 5E 59"},
      {17, 19, 0, 32, "4D 5A D5 08"},  {23, 25, 412, 7, "80 08 08 E0 55"}, {27, 24, 2225, 32, "54 68 69 73"},
      {34, 34, 0, 34, "4D 5A 08 08"},  {35, 35, 0, 10, "1F 8B 08 08"},     {200, 36, 0, 33, "D0 CF 11 E0"},
      {204, 40, 0, 37, "C3 AB CD AB"}, {251, 87, 369, 15, "4D 49 43 52"},   {274, 108, 1030, 5, "52 69 63 68 09"},
      {280, 47, 0, 12, "30 08 08"},    {281, 114, 0, 44, "01 08 08 08 58"}, {282, 102, 0, 2, "5A 4D"},
      {285, 116, 0, 1, "FF"},          {286, 117, 0, 4, "7F 45 4C 46"},
  };
  for (const auto& e : expected) {
    const ftHeader& entry = FormatSignatureTable(e.entry);
    EXPECT_EQ(entry.code, e.code) << e.entry;
    EXPECT_EQ(entry.offset, e.offset) << e.entry;
    EXPECT_EQ(entry.length, e.length) << e.entry;
    Bytes first = Hex(e.first_bytes);
    EXPECT_EQ(Bytes(entry.pattern, entry.pattern + first.size()), first) << e.entry;
  }
  EXPECT_EQ(Bytes(FormatSignatureTable(24).pattern, FormatSignatureTable(24).pattern + 32),
            Bytes(FormatSignatureTable(25).pattern, FormatSignatureTable(25).pattern + 32));
  for (int entry = 36; entry <= 199; ++entry) {
    EXPECT_EQ(FormatSignatureTable(entry).offset, 65535);
    EXPECT_EQ(FormatSignatureTable(entry).length, 0);
    EXPECT_STREQ(FormatSignatureTable(entry).name, "RESERVED");
  }
}

// Every entry, its pattern alone in an otherwise empty file, is recognised as
// its own code: no entry is hidden by an earlier one.
TEST(RecognizeFormat, EveryEntryIsFoundAtItsOffset) {
  TempDir dir;
  for (int number = 1; number <= kFormatSignatureCount; ++number) {
    const ftHeader& entry = FormatSignatureTable(number);
    if (entry.length == 0) continue;
    Bytes data(static_cast<size_t>(entry.offset) + entry.length, 0x00);
    for (int k = 0; k < entry.length; ++k)
      data[entry.offset + k] = entry.pattern[k] == WildcardByte ? 0x5A : entry.pattern[k];
    // The extension that keeps the entry's own code through the extension rules.
    std::string name = number == 209 ? "f.bmp" : number == 212 ? "f.class" : number == 265 ? "f.gdb"
                     : number == 284 || number == 285 ? "f.mp3" : "f.bin";
    EXPECT_EQ(Code(dir.Write(name, data)), entry.code) << "entry " << number;
    // One byte short, the entry no longer matches (entry 3 then falls to the
    // shorter ARJ entry 32, of the same code).
    data.pop_back();
    if (number != 3) {
      EXPECT_NE(Code(dir.Write(name, data)), entry.code) << "entry " << number;
    }
  }
}

TEST(RecognizeFormat, ExtensionRules) {
  TempDir dir;
  const Bytes compound = Hex("D0 CF 11 E0 A1 B1 1A E1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 FE 00 00 00 06");
  const struct {
    const char* name;
    Bytes data;
    FormatCode code;
  } cases[] = {
      {"empty.bat", {}, 125},          {"empty.exe", {}, 0},           {"empty.html", {}, 126},
      {"EMPTY.HTM", {}, 126},          {"x.asp", Text("<% x %>"), 126}, {"x.php", Text("<?php"), 126},
      {"x.hta", {}, 126},              {"x.htt", {}, 126},             {"x.htx", {}, 126},
      {"f.fon", {}, 127},              {"f.fnt", {}, 127},             {"f.ttf", Hex("00 01 00 00"), 127},
      {"noextension", {}, 0},          {"two.bat.txt", {}, 0},         {".bat", {}, 125},
      {"doc.DOC", compound, 118},      {"x.wiz", compound, 118},       {"x.dot", compound, 118},
      {"x.xls", compound, 119},        {"x.xla", compound, 119},       {"x.xlt", compound, 119},
      {"x.ppt", compound, 120},        {"x.ppa", compound, 120},       {"x.pps", compound, 120},
      {"x.pot", compound, 120},        {"x.msi", compound, 36},
      {"b.bmp", Text("BM"), 45},       {"b.com", Text("BM"), 0},       {"c.class", Hex("CA FE BA BE"), 48},
      {"c.jar", Hex("CA FE BA BE"), 0}, {"h.gid", Hex("3F 5F 03"), 121}, {"h.hlp", Hex("3F 5F 03"), 122},
      {"h.dat", Hex("3F 5F 03"), 58},   {"s.mp3", Hex("FF FB 90"), 116}, {"s.dat", Hex("FF FB 90"), 0},
      {"i.mp3", Text("ID3"), 116},      {"i.txt", Text("ID3"), 0},     {"e.elf", Hex("7F 45 4C 46 02 01"), 117},
      {"bat-looking.bat", Text("PK\x03\x04"), 22},  // a signature beats the extension
  };
  for (const auto& c : cases) EXPECT_EQ(Code(dir.Write(c.name, c.data)), c.code) << c.name;
  // The extension belongs to the file name, not to a folder on the path.
  std::filesystem::create_directory(dir.path() + "/folder.bat");
  EXPECT_EQ(Code(dir.Write("folder.bat/plain", Bytes{})), 0);
}

TEST(RecognizeFormat, NewStyleHeader) {
  TempDir dir;
  const Bytes pe = Hex("50 45 00 00");
  const struct {
    const char* what;
    Bytes data;
    FormatCode code;
  } cases[] = {
      {"just MZ", Text("MZ"), 102},
      {"ZM", Text("ZM"), 102},
      {"63 bytes", MzWithHeaderAt(0, {}, 63), 102},
      {"PE at 0x80", MzWithHeaderAt(0x80, pe, 0x200), 123},
      {"ZM with PE", [] { Bytes d = MzWithHeaderAt(0x80, Hex("50 45 00 00"), 0x200); d[0] = 'Z'; d[1] = 'M'; return d; }(), 123},
      {"NE", MzWithHeaderAt(0x80, Text("NE"), 0x200), 124},
      {"PE without zeros", MzWithHeaderAt(0x80, Hex("50 45 01 00"), 0x200), 102},
      {"LE", MzWithHeaderAt(0x80, Text("LE"), 0x200), 102},
      {"header at 4092", MzWithHeaderAt(4092, pe, 5000), 123},
      {"header at 4093", MzWithHeaderAt(4093, pe, 5000), 102},
      {"header ends at end of file", MzWithHeaderAt(96, pe, 100), 123},
      {"header past end of file", MzWithHeaderAt(97, Hex("50 45 00"), 100), 102},
      {"header offset near 4 GB", MzWithHeaderAt(0xFFFFFFFE, {}, 200), 102},
      {"header offset inside itself", MzWithHeaderAt(60, {}, 200), 102},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(dir.Write("p.exe", c.data)), c.code) << c.what;
}

TEST(RecognizeFormat, PackersComeBeforeTheGenericExecutable) {
  TempDir dir;
  // UPX-packed Win32 program: entry 23 at 412 wins over "MZ" and its PE header.
  Bytes upx = MzWithHeaderAt(0x80, Hex("50 45 00 00"), 1024);
  Put(upx, 412, Hex("80 01 02 E0 55 50 58"));
  EXPECT_EQ(Code(dir.Write("upx.exe", upx)), 25);
  // RAR self-extractor.
  Bytes rar = Hex("4D 5A D5 00 13 00 00 00 02 00 40 1C FF FF 84 03 80 00 00 00 0E 00 35 02 1C 00 00 00 52 53 46 58");
  rar.resize(512);
  EXPECT_EQ(Code(dir.Write("sfx.exe", rar)), 19);
  // PKLITE names itself at offset 30 and is sent to the COM test.
  Bytes pklite = Text("MZ");
  Put(pklite, 30, Text("PKLITE Copr. 1990-92 PKWARE Inc."));
  EXPECT_EQ(Code(dir.Write("pkl.exe", pklite)), 29);
  // The UPX text far into the file, within the reading window.
  Bytes text_upx = Text("MZ");
  Put(text_upx, 2225, Text("This file is packed with the UPX"));
  EXPECT_EQ(Code(dir.Write("upx2.exe", text_upx)), 24);
  // An old-format ARJ header (first header 30 bytes).
  EXPECT_EQ(Code(dir.Write("old.arj", Hex("60 EA 2A 00 1E 05 01 02 10 00 02 00 00 00 13 23"))), 7);
}

TEST(RecognizeFormat, FilesMadeByRealTools) {
  const struct {
    const char* fixture;
    FormatCode code;
  } cases[] = {
      {"archive.zip", 22},      // zip
      {"archive.cab", 31},      // gcab
      {"archive.tar.gz", 35},   // tar, then gzip keeping the name
      // arj 3.10 writes a first header of 34 bytes; the ARJ signatures know
      // the older 30-byte header only, so today's archives are not named ARJ.
      {"archive.arj", 0},
      {"plain.com", 0},         // nasm
      {"jump_clean.com", 0},
      {"mz_copy.exe", 102},
      {"pe_entry.exe", 123},    // mingw-w64
      {"pe_hello32.exe", 123},
      {"pe_hello64.exe", 123},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(FixturePath(c.fixture)), c.code) << c.fixture;
}

TEST(RecognizeFormat, FailuresAndOddFiles) {
  TempDir dir;
  // A failed open is no code: the failure names the file and the reason.
  struct Failed {
    std::string path;
    int error;
  };
  const Failed failed[] = {
      {dir.path() + "/missing.exe", ENOENT},
      {"", ENOENT},
      {dir.path(), EISDIR},  // a folder is no file
      {dir.Fifo("pipe.bat"), EINVAL},  // returns at once
  };
  for (const Failed& f : failed) {
    const platform::Result<FormatCode> recognized = RecognizeFormat(f.path);
    ASSERT_FALSE(recognized.ok()) << f.path;
    EXPECT_EQ(recognized.code(), f.error) << f.path;
    EXPECT_EQ(recognized.failure().what, f.path);
  }
  // A file that yields fewer bytes than its size is judged by what it yields.
  std::string short_file = ShortReadingFile();
  if (!short_file.empty()) {
    EXPECT_EQ(Code(short_file), 0);
  }
  // Only the first 4,096 bytes count: a large file is recognised from them.
  Bytes big(6 * 1024 * 1024, 0x41);
  Put(big, 0, Text("PK\x03\x04"));
  EXPECT_EQ(Code(dir.Write("big.zip", big)), 22);
}

// Starts of files where several entries' patterns overlap (each written at
// its offset over the last, on a background of one byte): the first entry in
// table order that matches decides, however recognition finds it.
TEST(RecognizeFormat, TheFirstMatchingEntryDecidesWherePatternsOverlap) {
  auto matches = [](const ftHeader& e, const Bytes& data) {
    if (e.length == 0 || e.offset < 0 || static_cast<size_t>(e.offset) + e.length > data.size()) return false;
    for (int k = 0; k < e.length; ++k)
      if (e.pattern[k] != WildcardByte && e.pattern[k] != data[static_cast<size_t>(e.offset) + k]) return false;
    return true;
  };
  // Entries whose code the extension rules or the header check change.
  const std::vector<int> ruled = {200, 209, 212, 222, 265, 266, 282, 284, 285};
  TempDir dir;
  std::mt19937 random(1234);
  std::vector<int> usable;
  for (int number = 1; number <= kFormatSignatureCount; ++number)
    if (FormatSignatureTable(number).length > 0 && FormatSignatureTable(number).offset < 4096) usable.push_back(number);
  int checked = 0, layered = 0;
  for (int round = 0; round < 300; ++round) {
    const uint8_t background = round % 3 == 0 ? 0x00 : round % 3 == 1 ? 0xFF : static_cast<uint8_t>(random());
    Bytes data(round % 2 == 0 ? 600 : 4096, background);
    // One to three entries, the later written over the earlier.
    const int count = 1 + round % 3;
    for (int i = 0; i < count; ++i) {
      const ftHeader& e = FormatSignatureTable(usable[random() % usable.size()]);
      if (static_cast<size_t>(e.offset) + e.length > data.size()) continue;
      for (int k = 0; k < e.length; ++k)
        if (e.pattern[k] != WildcardByte) data[static_cast<size_t>(e.offset) + k] = e.pattern[k];
    }
    int first = 0, matching = 0;
    for (int number = 1; number <= kFormatSignatureCount; ++number) {
      if (!matches(FormatSignatureTable(number), data)) continue;
      if (first == 0) first = number;
      ++matching;
    }
    if (std::find(ruled.begin(), ruled.end(), first) != ruled.end()) continue;
    const FormatCode expected = first == 0 ? kFormatUnknown : FormatSignatureTable(first).code;
    EXPECT_EQ(Code(dir.Write("f.bin", data)), expected) << "round " << round << ", entry " << first;
    ++checked;
    if (matching > 1) ++layered;
  }
  EXPECT_GT(checked, 250);
  EXPECT_GT(layered, 40) << "starts that more than one entry matches";
}

// How every code was routed before the routing became one table, written as
// lists: the route by ranges, the labels, and for each test the codes it
// applies to. The table must agree with them on all 256 codes.
TEST(FormatRouting, EveryCodeKeepsItsRouteLabelAndTests) {
  auto in = [](int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  auto route = [&](int code) {
    if (in(code, {1, 4})) return FormatRoute::kSkip;
    if (code == 2) return FormatRoute::kUnreadable;
    if (code == 3) return FormatRoute::kOutOfMemory;
    if (in(code, {7, 10, 15, 18, 22, 31, 35})) return FormatRoute::kArchive;
    if (in(code, {48, 102, 117})) return FormatRoute::kPipeline;
    if (code >= 128) return FormatRoute::kSkip;
    if ((code >= 36 && code <= 122) || code == 127) return FormatRoute::kCountOnly;
    return FormatRoute::kPipeline;
  };
  const std::map<int, std::string> labels = {
      {5, "APACK"}, {6, "APACK"}, {7, "ARJ"}, {8, "LGLZ"}, {9, "LGLZ"}, {10, "LHA/LHARC/LHARK"},
      {11, "LHA SFX"}, {12, "LHARK SFX"}, {13, "LZEXE"}, {14, "MEGALITE"}, {15, "PPMZ"},
      {16, "PROPACK"}, {17, "PROPACK"}, {18, "RAR"}, {19, "RAR SFX"}, {20, "XPACK"}, {21, "XPACK"},
      {22, "PKZIP"}, {23, "UPX"}, {24, "UPX"}, {25, "UPX"}, {26, "COMPREXE"}, {27, "COMPREXE"},
      {28, "DIET"}, {29, "PKLITE"}, {30, "$UPD ENCRYPTOR"}, {31, "CAB"}, {32, "EXEPACK"},
      {33, "CONVERT"}, {34, "COM2EXE/STUB LOADER"}, {35, "TAR"}};
  auto applies = [&](int code, DetectionTest test) {
    switch (test) {
      case DetectionTest::kExe16: return in(code, {6, 9, 11, 12, 13, 14, 17, 19, 21, 24, 27, 28, 32, 34, 102});
      case DetectionTest::kExe32: return in(code, {25, 123});
      case DetectionTest::kCrc: return !in(code, {0, 125, 126});
      case DetectionTest::kSinglePoint: return !in(code, {25, 48, 123, 125, 126});
      case DetectionTest::kCom16: return in(code, {0, 5, 8, 16, 20, 23, 26, 29, 30, 33});
      case DetectionTest::kBatch: return code == kFormatBatch;
      case DetectionTest::kScript: return code == kFormatScript;
    }
    return false;
  };
  const DetectionTest tests[] = {DetectionTest::kExe16, DetectionTest::kExe32, DetectionTest::kCrc,
                                 DetectionTest::kSinglePoint, DetectionTest::kCom16, DetectionTest::kBatch,
                                 DetectionTest::kScript};
  for (int code = 0; code <= 255; ++code) {
    const FormatRouting& routing = RoutingOf(static_cast<FormatCode>(code));
    EXPECT_EQ(routing.route, route(code)) << code;
    const auto label = labels.find(code);
    if (label == labels.end()) EXPECT_EQ(routing.label, nullptr) << code;
    else EXPECT_STREQ(routing.label, label->second.c_str()) << code;
    // Tests apply only to the files that go through them.
    for (DetectionTest test : tests)
      EXPECT_EQ(routing.Runs(test), routing.route == FormatRoute::kPipeline && applies(code, test))
          << code << ", test " << static_cast<int>(test);
  }
}

}  // namespace
}  // namespace qv::test

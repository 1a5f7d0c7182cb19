// crc.dat: the record layout byte for byte, the writer's selection rules, the
// reader's rules for short, long and unusable files, and the staged write.
#include "checker/crc_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <random>

#include "platform/output_file.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The entries carry their dot and are lower case; B.DLL and UPPER.EXE below still qualify, so
// matching ignores case.
const ExtensionList kExe = {".exe", ".com", ".dll"};

// One record built independently of the code under test: name length byte,
// name, zero fill to offset 256, little-endian length and sum.
std::string Record(const std::string& name, int64_t length, int64_t sum) {
  // 272 is 1 length byte, 255 name bytes and two 8-byte numbers, at offsets 256 and 264. Starting
  // from zeros gives the unused name bytes a defined value to compare.
  std::string r(272, '\0');
  r[0] = static_cast<char>(name.size());
  // As many bytes are replaced as inserted, so the string keeps its 272 bytes and the numbers
  // their offsets. That needs a name of at most 255 bytes; a longer one would run into the length
  // field.
  r.replace(1, name.size(), name);
  for (int i = 0; i < 8; ++i) {
    // Going through uint64_t makes the shift well defined for negative values: -1 gives eight 0xff
    // bytes. A length of 70001 (0x11171) is stored as 71 11 01 and five zero bytes.
    r[256 + i] = static_cast<char>((static_cast<uint64_t>(length) >> (8 * i)) & 0xff);
    r[264 + i] = static_cast<char>((static_cast<uint64_t>(sum) >> (8 * i)) & 0xff);
  }
  return r;
}

int64_t Sum(const std::string& data) {
  int64_t s = 0;
  // The bytes must be taken as unsigned: where char is signed, 0xff would otherwise subtract 1
  // instead of adding 255.
  for (unsigned char c : data) s += c;
  return s;
}

// Names in the order the folder lists them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  // The order of directory_iterator is unspecified, so the names are left unsorted; a comparison
  // byte for byte has to follow the order in which the writer meets the files.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

// Writing and reading crc.dat where the operation itself must not fail.
CrcSaveResult Save(const std::string& folder, const ProgramFiles& programs, CrcRecordTable& table,
                   std::vector<UnreadableFile>* unreadable = nullptr) {
  platform::Result<CrcSaveResult> saved = SaveCRCFile(folder, programs, table, unreadable);
  EXPECT_TRUE(saved) << saved.failure().Text();
  // Two levels of success meet here. The Result says whether the operation broke off, which is
  // checked above; the CrcSaveResult inside says whether a file was written, and that is what
  // callers test with ASSERT_TRUE or EXPECT_FALSE.
  return std::move(saved).ValueOr({});
}
CrcReadResult Read(const std::string& folder, CrcRecordTable& table) {
  platform::Result<CrcReadResult> read = ReadCRCFile(folder, table);
  EXPECT_TRUE(read) << read.failure().Text();
  // The fallback is used after a failure that is already recorded, so the calling test can go on
  // to its own comparison.
  return std::move(read).ValueOr(CrcReadResult::kNotOpened);
}

TEST(CrcFileTest, WrittenFileMatchesIndependentlyBuiltBytes) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  // B.DLL brings an upper-case extension, bytes above 127 and a length that needs three bytes. The
  // content of c.com holds a zero byte, so its count of 3 is given; without it the string would
  // end after the first byte.
  std::map<std::string, std::string> content = {
      {"a.exe", "abc"},
      {"B.DLL", std::string(70000, '\xff') + "x"},
      {"c.com", std::string("\x01\x00\x02", 3)},
      {"notes.txt", "skip me"},
  };
  for (const auto& [name, data] : content) WriteFile(folder + name, data);

  CrcRecordTable table;
  ASSERT_TRUE(Save(dir.path(), {kExe}, table));  // no trailing slash given

  std::string expected;
  // The folder is listed after the save, so crc.dat itself turns up and has to be left out along
  // with the text file.
  for (const std::string& name : ListingOrder(dir.path())) {
    if (name == "notes.txt" || name == "crc.dat") continue;
    const std::string& data = content[name];
    expected += Record(folder + name, static_cast<int64_t>(data.size()), Sum(data));
  }
  EXPECT_EQ(ReadFile(folder + "crc.dat"), expected);
  // A fixed value guards the helper, since the expected records rest on it: 97 + 98 + 99 = 294.
  EXPECT_EQ(Sum("abc"), 294);
}

TEST(CrcFileTest, ReaderTakesForeignFileWithJunkAfterNames) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  // Another writer may leave anything after the used part of the name.
  std::string r1 = Record(folder + "one.exe", 3, 294);
  // The junk runs from the byte after the name up to offset 255 and leaves both numbers intact. A
  // reader that looked for a closing zero instead of using the length byte would return the name
  // with 0xAA bytes attached.
  for (size_t i = 1 + r1[0]; i < 256; ++i) r1[i] = '\xAA';
  // A name of 255 bytes fills its field with no fill byte left, and -1 has to come back as a
  // signed value.
  std::string r2 = Record(std::string(255, 'n'), -1, 2040000000);
  WriteFile(folder + "crc.dat", r1 + r2);

  CrcRecordTable table;
  // Neither named file exists, yet both records are returned: reading does not compare them with
  // the folder.
  ASSERT_EQ(Read(folder, table), CrcReadResult::kRead);
  ASSERT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.Name(0), folder + "one.exe");
  EXPECT_EQ(table.Length(0), 3);
  EXPECT_EQ(table.Checksum(0), 294);
  EXPECT_EQ(table.Name(1), std::string(255, 'n'));
  EXPECT_EQ(table.Length(1), -1);
  EXPECT_EQ(table.Checksum(1), 2040000000);
}

TEST(CrcFileTest, ReaderCountsOnlyWholeRecordsUpTo4096) {
  struct Case {
    const char* what;
    size_t bytes;
    size_t records;
  };
  // The expected count is the size divided by 272, rounded down and capped at 4096. 271 bytes give
  // none, 300 give one with 28 bytes ignored, and the last case holds 4100 whole records of which
  // 4096 are taken.
  const Case cases[] = {
      {"empty", 0, 0},           {"short", 271, 0},          {"one", 272, 1},
      {"one and a bit", 300, 1}, {"exact max", 272 * 4096, 4096},
      {"over max", 272 * 4100 + 17, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string data(c.bytes, '\0');
    // Seeding with the size makes the random content the same on every run, so a failing case can
    // be repeated.
    std::mt19937 rng(static_cast<unsigned>(c.bytes));
    for (char& ch : data) ch = static_cast<char>(rng());  // random bytes, any name length
    WriteFile(dir / "crc.dat", data);
    CrcRecordTable table;
    // Even an empty or cut file counts as read; that it held nothing shows in the record count
    // alone.
    ASSERT_EQ(Read(dir.path(), table), CrcReadResult::kRead);
    EXPECT_EQ(table.Count(), c.records);
    for (size_t i = 0; i < table.Count(); ++i) {
      // Record i starts at byte i * 272 with its name length. The cast keeps lengths above 127
      // from turning negative.
      EXPECT_EQ(table.Name(i).size(), static_cast<unsigned char>(data[i * 272]));
      EXPECT_LE(table.Name(i).size(), 255u);
    }
  }
}

TEST(CrcFileTest, ReaderReadsReadOnlyFilesAndPassesOverMissingAndSpecialOnes) {
  TempDir dir;
  CrcRecordTable table;
  EXPECT_EQ(Read(dir.path(), table), CrcReadResult::kNoFile);

  // A crc.dat the user made read-only to protect it is still read.
  WriteFile(dir / "crc.dat", Record("x", 1, 1));
  ::chmod((dir / "crc.dat").c_str(), 0444);
  EXPECT_EQ(Read(dir.path(), table), CrcReadResult::kRead);
  EXPECT_EQ(table.Count(), 1u);

  // A link named crc.dat is never followed.
  TempDir linked;
  std::filesystem::create_symlink(dir / "crc.dat", linked / "crc.dat");
  // The link leads to a readable file with a valid record, so the refusal is due to the link
  // itself.
  EXPECT_EQ(Read(linked.path(), table), CrcReadResult::kNotOpened);

  TempDir fifo;
  // A plain open of a FIFO for reading waits until a writer comes, so a reader that did not guard
  // against it would hang here.
  ASSERT_EQ(::mkfifo((fifo / "crc.dat").c_str(), 0644), 0);
  EXPECT_EQ(Read(fifo.path(), table), CrcReadResult::kNotOpened);

  TempDir folder;
  std::filesystem::create_directory(folder / "crc.dat");
  // A folder of that name is treated like a missing file, unlike the link and the FIFO, which
  // exist but are not opened.
  EXPECT_EQ(Read(folder.path(), table), CrcReadResult::kNoFile);
}

TEST(CrcFileTest, WriterSelectsProgramsWithPositiveLengthAndSum) {
  TempDir dir;
  WriteFile(dir / "empty.exe", "");
  // 100 bytes long but with a sum of 0, so a positive length is not enough.
  WriteFile(dir / "zeros.exe", std::string(100, '\0'));
  WriteFile(dir / "UPPER.EXE", "U");
  WriteFile(dir / ".hidden.com", "h");
  WriteFile(dir / "readme", "no extension");
  // The folder matches by extension but is no file, and the program inside it shows that
  // subfolders are not entered.
  std::filesystem::create_directory(dir / "sub.exe");
  WriteFile(dir / "sub.exe/inner.exe", "i");
  ASSERT_EQ(::symlink("/dev/null", (dir / "dev.exe").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.exe").c_str(), 0644), 0);

  CrcRecordTable table;
  ASSERT_TRUE(Save(dir.path(), {kExe}, table));
  std::set<std::string> names;
  // A set makes the comparison independent of the order in which the folder lists its files.
  for (size_t i = 0; i < table.Count(); ++i) names.insert(std::string(table.Name(i)));
  EXPECT_EQ(names, (std::set<std::string>{dir / "UPPER.EXE", dir / ".hidden.com"}));
  EXPECT_EQ(ReadFile(dir / "crc.dat").size(), 2u * 272);
}

TEST(CrcFileTest, NothingQualifyingLeavesOldFileAlone) {
  TempDir dir;
  WriteFile(dir / "crc.dat", "old record");
  WriteFile(dir / "a.txt", "text");
  WriteFile(dir / "b.exe", "");
  CrcRecordTable table;
  // False means here that there was nothing to record. The old file stays as it was, even though
  // it describes none of the files present.
  EXPECT_FALSE(Save(dir.path(), {kExe}, table));
  EXPECT_EQ(ReadFile(dir / "crc.dat"), "old record");
  EXPECT_FALSE(Save(dir.path(), {ExtensionList{}}, table));  // empty list matches nothing

  TempDir none;
  WriteFile(none / "a.txt", "text");
  EXPECT_FALSE(Save(none.path(), {kExe}, table));
  // A folder without programs gets no empty crc.dat either.
  EXPECT_FALSE(std::filesystem::exists(none / "crc.dat"));
}

TEST(CrcFileTest, ReadOnlyOrFolderCrcDatIsRefusedWithTheReason) {
  // Even root may not replace a crc.dat without a write bit.
  TempDir dir;
  WriteFile(dir / "a.exe", "a");
  WriteFile(dir / "crc.dat", "keep");
  ::chmod((dir / "crc.dat").c_str(), 0444);
  CrcRecordTable table;
  // A refusal is an outcome inside a successful Result, so it passes the check in Save. A write
  // that breaks off fails the Result itself, as FailedWriteKeepsPreviousRecord shows.
  CrcSaveResult r = Save(dir.path(), {kExe}, table);
  EXPECT_EQ(r.outcome, CrcSaveResult::kNotCreated);
  EXPECT_EQ(r.error, EACCES);
  EXPECT_FALSE(r);
  EXPECT_EQ(ReadFile(dir / "crc.dat"), "keep");

  TempDir other;
  WriteFile(other / "a.exe", "a");
  std::filesystem::create_directory(other / "crc.dat");
  r = Save(other.path(), {kExe}, table);
  EXPECT_EQ(r.outcome, CrcSaveResult::kNotCreated);
  EXPECT_EQ(r.error, EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(other / "crc.dat"));

  // Nothing to record is no failure, whatever crc.dat is.
  TempDir nothing;
  WriteFile(nothing / "a.txt", "a");
  std::filesystem::create_directory(nothing / "crc.dat");
  EXPECT_EQ(Save(nothing.path(), {kExe}, table).outcome, CrcSaveResult::kNothingToRecord);
}

TEST(CrcFileTest, ExecutableFilesAreProgramsWhateverTheirName) {
  TempDir dir;
  // The literal is split because E is a hex digit: written together, the escape would swallow it.
  // The 7 bytes of header are followed by 100 of filler.
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, 'e');
  struct File {
    const char* name;
    std::string data;
    mode_t mode;
    bool recordedWithExecutables;  // with the setting off only a.exe is
  };
  // Either an ELF header or any execute bit is enough; group-only has the bit for its group but
  // not for its owner. The crc.dat entry meets both conditions and is still left out.
  const File files[] = {
      {"tool", elf, 0644, true},                        // an ELF header without an execute bit
      {"libx.so.1", elf, 0755, true},
      {"script", "#!/bin/sh\necho hi\n", 0755, true},   // an execute bit only
      {"group-only", "run me", 0610, true},
      {"a.exe", "MZ", 0644, true},
      {"notes", "plain text", 0644, false},
      {"short", "\x7f" "EL", 0644, false},               // too short for the header
      {"empty-tool", "", 0755, false},                  // length 0 is never recorded
      {"crc.dat", "\x7f" "ELF old record", 0755, false},  // the checksum file itself
  };
  for (const File& f : files) {
    WriteFile(dir / f.name, f.data);
    ASSERT_EQ(::chmod((dir / f.name).c_str(), f.mode), 0);
  }
  // The setting is on first, while crc.dat still has its ELF bytes. Five records (1360 bytes) are
  // then replaced by one (272), so leftovers of the longer file would show in the size check.
  for (bool executables : {true, false}) {
    CrcRecordTable table;
    std::vector<UnreadableFile> unreadable;
    ASSERT_TRUE(Save(dir.path(), {kExe, executables}, table, &unreadable));
    std::set<std::string> names;
    for (size_t i = 0; i < table.Count(); ++i) names.insert(std::string(table.Name(i)));
    std::set<std::string> expected;
    for (const File& f : files)
      if (executables ? f.recordedWithExecutables : std::string(f.name) == "a.exe") expected.insert(dir / f.name);
    EXPECT_EQ(names, expected) << "executables " << executables;
    EXPECT_TRUE(unreadable.empty());
    // The format is the same either way: whole records only.
    EXPECT_EQ(ReadFile(dir / "crc.dat").size(), expected.size() * 272);
  }
}

// Bytes this process has read so far, by the kernel's count.
int64_t BytesReadByThisProcess() {
  std::string io = ReadFile("/proc/self/io");
  size_t at = io.find("rchar: ");
  // The 7 skips the label and its space, and stoll stops at the line end. -1 tells the caller that
  // there is no count.
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

TEST(CrcFileTest, AFileThatIsNoProgramIsNotReadWholeToTellSo) {
  // Under "Executable files" every file is looked at, but a large data file
  // costs its first bytes only, not the 8,000,000 its checksum would.
  TempDir dir;
  // At 6,000,000 bytes the file is six times the limit checked below, so reading it whole would
  // fail the test.
  WriteFile(dir / "video.raw", std::string(6'000'000, 'v'));
  WriteFile(dir / "a.exe", "MZ");
  CrcRecordTable table;
  // Taken after the files are written, so that the difference covers the save and the reading of
  // the counter itself.
  const int64_t before = BytesReadByThisProcess();
  if (before < 0) GTEST_SKIP() << "no /proc/self/io here";
  ASSERT_TRUE(Save(dir.path(), {kExe, true}, table));
  const int64_t read = BytesReadByThisProcess() - before;
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_LT(read, 1'000'000) << "bytes read: " << read;
}

TEST(CrcFileTest, CrcDatInTheListIsRecordedItself) {
  TempDir dir;
  WriteFile(dir / "a.exe", "a");
  WriteFile(dir / "crc.dat", "previous");
  CrcRecordTable table;
  ASSERT_TRUE(Save(dir.path(), {ExtensionList{".exe", ".dat"}}, table));
  bool recorded = false;
  // The length of 8 is that of "previous": the old crc.dat is measured before the new one takes
  // its place.
  for (size_t i = 0; i < table.Count(); ++i)
    if (table.Name(i) == dir / "crc.dat") recorded = table.Length(i) == 8;
  EXPECT_TRUE(recorded);
}

TEST(CrcFileTest, AtMost4096RecordsAreWritten) {
  TempDir dir;
  for (int i = 0; i < 5000; ++i) WriteFile(dir / ("f" + std::to_string(i) + ".exe"), "x");
  CrcRecordTable table;
  ASSERT_TRUE(Save(dir.path(), {kExe}, table));
  // The 904 programs beyond the limit are left out without turning the save into a failure. 4096 *
  // 272 gives the 1114112 bytes below.
  EXPECT_EQ(table.Count(), 4096u);
  EXPECT_EQ(std::filesystem::file_size(dir / "crc.dat"), 1114112u);
}

TEST(CrcFileTest, LongPathsAreCutTo255) {
  TempDir dir;
  std::string folder = dir.path() + "/" + std::string(200, 'd');
  std::filesystem::create_directory(folder);
  std::string name = std::string(100, 'f') + ".exe";
  WriteFile(folder + "/" + name, "content");
  CrcRecordTable table;
  // The save succeeds, so the file is read by its full path; the cut applies to the name stored in
  // the record.
  ASSERT_TRUE(Save(folder, {kExe}, table));
  std::string full = folder + "/" + name;
  ASSERT_GT(full.size(), 255u);
  std::string data = ReadFile(folder + "/crc.dat");
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 255);
  EXPECT_EQ(data.substr(1, 255), full.substr(0, 255));
}

// A write that fails half-way (file size limit) fails with the reason and
// the file, and leaves the previous crc.dat and no temporary file behind.
TEST(CrcFileTest, FailedWriteKeepsPreviousRecord) {
  TempDir dir;
  for (int i = 0; i < 4; ++i) WriteFile(dir / (std::string("p") + std::to_string(i) + ".exe"), "abc");
  WriteFile(dir / "crc.dat", "previous");
  // The listing is compared again at the end, where a temporary file left behind would show as an
  // extra name.
  auto before = test::ListFolder(dir.path());

  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which is the
  // error under test.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Four records take 1088 bytes, so two fit (544) and the third crosses the limit. Just the soft
  // limit is lowered, since it can be raised again afterwards.
  small.rlim_cur = 600;  // fewer bytes than four records
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  CrcRecordTable table;
  platform::Result<CrcSaveResult> saved = SaveCRCFile(dir.path(), {kExe}, table);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  // The limit and the signal handler are put back before the first assertion, which may leave the
  // test early and would otherwise pass them on to later tests.
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.code(), EFBIG);
  EXPECT_EQ(saved.failure().Text(), std::string(std::strerror(EFBIG)) + ": " + dir.path() + "/crc.dat");
  EXPECT_EQ(ReadFile(dir / "crc.dat"), "previous");
  EXPECT_EQ(test::ListFolder(dir.path()), before);
}

TEST(CrcFileTest, RecordsRoundTripThroughTheTable) {
  TempDir dir;
  WriteFile(dir / "a.exe", "hello");
  CrcRecordTable writer;
  ASSERT_TRUE(Save(dir.path() + "/", {kExe}, writer));
  CrcRecordTable reader;
  // The folder was given with a slash for writing and without one here; both lead to the same file
  // and to names with a single slash.
  ASSERT_EQ(Read(dir.path(), reader), CrcReadResult::kRead);
  ASSERT_EQ(reader.Count(), 1u);
  EXPECT_EQ(reader.Name(0), dir / "a.exe");
  EXPECT_EQ(reader.Length(0), 5);
  EXPECT_EQ(reader.Checksum(0), Sum("hello"));
}

}  // namespace
}  // namespace qv

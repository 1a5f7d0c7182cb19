// The engine's open file: how a path opens (and what a failure means), files
// handed over as descriptors, and recognition and the tests sharing one open
// file and its bytes without changing a single result.
#include "scanner/engine/scan_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <functional>
#include <random>

#include "shared/checksum.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/watched_device.h"

namespace qv::test {
namespace {

bool DescriptorIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// What an open gave: the file, a name that leads to no file (skipped), or a
// file that cannot be opened (unreadable).
enum Opened { kOpen, kNoFile, kUnopenable };
Opened OutcomeOf(const platform::Status& opened) {
  if (opened) return kOpen;
  return NamesNoFile(opened.code()) ? kNoFile : kUnopenable;
}

TEST(ScanFileOpen, OutcomesOfEveryKindOfPath) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "plain data");
  const std::string socketPath = dir.path() + "/socket";
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink((dir.path() + "/nowhere").c_str(), (dir.path() + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/loop").c_str(), (dir.path() + "/loop").c_str()), 0);

  struct Case {
    std::string what, path;
    Opened outcome;
  };
  const Case cases[] = {
      {"a regular file", file, kOpen},
      {"no such file", dir.path() + "/missing.exe", kNoFile},
      {"an empty path", "", kNoFile},
      {"a folder", dir.path(), kNoFile},
      {"a file taken for a folder", file + "/inner", kNoFile},
      {"a dangling link", dir.path() + "/dangling", kNoFile},
      {"a link to itself", dir.path() + "/loop", kNoFile},
      {"a FIFO (without waiting for a writer)", dir.Fifo("pipe.exe"), kUnopenable},
      {"a socket", socketPath, kUnopenable},
      {"a device", "/dev/null", kUnopenable},
  };
  for (const Case& c : cases) {
    ScanFile f;
    const platform::Status opened = f.Open(c.path);
    EXPECT_EQ(OutcomeOf(opened), c.outcome) << c.what;
    EXPECT_EQ(f.IsOpen(), c.outcome == kOpen) << c.what;
    // A failure names the path, with its reason; recognition passes it on.
    if (!opened) {
      EXPECT_EQ(opened.failure().what, c.path) << c.what;
    }
    const platform::Result<FormatCode> recognized = RecognizeFormat(c.path);
    EXPECT_EQ(recognized.ok(), c.outcome == kOpen) << c.what;
    if (recognized) {
      EXPECT_EQ(*recognized, kFormatUnknown) << c.what;
    } else {
      EXPECT_EQ(recognized.code(), opened.code()) << c.what;
    }
  }
  ::close(listener);

  ScanFile f;
  ASSERT_TRUE(f.Open(file));
  EXPECT_EQ(f.Size(), 10);
  EXPECT_EQ(f.Path(), file);
  const int fd = f.Descriptor();
  f.Close();
  EXPECT_FALSE(DescriptorIsOpen(fd)) << "an opened file is owned";
  EXPECT_EQ(EXE16StdTest(f, BuiltInDefinitionSet()), kTestUnreadable);
  EXPECT_EQ(RecognizeFormat(f), kFormatUnopenable);
}

// A walk collects a link that leads to a regular file; by the time the file
// is opened its owner may have pointed it at a device. Opening a device can
// act on it (a watchdog starts, a tape rewinds), so a link is followed to a
// device without the device ever being opened. Regular files behind links
// open as before.
TEST(ScanFileOpen, ALinkToADeviceNeverOpensTheDevice) {
  TempDir dir;
  const std::string node = dir.path() + "/zero-device";
  WatchedDevice device(node);
  if (!device.Made()) GTEST_SKIP() << "no device node can be made here";
  const std::string target = dir.Write("target.exe", "MZ plain data");
  ASSERT_EQ(::symlink(node.c_str(), (dir.path() + "/to-device.exe").c_str()), 0);
  ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/to-file.exe").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/to-file.exe").c_str(), (dir.path() + "/to-link.exe").c_str()), 0);

  struct Case {
    const char* what;
    std::string path;
    Opened outcome;
  };
  const Case cases[] = {
      {"a link to a device", dir.path() + "/to-device.exe", kUnopenable},
      {"a link to a regular file", dir.path() + "/to-file.exe", kOpen},
      {"a link to a link to a regular file", dir.path() + "/to-link.exe", kOpen},
  };
  for (const Case& c : cases) {
    ScanFile f;
    EXPECT_EQ(OutcomeOf(f.Open(c.path)), c.outcome) << c.what;
    if (c.outcome == kOpen) {
      EXPECT_EQ(f.Size(), 13) << c.what;
      EXPECT_EQ(f.Path(), c.path) << c.what;
      EXPECT_EQ(RecognizeFormat(f), kFormatDosProgram) << c.what;
    }
    EXPECT_FALSE(device.Opened()) << c.what << ": the device was opened";
  }
}

// Opens `path` as an unprivileged user (root is refused nothing) and gives
// the outcome, or -1 when no such user can be taken on.
int OpenAsUnprivileged(const std::string& path) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(100);
    ScanFile f;
    ::_exit(OutcomeOf(f.Open(path)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 100 ? WEXITSTATUS(status) : -1;
}

TEST(ScanFileOpen, APermissionRefusedAnywhereOnThePathIsUnopenableNotMissing) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string locked = dir.path() + "/locked";
  const std::string unreadable = dir.Write("unreadable.exe", "MZ");
  ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
  const std::string hidden = locked + "/hidden.exe";
  { std::ofstream(hidden) << "MZ"; }
  ::chmod(locked.c_str(), 0600);  // read, but no search permission for anyone but root
  ::chmod(unreadable.c_str(), 0200);

  struct Case {
    const char* what;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"a file in a folder that cannot be searched", hidden, kUnopenable},
      {"a missing file in a folder that cannot be searched", locked + "/missing.exe", kUnopenable},
      {"a file without read permission", unreadable, kUnopenable},
      {"a missing file in a folder that can be searched", dir.path() + "/missing.exe", kNoFile},
  };
  for (const Case& c : cases) {
    int code = OpenAsUnprivileged(c.path);
    if (code == -1) GTEST_SKIP() << "no unprivileged user can be taken on here";
    EXPECT_EQ(code, c.code) << c.what;
  }
  ::chmod(locked.c_str(), 0700);
}

TEST(ScanFileDescriptor, BorrowedIsLeftOpenOwnedIsClosedAndOnlyRegularFilesServe) {
  TempDir dir;
  const std::string path = dir.Write("page.htm", "<html>");
  struct Case {
    const char* what;
    std::string open;
    bool owned;
    bool usable;
  };
  const Case cases[] = {
      {"borrowed file", path, false, true},
      {"owned file", path, true, true},
      {"borrowed folder", dir.path(), false, false},
      {"owned folder", dir.path(), true, false},
  };
  for (const Case& c : cases) {
    int fd = ::open(c.open.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      ScanFile f;
      if (c.owned) f.Take(platform::Descriptor(fd), "/shown/as/index.HTML");
      else f.Borrow(fd, "/shown/as/index.HTML");
      EXPECT_EQ(f.IsOpen(), c.usable) << c.what;
      if (c.usable) {
        EXPECT_EQ(f.Size(), 6) << c.what;
        // The extension rules follow the text given, not the name opened.
        EXPECT_EQ(RecognizeFormat(f), kFormatScript) << c.what;
      } else {
        EXPECT_EQ(RecognizeFormat(f), kFormatUnopenable) << c.what;
      }
    }
    EXPECT_EQ(DescriptorIsOpen(fd), !c.owned) << c.what;
    if (!c.owned) ::close(fd);
  }
  ScanFile none(platform::Descriptor(), "x");
  EXPECT_FALSE(none.IsOpen());
}

using Run = std::function<int(ScanFile&)>;

// Recognition and the seven tests, by name.
std::vector<std::pair<const char*, Run>> Everything(const DefinitionSet& definitions) {
  return {
      {"recognize", [](ScanFile& f) { return static_cast<int>(RecognizeFormat(f)); }},
      {"exe16", [&](ScanFile& f) { return EXE16StdTest(f, definitions); }},
      {"exe32", [&](ScanFile& f) { return EXE32StdTest(f, definitions); }},
      {"crc", [&](ScanFile& f) { return CRCTest(f, definitions); }},
      {"single point", [&](ScanFile& f) { return SinglePointTest(f, definitions); }},
      {"com16", [&](ScanFile& f) { return COM16StdTest(f, definitions); }},
      {"batch", [&](ScanFile& f) { return BATCHTest(f, definitions); }},
      {"script", [&](ScanFile& f) { return SCRIPTTest(f, definitions); }},
  };
}

std::string HexText(const Bytes& data, size_t at, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = at; i < at + length; ++i) {
    text.push_back(digits[data[i] >> 4]);
    text.push_back(digits[data[i] & 15]);
  }
  return text;
}

using SharedFile = TableTest;

// Files of sizes on either side of every kept window, with an entry point
// and a PE header block, or a jump target, at places on either side of them and
// records that match there: each result on a file shared by all is the
// result of the same routine on a file opened for it alone, in any order.
TEST_F(SharedFile, EveryResultIsThatOfAFileOpenedForItAlone) {
  struct Case {
    int64_t size;
    uint32_t at;  // entry point, jump target and PE header lie around here
  };
  const Case cases[] = {{0, 0},        {40, 20},       {300, 30},      {1024, 900},   {4095, 4000},
                        {4096, 3900},  {4097, 4000},   {6000, 5900},   {9999, 4090},  {10000, 9800},
                        {10001, 5990}, {20000, 9990},  {20000, 15000}, {70000, 65400}};
  std::mt19937 random(7);
  int found = 0;
  for (const Case& c : cases) for (bool dosHeader : {true, false}) {
    SetUp();
    Bytes data(static_cast<size_t>(c.size));
    for (auto& b : data) b = static_cast<uint8_t>('a' + random() % 26);
    const uint32_t entry = c.at;
    if (c.size >= 64) {
      Put(data, 0, Text("MZ"));
      // Entry at header paragraphs * 16 + IP: put it at `at`.
      PutU16(data, 8, static_cast<uint16_t>(entry / 16));
      PutU16(data, 20, static_cast<uint16_t>(entry % 16));
      PutU16(data, 22, 0);
      const uint32_t header = entry > 200 ? entry - 130 : 64;
      PutU32(data, 60, header);
      if (header + 128 <= data.size()) {
        Put(data, header, Text(std::string("PE\0\0", 4)));
        PutU32(data, header + 40, entry);
      }
    }
    if (c.size >= 3 && !dosHeader) {
      data[0] = 0xE9;
      PutU16(data, 1, static_cast<uint16_t>(entry - 3));
    }
    const size_t patternAt = std::min<size_t>(entry, data.size() > 16 ? data.size() - 16 : 0);
    if (data.size() >= 16) {
      const Bytes pattern(data.begin() + patternAt, data.begin() + patternAt + 16);
      AddDos(pattern, static_cast<int32_t>(patternAt), static_cast<int32_t>(patternAt) - static_cast<int32_t>(c.size));
      AddWin32(HexText(data, patternAt, 8));
      AddScript(std::string(pattern.begin(), pattern.begin() + 12));
      AddBatch(std::string(pattern.begin() + 2, pattern.begin() + 14));
    }
    AddStatic(ByteSum(data.data(), data.size()), static_cast<int32_t>(c.size));
    for (const char* name : {"f.exe", "f.com", "f.bat", "f.htm"}) {
      SCOPED_TRACE(std::string(name) + " of " + std::to_string(c.size) + " bytes");
      const std::string path = dir_.Write(name, data);
      std::vector<int> alone;
      for (const auto& [what, run] : Everything(Defs())) {
        ScanFile f;
        ASSERT_TRUE(f.Open(path));
        alone.push_back(run(f));
      }
      if (alone[3] > 0) ++found;
      for (bool reversed : {false, true}) {
        ScanFile shared;
        ASSERT_TRUE(shared.Open(path));
        std::vector<int> together(alone.size());
        for (size_t k = 0; k < alone.size(); ++k) {
          const size_t i = reversed ? alone.size() - 1 - k : k;
          together[i] = Everything(Defs())[i].second(shared);
        }
        for (size_t i = 0; i < alone.size(); ++i)
          EXPECT_EQ(together[i], alone[i]) << Everything(Defs())[i].first << (reversed ? " (reversed)" : "");
      }
    }
  }
  EXPECT_EQ(found, 8 * static_cast<int>(std::size(cases))) << "every file's own checksum record is found";
}

TEST_F(SharedFile, ReadsAreSharedAndReachOnlyWhatTheRecordsCanMatch) {
  struct Case {
    int64_t size;
    int reads;       // reads of recognition, the single-point and the COM test
    int64_t bytes;   // bytes they read
  };
  struct Table {
    const char* what;
    std::function<void()> load;
    std::vector<Case> cases;
  };
  // A file of up to 10,000 bytes is read once, whole. Of a longer one the
  // first read takes the 4,096 bytes recognition looks at, and of its end
  // only the bytes the records reach back to.
  const Table tables[] = {
      {"the built-in records (the deepest 68 bytes from the end)",
       [this] { LoadBuiltInDosTable(); },
       {{3000, 1, 3000}, {10000, 1, 10000}, {10001, 2, 4096 + 68}, {500000, 2, 4096 + 68}}},
      {"a record 10,000 bytes from the end",
       [this] { AddDos(Bytes(4, 'y'), 5996, -10000); },
       {{8000, 1, 8000}, {10001, 3, 4096 + 1904 + 10000}, {500000, 3, 4096 + 1904 + 10000}}},
      {"no tail records",
       [this] { AddDos(Bytes(4, 'y'), 10, 0); },
       {{10001, 1, 4096}, {500000, 1, 4096}}},
  };
  TempDir dir;
  for (const Table& table : tables) {
    defs_.dos.Clear();
    table.load();
    for (const Case& c : table.cases) {
      const std::string path = dir.Write("f.bin", Bytes(static_cast<size_t>(c.size), 'x'));
      ScanFile f;
      ASSERT_TRUE(f.Open(path));
      EXPECT_EQ(RecognizeFormat(f), 0);
      EXPECT_EQ(SinglePointTest(f, Defs()), 0);
      EXPECT_EQ(COM16StdTest(f, Defs()), 0);
      EXPECT_EQ(SinglePointTest(f, Defs()), 0);
      EXPECT_EQ(f.ReadCount(), c.reads) << table.what << ", " << c.size;
      EXPECT_EQ(f.BytesRead(), c.bytes) << table.what << ", " << c.size;
    }
  }
}

TEST(ScanFileReads, AWin32ProgramIsReadFromItsStart) {
  // A Win32 program: the header block and the entry window come from the
  // start already read.
  const std::string program = FixturePath("pe_hello32.exe");
  ScanFile pe;
  ASSERT_TRUE(pe.Open(program));
  EXPECT_EQ(RecognizeFormat(pe), kFormatWin32Program);
  const int afterRecognition = pe.ReadCount();
  EXPECT_EQ(afterRecognition, 1);
  EXPECT_EQ(EXE32StdTest(pe, BuiltInDefinitionSet()), EXE32StdTest(program, BuiltInDefinitionSet()));
  EXPECT_LE(pe.ReadCount(), afterRecognition + 1) << "at most the entry window is read";
  const int afterTest = pe.ReadCount();
  EXPECT_EQ(EXE32StdTest(pe, BuiltInDefinitionSet()), EXE32StdTest(program, BuiltInDefinitionSet()));
  EXPECT_EQ(pe.ReadCount(), afterTest) << "a second run reads nothing";
}

}  // namespace
}  // namespace qv::test

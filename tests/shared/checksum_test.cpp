#include "shared/checksum.h"

#include <fcntl.h>
#include <malloc.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "temp_dir.h"
#include "tests/support/watched_device.h"

using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

TEST(Checksum, SmallFilesAndFailures) {
  TempDir dir;
  WriteFile(dir / "empty", "");
  WriteFile(dir / "abc", "abc");
  WriteFile(dir / "zeros", std::string(100000, '\0'));
  WriteFile(dir / "ff", "\xff");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    int32_t length;
    int64_t crc;
  };
  const Case cases[] = {
      {dir / "empty", 0, 0},        {dir / "abc", 3, 294},       {dir / "zeros", 100000, 0},
      {dir / "ff", 1, 255},         {dir / "fifo", -1, -1},      {dir.path(), -1, -1},
      {dir / "missing", -1, -1},    {"", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::GetFileLength(c.path), c.length) << c.path;
    EXPECT_EQ(qv::GetFileCRC(c.path), c.crc) << c.path;
  }
}

TEST(Checksum, CapAtEightMillionBytes) {
  TempDir dir;
  const std::string exact(8000000, '\xff');
  WriteFile(dir / "exact", exact);
  EXPECT_EQ(qv::GetFileLength(dir / "exact"), 8000000);
  EXPECT_EQ(qv::GetFileCRC(dir / "exact"), 2040000000);

  std::string longer(8000001, '\x01');
  longer.back() = '\xff';
  WriteFile(dir / "longer", longer);
  EXPECT_EQ(qv::GetFileLength(dir / "longer"), 8000001);
  EXPECT_EQ(qv::GetFileCRC(dir / "longer"), 8000000);

  // A change after the cap, same length: both values unchanged.
  std::string big(9000000, 'a');
  WriteFile(dir / "big", big);
  const int64_t before = qv::GetFileCRC(dir / "big");
  big[8500000] = 'z';
  WriteFile(dir / "big", big);
  EXPECT_EQ(qv::GetFileCRC(dir / "big"), before);
  EXPECT_EQ(before, 8000000LL * 'a');
  // A change at the last byte inside the cap is seen.
  big[7999999] = 'b';
  WriteFile(dir / "big", big);
  EXPECT_EQ(qv::GetFileCRC(dir / "big"), before + 1);
}

TEST(Checksum, SameBytesInAnotherOrderSameSum) {
  TempDir dir;
  WriteFile(dir / "x", "hello world");
  WriteFile(dir / "y", "dlrow olleh");
  EXPECT_EQ(qv::GetFileCRC(dir / "x"), qv::GetFileCRC(dir / "y"));
}

TEST(Checksum, ByteSumMatchesPlainAdditionAtEveryLengthAndAlignment) {
  std::mt19937 rng(42);
  std::vector<uint8_t> data(4096 + 64);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  for (size_t offset : {0u, 1u, 7u, 15u, 33u}) {
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 1000u, 4096u}) {
      uint64_t plain = 0;
      for (size_t i = 0; i < n; ++i) plain += data[offset + i];
      EXPECT_EQ(qv::ByteSum(data.data() + offset, n), plain) << offset << "+" << n;
    }
  }
}

TEST(Checksum, FilesOfTwoGibibytesHaveNoLength) {
  TempDir dir;
  const std::string path = dir / "huge";
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "\x07", 1, 10), 1);
  if (::ftruncate(fd, (1LL << 31) + 5) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no sparse files here";
  }
  ::close(fd);
  EXPECT_EQ(qv::GetFileLength(path), -1);
  EXPECT_EQ(qv::GetFileCRC(path), 7);  // still the sum of the first 8,000,000 bytes
  ASSERT_EQ(::truncate(path.c_str(), (1LL << 31) - 1), 0);
  EXPECT_EQ(qv::GetFileLength(path), 2147483647);
}

// A fingerprinted name may have been made a link to a device since the
// folder was read. Opening a device can act on it (a watchdog starts, a tape
// rewinds): the device is never opened, while a link to a file still counts.
TEST(Checksum, ALinkToADeviceIsNotOpened) {
  TempDir dir;
  const std::string node = dir / "zero-device";
  qv::test::WatchedDevice device(node);
  if (!device.Made()) GTEST_SKIP() << "no device node can be made here";
  WriteFile(dir / "abc", "abc");
  ASSERT_EQ(::symlink(node.c_str(), (dir / "to-device.exe").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "abc").c_str(), (dir / "to-file.exe").c_str()), 0);
  struct Case {
    std::string path;
    int32_t length;
    int64_t crc;
  };
  const Case cases[] = {{dir / "to-device.exe", -1, -1}, {dir / "to-file.exe", 3, 'a' + 'b' + 'c'}};
  for (const Case& c : cases) {
    EXPECT_EQ(qv::GetFileLength(c.path), c.length) << c.path;
    EXPECT_EQ(qv::GetFileCRC(c.path), c.crc) << c.path;
    EXPECT_FALSE(device.Opened()) << c.path << ": the device was opened";
  }
}

TEST(Checksum, NoMemoryForTheBufferGivesMinusTwo) {
  TempDir dir;
  const std::string path = dir / "eight";
  WriteFile(path, std::string(8000000, 'q'));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::malloc_trim(0);  // give back heap memory freed by earlier tests
    // Leave the child about 1 MB of address space beyond what it maps now.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) _exit(3);
    std::fclose(statm);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) + (1 << 20);
    if (::setrlimit(RLIMIT_AS, &lim) != 0) _exit(4);
    const int freeBefore = ::open("/dev/null", O_RDONLY);
    ::close(freeBefore);
    const int64_t crc = qv::GetFileCRC(path);
    // The file must be closed again: the lowest free descriptor is the same.
    const int freeAfter = ::open("/dev/null", O_RDONLY);
    _exit(crc == -2 ? (freeAfter == freeBefore ? 0 : 5) : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

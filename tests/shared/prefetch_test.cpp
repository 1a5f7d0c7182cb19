// The open-ahead stage over real files: order, what is opened, its bounds,
// and nothing left open or running when it ends.
#include "shared/prefetch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dirfd.h"
#include "platform/files.h"
#include "tests/shared/temp_dir.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteFile;

size_t Entries(const char* folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

SharedFolder OpenShared(const std::string& path) {
  return std::make_shared<const platform::Descriptor>(platform::OpenFolder(path + "/").ValueOr({}));
}

TEST(Prefetch, HandsOverEachFileInOrderOpenedBeneathItsFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a");
  for (int i = 0; i < 300; ++i) WriteFile(dir / ("a/f" + std::to_string(i)), std::string(i * 100, 'x'));
  ASSERT_EQ(::symlink((dir / "a/f1").c_str(), (dir / "a/link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "a/device").c_str()), 0);
  // Entries of every kind: files, a link to a file, a link to a device (not
  // opened), names that lead nowhere, and a folder that could not be opened.
  struct Entry {
    std::string name;
    bool folderOpen;
    bool opens;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < 300; ++i) {
    entries.push_back({"f" + std::to_string(i), true, true});
    if (i % 50 == 0) entries.push_back({"missing" + std::to_string(i), true, false});
    if (i % 70 == 0) entries.push_back({"f" + std::to_string(i), false, false});
  }
  entries.push_back({"link", true, true});
  entries.push_back({"device", true, false});

  const SharedFolder folder = OpenShared(dir / "a");
  const SharedFolder closed = std::make_shared<const platform::Descriptor>();
  PrefetchOptions options;
  options.filesAhead = 16;
  Prefetch ahead(options);
  ASSERT_TRUE(ahead.Running());
  size_t queued = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    queued = ahead.TopUp(queued, entries.size(), [&](size_t j) {
      ahead.Add(entries[j].folderOpen ? folder : closed, entries[j].name, j, static_cast<int>(j) * 3);
    });
    EXPECT_LE(ahead.Queued(), 16u);
    Prefetch::Taken taken = ahead.TakeNext(i);
    ASSERT_EQ(taken.key, i);
    EXPECT_EQ(taken.tag, static_cast<int>(i) * 3);
    EXPECT_EQ(taken.folder.get(), entries[i].folderOpen ? folder.get() : closed.get());
    ASSERT_EQ(taken.file.IsOpen(), entries[i].opens) << entries[i].name;
    if (!taken.file.IsOpen()) continue;
    // The very file of that name, through its folder.
    platform::FileIdentity opened, named;
    ASSERT_TRUE(platform::IdentityOfOpen(taken.file.Get(), opened));
    platform::Descriptor again = platform::OpenForReadingAt(folder->Get(), entries[i].name.c_str()).ValueOr({});
    ASSERT_TRUE(platform::IdentityOfOpen(again.Get(), named));
    EXPECT_EQ(opened, named) << entries[i].name;
  }
  EXPECT_EQ(ahead.Queued(), 0u);
}

// Each file queued may hold two descriptors; 64 are left to the rest of
// the program besides those it holds already, however many that is.
TEST(Prefetch, StaysWithinTheOpenFileLimitBesideTheDescriptorsInUse) {
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct Case {
    rlim_t limit;
    int held;  // descriptors opened before the stage
  };
  const Case cases[] = {{64, 0}, {200, 0}, {4096, 0}, {1200, 1000}, {1200, 1100}};
  for (const Case& c : cases) {
    if (c.limit > saved.rlim_max) continue;
    std::vector<platform::Descriptor> held;
    for (int i = 0; i < c.held; ++i) held.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const size_t inUse = Entries("/proc/self/fd") - 1;
    struct rlimit low = saved;
    low.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    Prefetch ahead(PrefetchOptions{});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const long room = (static_cast<long>(c.limit) - static_cast<long>(inUse) - 64) / 2;
    const size_t capacity = room < 2 ? 0 : std::min<size_t>(128, static_cast<size_t>(room));
    EXPECT_EQ(ahead.Capacity(), capacity) << c.limit << " " << c.held;
    EXPECT_EQ(ahead.Running(), capacity > 0) << c.limit << " " << c.held;
  }
}

TEST(Prefetch, EndsItsThreadsAndClosesWhatItHolds) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) WriteFile(dir / ("f" + std::to_string(i)), "data");
  const size_t descriptors = Entries("/proc/self/fd");
  const size_t threads = Entries("/proc/self/task");
  {
    const SharedFolder folder = OpenShared(dir.path());
    Prefetch ahead(PrefetchOptions{});
    ASSERT_TRUE(ahead.Running());
    EXPECT_GT(Entries("/proc/self/task"), threads);
    size_t queued = ahead.TopUp(0, 200, [&](size_t j) { ahead.Add(folder, "f" + std::to_string(j), j, 0); });
    EXPECT_EQ(queued, 128u);
    for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(ahead.TakeNext(i).file.IsOpen());
    // Ended with 118 files queued, opened or not.
  }
  EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
  EXPECT_EQ(Entries("/proc/self/task"), threads);
}

// A loop that takes a file it did not queue next (another key, or none
// queued, as in a stage that never ran) is at fault: a debug build stops;
// otherwise nothing is handed over and the queue is emptied, so the loop
// opens the file itself and never tests one under another's name.
TEST(Prefetch, ALoopOutOfStepWithItsQueueIsHandedNothing) {
  TempDir dir;
  for (int i = 0; i < 8; ++i) WriteFile(dir / ("f" + std::to_string(i)), "data");
  const SharedFolder folder = OpenShared(dir.path());
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct Case {
    const char* what;
    rlim_t limit;  // 0: as it is
    size_t taken;  // the key the loop takes second
  };
  const Case cases[] = {{"another key", 0, 5}, {"a stage that never ran", 64, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct rlimit low = saved;
    if (c.limit != 0) low.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    Prefetch ahead(PrefetchOptions{});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ahead.TopUp(0, 8, [&](size_t j) { ahead.Add(folder, "f" + std::to_string(j), j, 0); });
    if (ahead.Running()) {
      EXPECT_TRUE(ahead.TakeNext(0).inStep);
    }
#ifdef NDEBUG
    const Prefetch::Taken taken = ahead.TakeNext(c.taken);
    EXPECT_FALSE(taken.inStep);
    EXPECT_FALSE(taken.file.IsOpen());
    EXPECT_EQ(taken.folder, nullptr);
    EXPECT_EQ(ahead.Queued(), 0u);
#else
    EXPECT_DEATH(ahead.TakeNext(c.taken), "had not queued");
#endif
  }
}

// Ctrl+C and termination are handled on the program's own thread, which
// holds them off while it writes the console's buffer: the stage's threads
// must never take them.
TEST(Prefetch, ItsThreadsTakeNoSignal) {
  Prefetch ahead(PrefetchOptions{});
  ASSERT_TRUE(ahead.Running());
  size_t named = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(e.path() / "comm"), name);
    if (name != "qv-open-ahead") continue;
    ++named;
    std::ifstream status(e.path() / "status");
    unsigned long long blocked = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
      EXPECT_NE(blocked & (1ull << (number - 1)), 0u) << "signal " << number << " of " << e.path();
  }
  EXPECT_EQ(named, static_cast<size_t>(PrefetchOptions{}.threads));
}

}  // namespace
}  // namespace qv

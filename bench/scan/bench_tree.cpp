// Whole-tree costs, in one run, over a generated tree of 100,000 files and
// more than 1 GB (made once into a cache folder and reused):
//   - the bare walk (list every folder, note every file),
//   - the walk plus opening each file and reading its first 4 KB,
//   - a console scan (qvscan),
//   - a plain read of the files the checker fingerprints, and the checker's
//     Create and Test (qvcheck),
//   - the peak memory of a console scan over a list of 1,000,000 paths.
// Each figure is the best of three warm runs, taken in turns.
//
//   bench_tree [BIN_DIR] [CACHE_DIR]
// BIN_DIR defaults to the build's bin folder, CACHE_DIR to
// $QV_BENCH_CACHE or ~/.cache/quarvex-bench.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;  // 100 x 10 x 100 = 100,000 files
constexpr int kListPaths = 1000000;

const char* const kExtensions[] = {".exe", ".dll", ".com", ".bat", ".htm",
                                   ".txt", ".jpg", ".zip", ".doc", ".exe"};

// The file of index i: its name and content, the same on every machine.
std::string Content(std::mt19937& random, int kind) {
  auto fill = [&](size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i += 4) {
      uint32_t r = random();
      std::memcpy(&s[i], &r, std::min<size_t>(4, n - i));
    }
    return s;
  };
  switch (kind) {
    case 0:
    case 1:
    case 9: {  // Win32 programs and libraries
      std::string exe = "MZ" + fill(58);
      exe[0x3C] = static_cast<char>(0x80);
      exe[0x3D] = exe[0x3E] = exe[0x3F] = 0;
      return exe + fill(0x80 - exe.size()) + std::string("PE\0\0", 4) + fill(8000 + random() % 40000);
    }
    case 2: return "\xE9\x10\x00" + fill(1000 + random() % 9000);  // DOS COM
    case 3: return "@echo off\r\ncopy a b\r\n" + std::string(200 + random() % 800, 'r');
    case 4: return "<html><body>" + std::string(2000 + random() % 8000, 'p') + "</body></html>";
    case 5: return std::string(500 + random() % 4000, 't');
    case 6: return "\xFF\xD8\xFF\xE0" + fill(5000 + random() % 30000);
    case 7: return "PK\x03\x04" + fill(3000 + random() % 20000);
    default: return "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + fill(10000 + random() % 30000);
  }
}

std::string MakeTree(const std::string& cache) {
  const std::string tree = cache + "/tree-v1";
  if (fs::exists(tree + "/.complete")) return tree;
  std::fprintf(stderr, "generating %s (once) ...\n", tree.c_str());
  fs::remove_all(tree);
  std::mt19937 random(20261215);
  int64_t bytes = 0;
  for (int top = 0; top < kTopFolders; ++top) {
    for (int sub = 0; sub < kSubFolders; ++sub) {
      const std::string folder = tree + "/t" + std::to_string(top) + "/s" + std::to_string(sub);
      fs::create_directories(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const int kind = (i * 7 + sub) % 10;
        std::string data = Content(random, kind);
        // A few large files, so the tree passes 1 GB.
        if (i % 50 == 0) data += std::string(400000 + random() % 200000, static_cast<char>(i));
        std::ofstream(folder + "/f" + std::to_string(i) + kExtensions[kind], std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        bytes += static_cast<int64_t>(data.size());
      }
    }
  }
  std::ofstream(tree + "/.complete") << bytes << "\n";
  return tree;
}

std::string MakeList(const std::string& cache, const std::string& tree) {
  const std::string list = cache + "/list-v1.txt";
  if (fs::exists(list)) return list;
  std::ofstream out(list, std::ios::binary);
  // Mostly missing paths of about 60 bytes; one in fifty names a real file.
  for (int i = 0; i < kListPaths; ++i) {
    if (i % 50 == 0) {
      out << tree << "/t" << (i / 50) % kTopFolders << "/s" << (i / 5000) % kSubFolders << "/f"
          << (i / 50) % kFilesPerFolder << kExtensions[((i / 50) % kFilesPerFolder * 7 + (i / 5000) % kSubFolders) % 10]
          << "\n";
    } else {
      char line[80];
      std::snprintf(line, sizeof line, "/srv/share/department%03d/projects/file%07d.exe", i % 997, i);
      out << line << "\n";
    }
  }
  return list;
}

// Wall-clock and processor seconds (user + system) of one measurement; on a
// busy machine the processor time is the steadier of the two.
struct Cost {
  double wall = 1e9;
  double cpu = 1e9;
};

double CpuSeconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Cost Once(const std::function<void()>& run) {
  struct rusage before, after;
  ::getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  run();
  ::getrusage(RUSAGE_SELF, &after);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds(after) - CpuSeconds(before)};
}

// The bare walk, as a plain tree reader does it: files by their d_type.
void Walk(int dirfd, const std::function<void(int, const char*)>& file) {
  DIR* dir = ::fdopendir(dirfd);
  if (dir == nullptr) return;
  while (struct dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
    if (d->d_type == DT_DIR) {
      int sub = ::openat(::dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) Walk(sub, file);
    } else if (d->d_type == DT_REG) {
      file(::dirfd(dir), d->d_name);
    }
  }
  ::closedir(dir);
}

void WalkTree(const std::string& tree, const std::function<void(int, const char*)>& file) {
  Walk(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), file);
}

bool Fingerprinted(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  for (const char* e : {".exe", ".com", ".bat", ".ocx", ".vxd", ".dll", ".sys", ".drv", ".scr", ".cpl"})
    if (strcasecmp(dot, e) == 0) return true;
  return false;
}

struct Child {
  double seconds = 0;
  double cpu = 0;
  long maxRssKb = 0;
  int status = -1;
};

Child Run(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  Child c;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return c;
  struct rusage usage = {};
  ::wait4(pid, &c.status, 0, &usage);
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.maxRssKb = usage.ru_maxrss;
  c.cpu = CpuSeconds(usage);
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

Cost Measure(const std::vector<std::string>& argv, const std::string& folder) {
  const Child c = Run(argv, folder);
  return {c.seconds, c.cpu};
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute, since the programs are started from the work folder.
  const std::string bin = fs::absolute(argc > 1 ? argv[1] : QV_BIN_DIR).string();
  std::string cache = argc > 2 ? argv[2] : "";
  if (cache.empty() && std::getenv("QV_BENCH_CACHE")) cache = std::getenv("QV_BENCH_CACHE");
  if (cache.empty()) cache = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.cache/quarvex-bench";
  fs::create_directories(cache);
  const std::string tree = MakeTree(cache);
  const std::string list = MakeList(cache, tree);
  const std::string work = cache + "/work";
  fs::create_directories(work);
  std::ofstream(work + "/except.txt");
  fs::copy_file(bin + "/qvcheck", work + "/qvcheck", fs::copy_options::overwrite_existing);
  // The checker's records must exist before the first Test.
  Run({work + "/qvcheck", tree, "/CC", "/CONSOLE"}, work);

  int64_t files = 0, bytes = 0, fingerprinted = 0, fingerprintedBytes = 0;
  WalkTree(tree, [&](int dir, const char* name) {
    struct stat st;
    if (::fstatat(dir, name, &st, 0) != 0) return;
    ++files;
    bytes += st.st_size;
    if (Fingerprinted(name)) {
      ++fingerprinted;
      fingerprintedBytes += std::min<int64_t>(st.st_size, 8000000);
    }
  });

  // The measurements take turns, three rounds, and each keeps its best: a
  // machine that gets busier part way through burdens them all alike.
  int64_t seen = 0;
  static char buffer[8000000];
  Cost walk, walkRead, plainRead, scan, create, test;
  auto keepBest = [](Cost& best, const Cost& c) {
    best.wall = std::min(best.wall, c.wall);
    best.cpu = std::min(best.cpu, c.cpu);
  };
  for (int round = 0; round < 3; ++round) {
    keepBest(walk, Once([&] { WalkTree(tree, [&](int, const char*) { ++seen; }); }));
    keepBest(walkRead, Once([&] {
      WalkTree(tree, [&](int dir, const char* name) {
        int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (::read(fd, buffer, 4096) < 0) std::perror(name);
        ::close(fd);
      });
    }));
    keepBest(scan, Measure({bin + "/qvscan", tree, "/TM-", "/CONSOLE"}, work));
    keepBest(plainRead, Once([&] {
      WalkTree(tree, [&](int dir, const char* name) {
        if (!Fingerprinted(name)) return;
        int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        if (::fstat(fd, &st) == 0 &&
            ::read(fd, buffer, static_cast<size_t>(std::min<int64_t>(st.st_size, sizeof buffer))) < 0)
          std::perror(name);
        ::close(fd);
      });
    }));
    keepBest(test, Measure({work + "/qvcheck", tree, "/TC", "/CONSOLE"}, work));
    keepBest(create, Measure({work + "/qvcheck", tree, "/CC", "/CONSOLE"}, work));
  }
  const Child listed = Run({bin + "/qvscan", "/@l=" + list, "/TM-", "/CONSOLE"}, work);

  std::printf("tree: %lld files, %.2f GB; %lld fingerprinted files, %.2f GB read by the checker\n",
              static_cast<long long>(files), bytes / 1e9, static_cast<long long>(fingerprinted),
              fingerprintedBytes / 1e9);
  std::printf("                              wall      cpu\n");
  auto line = [](const char* what, const Cost& c) {
    std::printf("%-26s %7.3f s %7.3f s\n", what, c.wall, c.cpu);
  };
  line("bare walk", walk);
  line("walk + open/read 4 KB", walkRead);
  line("console scan (qvscan)", scan);
  line("plain read, fingerprinted", plainRead);
  line("checker Create", create);
  line("checker Test", test);
  std::printf("scan / (walk + 4 KB): %.2f wall, %.2f cpu (target <= 2)\n", scan.wall / walkRead.wall,
              scan.cpu / walkRead.cpu);
  std::printf("Test / plain read:    %.2f wall, %.2f cpu (target <= 1.3)\n", test.wall / plainRead.wall,
              test.cpu / plainRead.cpu);
  std::printf("list of %d paths: peak RSS %.1f MB (target <= 120), %.3f s\n", kListPaths,
              listed.maxRssKb / 1024.0, listed.seconds);
  return 0;
}

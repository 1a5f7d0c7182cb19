// Whole-tree costs, in one run, over a generated tree of 100,000 files and
// more than 1 GB (made once into a cache folder and reused), and over any
// folder named with --tree:
//   - the bare walk (list every folder, note every file),
//   - the walk plus opening each file and reading its first 4 KB,
//   - the same opens and reads by 16 threads from a list made beforehand,
//     the floor with many requests in flight,
//   - a console scan (qvscan),
//   - a walk reading the files the checker fingerprints, the same reads by
//     16 threads from a list, and the checker's Test and Create (qvcheck),
//   - warm only: the peak memory of a console scan over a list of 1,000,000
//     paths.
// The figures take turns, round after round; each reports its best and its
// median, and the scan and the checker are set against their floors.
// --cold (root only) syncs and empties the file cache before every measured
// command. The checker writes crc.dat into every folder, so for a --tree
// folder it works in an overlay mount of it, or a copy where mounting fails.
//
//   bench_tree [--cold] [--rounds N] [--tree FOLDER]... [BIN_DIR] [CACHE_DIR]
// BIN_DIR defaults to the build's bin folder, CACHE_DIR to
// $QV_BENCH_CACHE or ~/.cache/quarvex-bench.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "checker/config.h"
#include "checker/crc_file.h"
#include "platform/dirfd.h"
#include "shared/checksum.h"
#include "shared/extension_list.h"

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

// Made under a temporary name and renamed into place once whole, so runs
// that start together never see, or remove, each other's half-made tree.
std::string MakeTree(const std::string& cache) {
  const std::string tree = cache + "/tree-v1";
  if (fs::exists(tree + "/.complete")) return tree;
  const std::string partial = tree + ".partial-" + std::to_string(::getpid());
  std::fprintf(stderr, "generating %s (once) ...\n", tree.c_str());
  fs::remove_all(partial);
  std::mt19937 random(20261215);
  int64_t bytes = 0;
  for (int top = 0; top < kTopFolders; ++top) {
    for (int sub = 0; sub < kSubFolders; ++sub) {
      const std::string folder = partial + "/t" + std::to_string(top) + "/s" + std::to_string(sub);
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
  std::ofstream(partial + "/.complete") << bytes << "\n";
  std::error_code error;
  fs::rename(partial, tree, error);
  if (error) fs::remove_all(partial);  // another run finished first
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
  double wall = 0;
  double cpu = 0;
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

using FileVisit = std::function<void(int dir, const std::string& folder, const char* name)>;

// The bare walk, as a plain tree reader does it: files by their d_type.
// `folder` is the path of `dirfd`.
void Walk(int dirfd, const std::string& folder, const FileVisit& file) {
  DIR* dir = ::fdopendir(dirfd);
  if (dir == nullptr) return;
  while (struct dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
    if (d->d_type == DT_DIR) {
      int sub = ::openat(::dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) Walk(sub, folder + "/" + d->d_name, file);
    } else if (d->d_type == DT_REG) {
      file(::dirfd(dir), folder, d->d_name);
    }
  }
  ::closedir(dir);
}

void WalkTree(const std::string& tree, const FileVisit& file) {
  Walk(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), tree, file);
}

constexpr size_t kChunk = 1 << 20;

// Reads the first `want` bytes of `fd` (fewer at its end) in chunks.
void ReadPrefix(int fd, int64_t want, std::vector<char>& buffer, const char* name) {
  for (int64_t done = 0; done < want;) {
    const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(want - done, buffer.size())));
    if (n < 0) std::perror(name);
    if (n <= 0) return;
    done += n;
  }
}

// Opens `name` when the checker, with its default settings, fingerprints it:
// by its extension or, as "Executable files", by an execute bit or an ELF
// header (crc.dat excepted). The descriptor and the length, or -1.
int OpenProgram(int dir, const char* name, int64_t& size) {
  const bool byName = qv::MatchesExtensionList(name, qv::DefaultCheckerExtensions());
  if (!byName && std::strcmp(name, qv::kCrcFileName) == 0) return -1;
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  bool program = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (program && !byName) {
    char head[qv::kElfMagic.size()];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    program = qv::IsExecutableFile(qv::platform::HasExecuteBit(st.st_mode),
                                   std::string_view(head, got > 0 ? static_cast<size_t>(got) : 0));
  }
  if (!program) {
    ::close(fd);
    return -1;
  }
  size = st.st_size;
  return fd;
}

// One thread walks `root` and reads the first `bytes` of every file (fewer
// at its end), or, with `programsOnly`, of the files the checker reads.
void WalkAndRead(const std::string& root, bool programsOnly, int64_t bytes) {
  std::vector<char> buffer(kChunk);
  WalkTree(root, [&](int dir, const std::string&, const char* name) {
    int64_t size = 0;
    const int fd = programsOnly ? OpenProgram(dir, name, size) : ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ReadPrefix(fd, bytes, buffer, name);
    ::close(fd);
  });
}

constexpr int kThreads = 16;

// kThreads threads take the files of `paths` in turn, open each and read its
// first `bytes` (fewer at its end).
void ReadInParallel(const std::vector<std::string>& paths, int64_t bytes) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      std::vector<char> buffer(kChunk);
      for (size_t i = next++; i < paths.size(); i = next++) {
        const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ReadPrefix(fd, bytes, buffer, paths[i].c_str());
        ::close(fd);
      }
    });
  for (std::thread& t : threads) t.join();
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
  if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    struct rusage usage = {};
    ::wait4(pid, &c.status, 0, &usage);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.maxRssKb = usage.ru_maxrss;
    c.cpu = CpuSeconds(usage);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (c.status == -1 || WIFSIGNALED(c.status))
    std::fprintf(stderr, "warning: %s %s did not run to its end\n", argv[0].c_str(), argv[1].c_str());
  return c;
}

Cost Measure(const std::vector<std::string>& argv, const std::string& folder) {
  const Child c = Run(argv, folder);
  return {c.seconds, c.cpu};
}

// Writes dirty pages back, then empties the page, dentry and inode caches,
// so that the next command reads from the disk. Empty when done, else why not.
std::string DropFileCache() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open /proc/sys/vm/drop_caches: ") + std::strerror(errno);
  const bool written = ::write(fd, "3", 1) == 1;
  const int error = errno;
  ::close(fd);
  return written ? "" : std::string("cannot write /proc/sys/vm/drop_caches: ") + std::strerror(error);
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A folder that is not ours, where the checker may still write crc.dat: an
// overlay mount (lower = the folder, so reads still come from its disk;
// upper and work in the cache folder) where mounting works, else a copy in
// the cache folder.
struct Mirror {
  std::string root;
  std::string how;
  std::string scratch;  // removed at the end, once unmounted
  bool mounted = false;
};

Mirror MirrorOf(const std::string& folder, const std::string& cache) {
  std::string name = folder.substr(1);
  std::replace(name.begin(), name.end(), '/', '_');
  Mirror m;
  m.scratch = cache + "/mirror/" + (name.empty() ? "root" : name);
  const std::string mountPoint = m.scratch + "/mnt";
  ::umount2(mountPoint.c_str(), MNT_DETACH);  // left by an interrupted run
  for (const char* part : {"/upper", "/work", "/copy"}) fs::remove_all(m.scratch + part);
  for (const char* part : {"/upper", "/work", "/mnt"}) fs::create_directories(m.scratch + part);
  const std::string options =
      "lowerdir=" + folder + ",upperdir=" + m.scratch + "/upper,workdir=" + m.scratch + "/work";
  if (::mount("overlay", mountPoint.c_str(), "overlay", 0, options.c_str()) == 0) {
    m.root = mountPoint;
    m.mounted = true;
    m.how = "overlay mount " + mountPoint + " (lower " + folder + ", reads from its disk)";
    return m;
  }
  const std::string why = std::strerror(errno);
  m.root = m.scratch + "/copy";
  std::fprintf(stderr, "copying %s to %s ...\n", folder.c_str(), m.root.c_str());
  std::error_code error;
  fs::copy(folder, m.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  m.how = "copy " + m.root + " (overlay mount failed: " + why + ")" +
          (error ? "; the copy stopped early: " + error.message() : "");
  return m;
}

void Remove(const Mirror& m) {
  if (m.mounted && ::umount2((m.scratch + "/mnt").c_str(), 0) != 0) ::umount2((m.scratch + "/mnt").c_str(), MNT_DETACH);
  for (const char* part : {"/upper", "/work", "/copy"}) fs::remove_all(m.scratch + part);
}

// One tree: the scan and the 4 KB floors read `scanRoot`; the checker and
// its floors work in `checkRoot` (the same folder, or its mirror).
struct Tree {
  std::string scanRoot;
  std::string checkRoot;
  std::string how;
  std::vector<std::string> files;     // every regular file, in scanRoot
  std::vector<std::string> programs;  // those the checker reads, in checkRoot
  int64_t bytes = 0;
  int64_t programBytes = 0;
};

// The lists the parallel floors take their files from, made before any timing.
void ListFiles(Tree& t) {
  WalkTree(t.scanRoot, [&](int dir, const std::string& folder, const char* name) {
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    t.files.push_back(folder + "/" + name);
    t.bytes += st.st_size;
    int64_t size = 0;
    const int fd = OpenProgram(dir, name, size);
    if (fd < 0) return;
    ::close(fd);
    t.programs.push_back(t.checkRoot + t.files.back().substr(t.scanRoot.size()));
    t.programBytes += std::min(size, qv::kChecksumCap);
  });
}

struct Figure {
  const char* what;
  std::function<Cost()> run;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
  double bestWall, medianWall, bestCpu, medianCpu;
};

Summary Summarize(const std::vector<Cost>& costs) {
  std::vector<double> wall, cpu;
  for (const Cost& c : costs) {
    wall.push_back(c.wall);
    cpu.push_back(c.cpu);
  }
  return {*std::min_element(wall.begin(), wall.end()), Median(wall), *std::min_element(cpu.begin(), cpu.end()),
          Median(cpu)};
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_tree [--cold] [--rounds N] [--tree FOLDER]... [BIN_DIR] [CACHE_DIR]\n"
               "  --cold         empty the file cache before each measured command (root only)\n"
               "  --rounds N     rounds taken in turns (default 5); best and median are reported\n"
               "  --tree FOLDER  measure FOLDER too (the checker works in an overlay or a copy of it)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool cold = false;
  int rounds = 5;
  std::vector<std::string> others, positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cold") {
      cold = true;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) return Usage();
    } else if (a == "--tree" && i + 1 < argc) {
      std::error_code error;
      const fs::path folder = fs::canonical(argv[++i], error);
      if (error || !fs::is_directory(folder)) {
        std::fprintf(stderr, "bench_tree: %s: not a folder\n", argv[i]);
        return 2;
      }
      others.push_back(folder.string());
    } else if (a.starts_with("-") || positional.size() == 2) {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (cold) {
    if (::geteuid() != 0) {
      std::fprintf(stderr, "bench_tree: --cold needs root: it empties the file cache through "
                           "/proc/sys/vm/drop_caches before each measured command\n");
      return 1;
    }
    const std::string failed = DropFileCache();
    if (!failed.empty()) {
      std::fprintf(stderr, "bench_tree: --cold: %s; the file cache cannot be emptied here "
                           "(a container may forbid it), so no cold figures\n", failed.c_str());
      return 1;
    }
  }

  // Absolute, since the programs are started from the work folder.
  const std::string bin = fs::absolute(positional.size() > 0 ? positional[0] : QV_BIN_DIR).string();
  std::string cache = positional.size() > 1 ? positional[1] : "";
  if (cache.empty() && std::getenv("QV_BENCH_CACHE")) cache = std::getenv("QV_BENCH_CACHE");
  if (cache.empty()) cache = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.cache/quarvex-bench";
  cache = fs::absolute(cache).string();
  fs::create_directories(cache);
  const std::string generated = MakeTree(cache);
  const std::string list = MakeList(cache, generated);
  const std::string work = cache + "/work";
  fs::create_directories(work);
  std::ofstream(work + "/except.txt");
  fs::copy_file(bin + "/qvcheck", work + "/qvcheck", fs::copy_options::overwrite_existing);

  std::vector<Tree> trees(1 + others.size());
  std::vector<Mirror> mirrors;
  trees[0].scanRoot = trees[0].checkRoot = generated;
  trees[0].how = "in place";
  for (size_t i = 0; i < others.size(); ++i) {
    mirrors.push_back(MirrorOf(others[i], cache));
    trees[i + 1].scanRoot = others[i];
    trees[i + 1].checkRoot = mirrors.back().root;
    trees[i + 1].how = mirrors.back().how;
  }

  std::printf("bench_tree, %s, %d rounds taken in turns; %u processors; load average %s at the start\n",
              cold ? "cold: sync and drop_caches=3 before each measured command" : "warm file cache", rounds,
              std::thread::hardware_concurrency(), LoadAverage().c_str());
  for (Tree& t : trees) {
    ListFiles(t);
    // The checker's records must exist before the first Test.
    Run({work + "/qvcheck", t.checkRoot, "/CC", "/CONSOLE"}, work);

    int64_t seen = 0;
    std::vector<Figure> figures = {
        {"bare walk", [&] { return Once([&] { WalkTree(t.scanRoot, [&](int, const std::string&, const char*) { ++seen; }); }); }},
        {"walk + open/read 4 KB", [&] { return Once([&] { WalkAndRead(t.scanRoot, false, 4096); }); }},
        {"16 threads open/read 4 KB", [&] { return Once([&] { ReadInParallel(t.files, 4096); }); }},
        {"console scan (qvscan)", [&] { return Measure({bin + "/qvscan", t.scanRoot, "/TM-", "/CONSOLE"}, work); }},
        {"walk + read checker's", [&] { return Once([&] { WalkAndRead(t.checkRoot, true, qv::kChecksumCap); }); }},
        {"16 threads read checker's", [&] { return Once([&] { ReadInParallel(t.programs, qv::kChecksumCap); }); }},
        {"checker Test", [&] { return Measure({work + "/qvcheck", t.checkRoot, "/TC", "/CONSOLE"}, work); }},
        {"checker Create", [&] { return Measure({work + "/qvcheck", t.checkRoot, "/CC", "/CONSOLE"}, work); }},
    };
    // In turns, round after round: a machine that gets busier part way
    // through burdens every figure alike.
    std::vector<std::vector<Cost>> costs(figures.size());
    for (int round = 0; round < rounds; ++round) {
      std::fprintf(stderr, "%s: round %d of %d\n", t.scanRoot.c_str(), round + 1, rounds);
      for (size_t i = 0; i < figures.size(); ++i) {
        if (cold) {
          const std::string failed = DropFileCache();
          if (!failed.empty()) {
            std::fprintf(stderr, "bench_tree: --cold: %s\n", failed.c_str());
            for (const Mirror& m : mirrors) Remove(m);
            return 1;
          }
        }
        costs[i].push_back(figures[i].run());
      }
    }

    std::printf("\ntree %s: %zu files, %.2f GB\n", t.scanRoot.c_str(), t.files.size(), t.bytes / 1e9);
    std::printf("checker's files: %zu, %.2f GB read; checker works %s\n", t.programs.size(), t.programBytes / 1e9,
                t.how.c_str());
    std::printf("%-26s %21s %21s\n", "", "wall best / median", "cpu best / median");
    std::vector<Summary> s;
    for (size_t i = 0; i < figures.size(); ++i) {
      s.push_back(Summarize(costs[i]));
      std::printf("%-26s %8.3f s %8.3f s %8.3f s %8.3f s\n", figures[i].what, s.back().bestWall, s.back().medianWall,
                  s.back().bestCpu, s.back().medianCpu);
    }
    auto ratio = [&](const char* what, size_t a, size_t b, const char* target) {
      std::printf("%-36s wall %5.2f best, %5.2f median; cpu %5.2f best (target %s)\n", what,
                  s[a].bestWall / s[b].bestWall, s[a].medianWall / s[b].medianWall, s[a].bestCpu / s[b].bestCpu,
                  target);
    };
    ratio("scan / 16-thread 4 KB floor:", 3, 2, "<= 1.3");
    ratio("Test / 16-thread whole-read floor:", 6, 5, "<= 1.3");
    ratio("Create / 16-thread whole-read floor:", 7, 5, "none");
    // Today's warm bars against the one-thread walks; no bar cold.
    ratio("scan / walk + 4 KB:", 3, 1, cold ? "none cold" : "<= 1.5");
    ratio("Test / walk + read checker's:", 6, 4, cold ? "none cold" : "<= 1.3");
    std::fflush(stdout);
  }
  for (const Mirror& m : mirrors) Remove(m);

  if (!cold) {
    const Child listed = Run({bin + "/qvscan", "/@l=" + list, "/TM-", "/CONSOLE"}, work);
    std::printf("\nlist of %d paths: peak RSS %.1f MB (target <= 120), %.3f s\n", kListPaths,
                listed.maxRssKb / 1024.0, listed.seconds);
  }
  std::printf("load average %s at the end\n", LoadAverage().c_str());
  return 0;
}

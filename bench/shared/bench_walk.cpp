// The file walk alone over one folder, with listing ahead off, when slow
// (the programs' rule) and always, taken in turns; cold (root only: the
// file cache is dropped before each measured walk) or warm.
//
//   bench_walk FOLDER [cold|warm] [ROUNDS]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shared/walk.h"

namespace {

// Stops never, says nothing.
class QuietListener : public qv::WalkListener {
 public:
  bool GoOn() override { return true; }
  void EntryPassed() override {}
  void FolderNotRead(const std::string&, int) override { ++notRead; }
  int notRead = 0;
};

// User and system time of the whole process, all its threads included, so work done on other
// threads counts too and the result may exceed the wall time.
double CpuSeconds() {
  struct rusage u;
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool DropFileCache() {
  ::sync();
  // The kernel drops only clean pages, which is why sync() comes first. Without root the open
  // fails, and the stream's state carries that to the return value.
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  // The write is buffered: only after the flush does the state tell whether the kernel accepted
  // it.
  drop.flush();
  return static_cast<bool>(drop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_walk FOLDER [cold|warm] [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool cold = argc > 2 && std::strcmp(argv[2], "cold") == 0;
  // atoi gives 0 for text that is no number; the lower bound of 1 ensures that each mode is
  // measured at least once.
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  // This first drop only tries whether it is permitted. If not, the run goes on warm, and the
  // heading printed at the end says so.
  if (cold && !DropFileCache()) {
    std::fprintf(stderr, "cannot drop the file cache (needs root): measuring warm\n");
    cold = false;
  }
  struct Mode {
    const char* name;
    qv::ListAhead ahead;
    // Larger than any real measurement, so the first round always replaces it.
    double wall = 1e9, cpu = 1e9;
    size_t files = 0;
  };
  std::vector<Mode> modes = {{"ahead off", qv::ListAhead::kOff},
                             {"ahead when slow", qv::ListAhead::kWhenSlow},
                             {"ahead always", qv::ListAhead::kAlways}};
  // An unmeasured walk fills the cache, so that the mode measured first does not pay for it.
  if (!cold) {
    QuietListener listener;
    qv::ScanFiles files;
    qv::CollectFiles(folder, false, listener, files, qv::WalkScope::kAcrossFileSystems, qv::ListAhead::kOff);
  }
  // Each round runs all the modes, so a change in the machine's load during the run falls on all
  // of them and not on one.
  for (int round = 0; round < rounds; ++round) {
    for (Mode& mode : modes) {
      // Done before both clocks are read, so the drop is not part of the measurement.
      if (cold) DropFileCache();
      QuietListener listener;
      qv::ScanFiles files;
      const double cpu = CpuSeconds();
      const auto began = std::chrono::steady_clock::now();
      qv::CollectFiles(folder, false, listener, files, qv::WalkScope::kAcrossFileSystems, mode.ahead);
      // The best round counts: 1.2, 0.9 and 1.0 s give 0.9. Wall and CPU minima are kept apart and
      // may come from different rounds.
      mode.wall = std::min(mode.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      mode.cpu = std::min(mode.cpu, CpuSeconds() - cpu);
      mode.files = files.ScanFileList.size();
    }
  }
  std::printf("%s, %s, best of %d:\n", folder.c_str(), cold ? "cold" : "warm", rounds);
  for (const Mode& mode : modes)
    std::printf("  %-16s %8.3f s wall %8.3f s cpu  %zu files\n", mode.name, mode.wall, mode.cpu, mode.files);
  return 0;
}

// The other user of the race tests: swaps two entries of a folder it owns
// (a real folder and a symbolic link to somewhere else) with
// renameat2(RENAME_EXCHANGE), so that a program walking or acting on the
// folder by name would land outside its tree.
//
//   race_swapper loop A B SECONDS          swap again and again
//   race_swapper inotify WATCH A B SECONDS swap once, right after WATCH is read
//
// Prints "ready" once set up; ends after SECONDS at the latest. Exit status
// 0, or 2 when the inotify event never came.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t stop = 0;

void OnTerm(int) { stop = 1; }

bool Swap(const char* a, const char* b) {
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: race_swapper loop A B SECONDS | inotify WATCH A B SECONDS\n");
    return 64;
  }
  ::signal(SIGTERM, OnTerm);
  const bool loop = std::strcmp(argv[1], "loop") == 0;
  const double seconds = std::atof(argv[loop ? 4 : 5]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

  if (loop) {
    std::printf("ready\n");
    std::fflush(stdout);
    long swaps = 0;
    while (!stop && std::chrono::steady_clock::now() < end) {
      if (Swap(argv[2], argv[3])) ++swaps;
    }
    std::fprintf(stderr, "%ld swaps\n", swaps);
    return 0;
  }

  int in = ::inotify_init1(IN_CLOEXEC);
  if (in < 0 || ::inotify_add_watch(in, argv[2], IN_ACCESS | IN_CLOSE_NOWRITE) < 0) {
    std::perror("inotify");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (!stop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 2;
    struct pollfd p = {in, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      Swap(argv[3], argv[4]);
      return 0;
    }
  }
  return 2;
}

// Test helper: maps each named file (or character device) read-only into
// memory (twice with "--twice" before it), optionally unlinks it after
// mapping ("--unlink" before it), writes "ready" on standard output and waits
// to be killed. It ends itself when its parent ends or after two minutes, so
// a failed test leaves nothing behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static bool MapFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A character device (it has no size) is mapped one page long.
  if (fstat(fd, &st) != 0 || (st.st_size == 0 && !S_ISCHR(st.st_mode))) {
    close(fd);
    return false;
  }
  const size_t length = S_ISCHR(st.st_mode) ? 4096 : static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  return view != MAP_FAILED;
}

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  alarm(120);
  bool twice = false;
  bool unlinkAfter = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--twice") == 0) {
      twice = true;
      continue;
    }
    if (std::strcmp(argv[i], "--unlink") == 0) {
      unlinkAfter = true;
      continue;
    }
    if (!MapFile(argv[i]) || (twice && !MapFile(argv[i]))) {
      std::fprintf(stderr, "cannot map %s\n", argv[i]);
      return 2;
    }
    if (unlinkAfter) unlink(argv[i]);
    twice = unlinkAfter = false;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

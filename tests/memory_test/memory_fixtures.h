// What the memory-test tests share: a helper process that keeps files mapped,
// a lock that keeps helper-using tests of concurrently running test programs
// apart (a cure run ends every process holding an infected module), and
// crafted Win32 programs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

// Held for the whole of a test that runs a helper.
class HelperLock {
 public:
  HelperLock() {
    std::string path = (std::filesystem::temp_directory_path() / "qv-memory-test.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~HelperLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HelperLock(const HelperLock&) = delete;
  HelperLock& operator=(const HelperLock&) = delete;

 private:
  int fd_ = -1;
};

// qv_map_helper, started with `arguments` and waited for until its files are
// mapped. Killed and reaped on destruction unless already reaped.
class MapHelper {
 public:
  explicit MapHelper(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> args{QV_MAP_HELPER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int error = ::posix_spawn(&pid_, QV_MAP_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (error != 0) {
      ::close(pipeFds[0]);
      throw std::runtime_error("cannot start the map helper");
    }
    std::string said;
    char c;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1)
      said.push_back(c);
    ::close(pipeFds[0]);
    if (said != "ready\n") {
      Kill();
      throw std::runtime_error("the map helper did not get ready");
    }
  }
  ~MapHelper() { Kill(); }
  MapHelper(const MapHelper&) = delete;
  MapHelper& operator=(const MapHelper&) = delete;

  uint32_t pid() const { return static_cast<uint32_t>(pid_); }

  // Waits up to `timeoutMs` for the helper to end and reaps it; true when it
  // ended, with the signal that ended it (0 for a normal exit) in `signal`.
  bool WaitEnded(int timeoutMs, int& signal) {
    if (reaped_) {
      signal = signal_;
      return true;
    }
    for (int waited = 0;; waited += 10) {
      int status = 0;
      pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        reaped_ = true;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        signal = signal_;
        return true;
      }
      if (waited >= timeoutMs) return false;
      ::usleep(10000);
    }
  }

  // True while the helper has not ended.
  bool Running() {
    int signal;
    return !WaitEnded(0, signal);
  }

  // Ends the helper and reaps it, so its identifier names no process.
  void Kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    int signal;
    WaitEnded(10000, signal);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int signal_ = 0;
};

// The entry-point bytes of the shipped Win32 record "Win95.CIH-Killer.1373"
// (pattern 55817C24F8****F7BF723AE8********5DB8), the wildcards filled in.
inline constexpr uint8_t kCihKillerEntry[] = {0x55, 0x81, 0x7C, 0x24, 0xF8, 0x11, 0x22, 0xF7, 0xBF,
                                              0x72, 0x3A, 0xE8, 0x33, 0x44, 0x55, 0x66, 0x5D, 0xB8};
inline constexpr const char* kCihKillerName = "Win95.CIH-Killer.1373";

// The shipped whole-file record "Trojan Horse.Win32/StartPage.48128".
inline constexpr const char* kStartPageName = "Trojan Horse.Win32/StartPage.48128";
inline constexpr uint64_t kStartPageByteSum = 1176851;
inline constexpr size_t kStartPageLength = 11776;

inline constexpr size_t kEntryPoint = 0x100;

// A minimal Win32 program of `size` bytes: "MZ", the new-style header at 64
// holding "PE\0\0", the entry point at kEntryPoint (taken as a file offset).
// With `infected` the CIH-Killer bytes stand at the entry point; with `upx`
// the section mark of a UPX-packed program stands at offset 412.
inline std::string CraftedWin32(size_t size, bool infected, bool upx = false) {
  std::string file(size, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  file[60] = 64;
  file.replace(64, 4, std::string("PE\0\0", 4));
  file[64 + 40] = static_cast<char>(kEntryPoint & 0xFF);
  file[64 + 41] = static_cast<char>(kEntryPoint >> 8);
  if (infected)
    for (size_t i = 0; i < sizeof kCihKillerEntry; ++i) file[kEntryPoint + i] = static_cast<char>(kCihKillerEntry[i]);
  if (upx) file.replace(412, 7, std::string("\x80\x00\x00\xE0UPX", 7));
  return file;
}

// `file` grown to `length` bytes and filled from offset 1024 on so that its
// bytes add up to `sum` (the whole-file fingerprint of a checksum record).
inline std::string WithFingerprint(std::string file, size_t length, uint64_t sum) {
  file.resize(length, '\0');
  uint64_t have = 0;
  for (unsigned char c : file) have += c;
  if (have > sum) throw std::runtime_error("fingerprint below the file's own sum");
  uint64_t missing = sum - have;
  for (size_t i = 1024; i < length && missing > 0; ++i) {
    unsigned room = 255u - static_cast<unsigned char>(file[i]);
    unsigned add = missing < room ? static_cast<unsigned>(missing) : room;
    file[i] = static_cast<char>(static_cast<unsigned char>(file[i]) + add);
    missing -= add;
  }
  if (missing != 0) throw std::runtime_error("fingerprint out of reach");
  return file;
}

inline std::string StartPageFile(bool alsoWin32Infected) {
  return WithFingerprint(CraftedWin32(1024, alsoWin32Infected), kStartPageLength, kStartPageByteSum);
}

}  // namespace qv::test

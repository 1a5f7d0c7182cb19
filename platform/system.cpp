/*
 * Answers questions about the process's surroundings: where its program lies, whether a display is
 * named and really answers, and whether a path is missing. The display checks read the environment
 * on every call, turn the Wayland or X11 name into a socket address and try to connect, closing
 * the socket again without sending anything. The program folder comes from one reader behind two
 * functions, one giving an empty string on failure and the other printing the reason.
 */
#include "platform/system.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/descriptor.h"
#include "platform/result.h"

namespace qv::platform {
namespace {

// An unset variable and an empty one read the same, so callers need only test for empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Connects a non-blocking socket and waits up to `timeoutMs` for the answer.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs) {
  if (::connect(fd, address, length) == 0) return true;
  // A full listen queue still means someone is listening.
  if (errno == EAGAIN) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  // Being writable only means the attempt is over; SO_ERROR tells a connection from a refusal.
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// `abstract`: the name lives in the abstract namespace, not the file system.
bool UnixSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t offset = abstract ? 1 : 0;
  // The name must leave one byte of `sun_path` over: for the leading zero of an abstract name, or
  // for the closing zero of a path.
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // An abstract name is compared by its exact length, so a closing zero must not be counted there,
  // while a path includes it.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                            (abstract ? 0 : 1));
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  return fd.IsOpen() && ConnectWithin(fd.Get(), reinterpret_cast<sockaddr*>(&address), length, 2000);
}

bool TcpPortAnswers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
  bool ok = false;
  for (addrinfo* a = list; a != nullptr && !ok; a = a->ai_next) {
    // Each address gets its own socket and its own wait of up to two seconds, so a host with
    // several silent addresses takes correspondingly longer.
    Descriptor fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd.IsOpen()) continue;
    ok = ConnectWithin(fd.Get(), a->ai_addr, a->ai_addrlen, 2000);
  }
  ::freeaddrinfo(list);
  return ok;
}

// DISPLAY is "[protocol/][host]:number[.screen]"; no host (or "unix") means
// the local socket of display `number`, any other host its TCP port 6000 + number.
bool X11DisplayAnswers(const std::string& display) {
  size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  // A socket path given whole ("/path/to/socket:0").
  if (display.front() == '/' && UnixSocketAnswers(display, false)) return true;
  std::string host = display.substr(0, colon);
  std::string protocol;
  if (size_t slash = host.find('/'); slash != std::string::npos) {
    protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
  }
  std::string digits;
  for (size_t i = colon + 1; i < display.size() && display[i] >= '0' && display[i] <= '9'; ++i)
    digits.push_back(display[i]);
  // At most five digits keep std::stoi within the range of int.
  if (digits.empty() || digits.size() > 5) return false;
  int number = std::stoi(digits);
  // An explicit "tcp" with no host skips the local socket: "tcp/:1" goes to localhost, port 6001,
  // while ":1" tries the socket X1, first by its abstract name and then as a file.
  if ((host.empty() && protocol != "tcp") || host == "unix" || protocol == "unix") {
    std::string socket = "/tmp/.X11-unix/X" + digits;
    return UnixSocketAnswers(socket, true) || UnixSocketAnswers(socket, false);
  }
  // The highest port is 65535, which is 6000 + 59535.
  if (number > 59535) return false;
  return TcpPortAnswers(host.empty() ? "localhost" : host, 6000 + number);
}

// `name` must not be empty, since its first character is read; DisplayReachable checks that. A
// relative name is looked up in XDG_RUNTIME_DIR and cannot be resolved without it.
bool WaylandDisplayAnswers(const std::string& name) {
  if (name.front() == '/') return UnixSocketAnswers(name, false);
  std::string folder = Environment("XDG_RUNTIME_DIR");
  if (folder.empty()) return false;
  return UnixSocketAnswers(folder + "/" + name, false);
}

// The folder of the running program, ending in "/"; a failure names
// /proc/self/exe.
Result<std::string> ReadProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Fail(errno, "/proc/self/exe");
    // readlink cuts a long path off silently, so a completely filled buffer may hold only part of
    // it; the read is then repeated with twice the room.
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      const size_t slash = path.rfind('/');
      // The kernel always answers with an absolute path; anything else is no answer.
      if (path.empty() || path[0] != '/' || slash == std::string::npos) return Fail(ENOENT, "/proc/self/exe");
      return path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ProgramFolder() { return ReadProgramFolder().ValueOr({}); }

bool ProgramFolderKnown() {
  const Result<std::string> folder = ReadProgramFolder();
  if (folder) return true;
  std::fprintf(stderr, "Cannot tell the program's own folder (%s); not starting.\n",
               folder.failure().Text().c_str());
  return false;
}

bool InSafeMode() { return false; }

bool HasDisplay() { return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty(); }

// A Wayland display that does not answer is no final no: the X11 one is still tried.
bool DisplayReachable() {
  std::string wayland = Environment("WAYLAND_DISPLAY");
  if (!wayland.empty() && WaylandDisplayAnswers(wayland)) return true;
  std::string x = Environment("DISPLAY");
  return !x.empty() && X11DisplayAnswers(x);
}

// Only a name that does not exist counts as missing; a failure such as denied access gives false.
// Since stat follows links, a link whose target is gone counts as missing too.
bool PathMissing(const std::string& path) {
  struct stat st;
  if (path.empty()) return true;
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace qv::platform

// Helper threads that never take a signal: handlers (Ctrl+C, termination)
// keep running on the program's own thread, which holds them off where it
// must (while it writes the console's buffer, for one).
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace qv::platform {

// Starts `body` on a new thread named `name` (as /proc/PID/task/*/comm shows
// it) with every signal blocked. Throws std::system_error as std::thread does.
template <typename Body>
std::thread StartQuietThread(Body&& body, const char* name) {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread;
  try {
    thread = std::thread(std::forward<Body>(body));
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Named here, so the name is there as soon as the thread is.
  ::pthread_setname_np(thread.native_handle(), name);
  return thread;
}

}  // namespace qv::platform

// Whether a loop waits on the disk, so that helper threads working ahead of
// it start only where they pay: on a warm file cache one thread is faster
// and leaves the other processors to the rest of the machine.
#pragma once

#include <chrono>

namespace qv {

// When the threads that work ahead of a loop (listing folders, opening
// files) run.
enum class AheadMode {
  kOff,
  // Once the loop is seen waiting on the disk (DiskWaits).
  kWhenSlow,
  // From the start (tests and benchmarks).
  kAlways,
};

// Counts the loop's items that waited on the disk: an item that took longer
// than kSlow while the thread slept (gave up the processor to wait) waited
// for the disk or the network, not for a processor on a busy machine.
class DiskWaits {
 public:
  static constexpr std::chrono::microseconds kSlow{500};
  static constexpr int kItemsToStart = 3;

  // `itemsToStart`: how many items must have waited; fewer where one item
  // is large (a whole folder) and a warm one never sleeps.
  explicit DiskWaits(int itemsToStart = kItemsToStart);

  // Before an item: what happens between items (the user interface's
  // events, status updates) is never charged to the next one.
  void Begin();
  // After it: true once `itemsToStart` items waited.
  bool Waiting();

 private:
  std::chrono::steady_clock::time_point began_;
  long sleeps_ = 0;  // of this thread, when the item began
  int waited_ = 0;
  int itemsToStart_;
};

}  // namespace qv

// Opening files ahead of the loop that examines them. A few threads open the
// next entries of the loop's list beneath their open folders, exactly as the
// loop would, and start the reads of their first bytes into the page cache,
// so that the disk has requests in flight while the loop is busy with the
// files before. The loop takes each file's descriptor in the order queued
// and reads through it as it always did; nothing else of the loop changes.
//
// Bounded: a fixed number of files queued and not yet taken (each holds a
// file descriptor and may hold its folder's), within the open-file limit,
// and a fixed number of bytes started per file. Everything queued is opened
// by the time the loop takes it or the stage ends; nothing is queued but by
// the loop. Destroying the stage ends its threads and closes every descriptor
// it still holds.
//
// One thread (the loop's) queues, publishes and takes; the stage's own
// threads only open and start reads. A file handed over is only a
// descriptor: its kind, size and link count are for the taker to check with
// its own fstat, which also tells a file removed or replaced since the open
// (no link left), so that the taker can open the entry again itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/descriptor.h"
#include "platform/files.h"

namespace qv {

// An open folder, shared by the loop and the files queued in it.
using SharedFolder = std::shared_ptr<const platform::Descriptor>;

struct PrefetchOptions {
  // Threads that open files; they mostly wait on the disk.
  int threads = 16;
  // Files queued and not yet taken, at most.
  int filesAhead = 128;
  // Bytes read ahead from the start of each file opened (0: open only).
  int64_t bytesPerFile = 65536;
  // Bytes read ahead at the end of a file longer than bytesPerFile.
  int64_t tailBytes = 0;
  // How an entry is opened, as the loop's own open does it.
  platform::EntryOpen entryOpen = platform::EntryOpen::kLinkToRegularFile;
};

class Prefetch {
 public:
  // Starts the threads. A stage that could start none, or whose bound the
  // open-file limit leaves no room for, is not Running: the loop then opens
  // its files itself.
  explicit Prefetch(const PrefetchOptions& options);
  ~Prefetch();
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;

  bool Running() const { return !threads_.empty(); }

  // Queued and not yet taken.
  size_t Queued() const { return static_cast<size_t>(tail_ - head_); }
  // Room for more files in the queue.
  size_t Room() const { return capacity_ - Queued(); }
  // The queue's bound.
  size_t Capacity() const { return capacity_; }
  // Whether it is time to queue more: the queue is empty, or has room for a
  // batch (queuing file by file would wake a thread for every file).
  bool WantsMore() const { return Queued() == 0 || Room() >= capacity_ / 4; }

  // Queues the entry `name` of `folder` (a null or closed folder: nothing is
  // opened) behind every file queued before, with `key` and `tag` for the
  // taker to recognise it by. Requires Room() > 0 (nothing is queued
  // without). Not opened before Publish.
  void Add(SharedFolder folder, std::string_view name, size_t key, int tag);
  // Hands the files queued since the last call to the threads.
  void Publish();
  // When WantsMore, calls `queue(j)` for the entries j = next, next + 1, ...
  // before `end` while there is room (it Adds entry j or passes it over),
  // then publishes them. Returns the entry it got to.
  template <typename QueueEntry>
  size_t TopUp(size_t next, size_t end, QueueEntry&& queue) {
    if (!WantsMore()) return next;
    for (; next < end && Room() > 0; ++next) queue(next);
    Publish();
    return next;
  }

  // The oldest file queued, once its open was tried.
  struct Taken {
    platform::Descriptor file;  // closed when the open failed or nothing was opened
    SharedFolder folder;
    size_t key = 0;
    int tag = 0;
    // False when the queue did not hold the file the loop is at.
    bool inStep = true;
  };
  // Takes the oldest file queued (published or not; one not yet published
  // is published first), which must be the one queued with `key`: the loop
  // and the queue go in step. One no thread has come to yet is opened by the
  // caller at once. Any other file, or none, is a fault of the loop: a debug
  // build stops there; otherwise everything queued is let go and nothing is
  // handed over (inStep false), so that the loop opens its entry itself and
  // queues again from the next, rather than test one file under another's
  // name.
  Taken TakeNext(size_t key);
  // Takes and lets go of every file queued.
  void DropQueued();

 private:
  struct Slot {
    SharedFolder folder;
    std::string name;
    size_t key = 0;
    int tag = 0;
    platform::Descriptor file;
    std::atomic<uint32_t> done{0};
  };

  Taken TakeOldest();
  void Work();
  // Wakes a thread when all sleep and files past `claimed` wait.
  void WakeOneIfBehind(uint64_t claimed);
  void Wake();
  void Open(Slot& slot, bool readAhead) const;

  size_t capacity_ = 0;
  int64_t bytesPerFile_ = 0;
  int64_t tailBytes_ = 0;
  platform::EntryOpen entryOpen_ = platform::EntryOpen::kLinkToRegularFile;
  std::unique_ptr<Slot[]> slots_;
  // The loop's side: next to take, next to fill.
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
  // Published to the threads, and claimed by one of them.
  std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> claimed_{0};
  // Threads waiting for work wait on wake_; each wake changes it.
  std::atomic<uint32_t> wake_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> takerWaiting_{false};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace qv

#include "shared/prefetch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/quiet_thread.h"

namespace qv {
namespace {

// Descriptors left to what the rest of the program opens later (the walk's
// folders, the log, the libraries' own), beside those already in use, when
// the open-file limit is shared with the stage.
constexpr rlim_t kDescriptorsKept = 64;

// An open slower than this waited on the disk rather than the cache.
constexpr std::chrono::microseconds kSlowOpen(50);

// Descriptors this process holds now (0 when /proc cannot tell).
rlim_t DescriptorsInUse() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  rlim_t n = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++n;
  ::closedir(dir);
  // Not the listing's own.
  return n > 0 ? n - 1 : 0;
}

// How many files may be queued within the open-file limit, besides the
// descriptors in use: each holds its own descriptor and may hold its
// folder's.
size_t QueueBound(int filesAhead) {
  size_t bound = static_cast<size_t>(std::max(filesAhead, 0));
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t used = DescriptorsInUse() + kDescriptorsKept;
    const rlim_t room = limit.rlim_cur > used ? (limit.rlim_cur - used) / 2 : 0;
    bound = std::min<size_t>(bound, static_cast<size_t>(room));
  }
  return bound;
}

}  // namespace

Prefetch::Prefetch(const PrefetchOptions& options)
    : capacity_(QueueBound(options.filesAhead)),
      bytesPerFile_(std::max<int64_t>(options.bytesPerFile, 0)),
      tailBytes_(std::max<int64_t>(options.tailBytes, 0)),
      entryOpen_(options.entryOpen) {
  // Fewer than two files ahead would only add a handover to every open.
  if (capacity_ < 2 || options.threads < 1) {
    capacity_ = 0;
    return;
  }
  slots_ = std::make_unique<Slot[]>(capacity_);
  const int threads = std::min<int>(options.threads, static_cast<int>(capacity_));
  threads_.reserve(static_cast<size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.push_back(platform::StartQuietThread([this] { Work(); }, "qv-open-ahead"));
  } catch (const std::system_error&) {
    // Fewer threads than asked still work; none leaves the loop to itself.
    if (threads_.empty()) capacity_ = 0;
  }
}

Prefetch::~Prefetch() {
  stop_.store(true);
  wake_.fetch_add(1);
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  // The slots' descriptors and folders are closed with them.
}

void Prefetch::Add(SharedFolder folder, std::string_view name, size_t key, int tag) {
  if (Room() == 0) return;
  Slot& slot = slots_[tail_ % capacity_];
  slot.folder = std::move(folder);
  slot.name.assign(name);
  slot.key = key;
  slot.tag = tag;
  slot.file.Reset();
  slot.done.store(0, std::memory_order_relaxed);
  ++tail_;
}

void Prefetch::Publish() {
  if (published_.load(std::memory_order_relaxed) == tail_) return;
  published_.store(tail_);
  WakeOneIfBehind(claimed_.load());
}

void Prefetch::WakeOneIfBehind(uint64_t claimed) {
  // A thread awake comes to the next file anyway (it looks again before it
  // sleeps): one is woken when all sleep.
  const int sleeping = sleepers_.load();
  if (sleeping == 0 || claimed >= published_.load()) return;
  if (sleeping < static_cast<int>(threads_.size())) return;
  Wake();
}

void Prefetch::Wake() {
  wake_.fetch_add(1);
  wake_.notify_one();
}

Prefetch::Taken Prefetch::TakeNext(size_t key) {
  if (Queued() > 0) {
    Taken taken = TakeOldest();
    if (taken.key == key) return taken;
  }
  assert(false && "the loop took a file it had not queued");
  DropQueued();
  Taken none;
  none.inStep = false;
  return none;
}

Prefetch::Taken Prefetch::TakeOldest() {
  if (published_.load(std::memory_order_relaxed) <= head_) Publish();
  Slot& slot = slots_[head_ % capacity_];
  uint64_t unclaimed = head_;
  if (slot.done.load(std::memory_order_acquire) == 0 &&
      claimed_.compare_exchange_strong(unclaimed, head_ + 1, std::memory_order_acq_rel)) {
    // No thread has come to it yet (the threads are busy, or the machine
    // is): opened here at once rather than waited for, and read at once.
    Open(slot, false);
    slot.done.store(1, std::memory_order_relaxed);
  }
  if (slot.done.load(std::memory_order_acquire) == 0) {
    // A short spin first: a warm file is opened in a few microseconds, and a
    // sleep costs more than that.
    for (int i = 0; i < 100 && slot.done.load(std::memory_order_acquire) == 0; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (slot.done.load(std::memory_order_acquire) == 0) {
      takerWaiting_.store(true);
      while (slot.done.load() == 0) slot.done.wait(0);
      takerWaiting_.store(false, std::memory_order_relaxed);
    }
  }
  Taken taken;
  taken.file = std::move(slot.file);
  taken.folder = std::move(slot.folder);
  taken.key = slot.key;
  taken.tag = slot.tag;
  ++head_;
  return taken;
}

void Prefetch::DropQueued() {
  while (Queued() > 0) TakeOldest();
}

void Prefetch::Open(Slot& slot, bool readAhead) const {
  if (!slot.folder || !slot.folder->IsOpen()) return;
  // The loop's own open: beneath the folder, a link followed only to a
  // regular file, a FIFO not waited on.
  slot.file = platform::OpenForReadingAt(slot.folder->Get(), slot.name.c_str(), entryOpen_).ValueOr({});
  // Starts the reads without waiting for them, and only on a regular file
  // (nothing is taken from a FIFO or a device): the taker's own reads then
  // find the bytes in the cache or on their way.
  if (!readAhead || !slot.file.IsOpen()) return;
  const int fd = slot.file.Get();
  if (bytesPerFile_ > 0 && ::readahead(fd, 0, static_cast<size_t>(bytesPerFile_)) != 0) return;
  if (tailBytes_ == 0) return;
  // The end of a longer file too; its length without a stat call, which is
  // the taker's to make (the file offset moved is not used: readers read at
  // offsets).
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end > bytesPerFile_) {
    const off_t from = std::max<off_t>(bytesPerFile_, end - tailBytes_);
    ::readahead(fd, from, static_cast<size_t>(end - from));
  }
}

void Prefetch::Work() {
  for (;;) {
    uint64_t claim = claimed_.load(std::memory_order_relaxed);
    for (;;) {
      if (stop_.load(std::memory_order_relaxed)) return;
      if (claim < published_.load(std::memory_order_acquire)) {
        if (claimed_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) break;
        continue;
      }
      // Nothing to do: sleep until the loop publishes more or the stage ends.
      const uint32_t wake = wake_.load();
      sleepers_.fetch_add(1);
      if (!stop_.load() && claimed_.load() >= published_.load()) wake_.wait(wake);
      sleepers_.fetch_sub(1);
      claim = claimed_.load(std::memory_order_relaxed);
    }
    Slot& slot = slots_[claim % capacity_];
    const auto start = std::chrono::steady_clock::now();
    Open(slot, true);
    slot.done.store(1);
    // An open that waited on the disk: another thread helps while files
    // wait. Opens from the cache are left to the threads awake, so that a
    // warm scan does not wake every thread for every batch.
    if (std::chrono::steady_clock::now() - start > kSlowOpen && sleepers_.load() > 0 &&
        claim + 1 < published_.load())
      Wake();
    if (takerWaiting_.load()) slot.done.notify_all();
  }
}

}  // namespace qv

#include "shared/disk_waits.h"

#include <sys/resource.h>

namespace qv {
namespace {

// How often the calling thread has given up the processor to wait.
long SleepsOfThisThread() {
  struct rusage usage;
  return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

}  // namespace

DiskWaits::DiskWaits(int itemsToStart) : itemsToStart_(itemsToStart) {}

void DiskWaits::Begin() {
  sleeps_ = SleepsOfThisThread();
  began_ = std::chrono::steady_clock::now();
}

bool DiskWaits::Waiting() {
  // Only a slow item is looked at further: a fast one costs no more system
  // call.
  if (std::chrono::steady_clock::now() - began_ <= kSlow) return false;
  return SleepsOfThisThread() != sleeps_ && ++waited_ >= itemsToStart_;
}

}  // namespace qv

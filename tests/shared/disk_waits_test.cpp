// Telling a loop that waits on the disk from one that is merely busy.
#include "shared/disk_waits.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace qv {
namespace {

// Items that sleep as a read from a cold disk does count, from the
// kItemsToStart-th on; items that keep the processor busy as long never do
// (a busy machine is no reason for more threads).
TEST(DiskWaits, CountsOnlySlowItemsDuringWhichTheThreadSlept) {
  DiskWaits disk;
  for (int i = 0; i < 20; ++i) {
    disk.Begin();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < end) {
    }
    EXPECT_FALSE(disk.Waiting()) << "busy item " << i;
  }
  for (int i = 1; i <= DiskWaits::kItemsToStart; ++i) {
    disk.Begin();
    ::usleep(2000);
    EXPECT_EQ(disk.Waiting(), i == DiskWaits::kItemsToStart) << "sleeping item " << i;
  }
}

// What the loop does between items (the user interface's events, which may
// sleep) is no wait of the next item: only sleeps from Begin to Waiting
// count. Busy slow items follow sleeps between them.
TEST(DiskWaits, SleepsBetweenItemsAreNotCounted) {
  DiskWaits disk(1);
  for (int i = 0; i < 10; ++i) {
    ::usleep(2000);
    disk.Begin();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < end) {
    }
    EXPECT_FALSE(disk.Waiting()) << "item " << i;
  }
}

}  // namespace
}  // namespace qv

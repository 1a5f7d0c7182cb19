/*
 * Holds one open regular file and serves reads of it from buffers for its start, its end and a few
 * small windows elsewhere. Tail and Window first ask Kept whether bytes already read cover the
 * request; what is missing there or in Prefix goes through CountedRead, which keeps the counters
 * and the last error. Callers get pointers into these buffers, not copies, so a later call that
 * refills the same buffer changes the bytes under an older pointer.
 */
#include "scanner/engine/scan_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dirfd.h"
#include "platform/files.h"

namespace qv {

bool NamesNoFile(int error) {
  // EISDIR: a link that leads to a folder.
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP || error == EISDIR;
}

ScanFile::ScanFile(platform::Descriptor fd, std::string_view pathText) { Take(std::move(fd), pathText); }

ScanFile::~ScanFile() { Close(); }

bool ScanFile::Borrow(int fd, std::string_view pathText) {
  Close();
  // Close has already run, so a refused descriptor leaves the object closed rather than on its
  // former file.
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fd_ = fd;
  path_ = pathText;
  size_ = static_cast<int64_t>(st.st_size);
  executeBit_ = platform::HasExecuteBit(st.st_mode);
  unlinked_ = st.st_nlink == 0;
  identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool ScanFile::Take(platform::Descriptor fd, std::string_view pathText) {
  // Not open: `fd` is closed as it goes out of scope.
  if (!Borrow(fd.Get(), pathText)) return false;
  // Ownership moves only after Borrow, whose Close resets owned_: stored earlier, the new
  // descriptor would itself be closed.
  owned_ = std::move(fd);
  return true;
}

platform::Status ScanFile::Open(const std::string& path) {
  Close();
  // A FIFO opens without waiting and is refused below; a link is followed
  // only to a regular file.
  platform::Result<platform::Descriptor> fd = platform::OpenForReading(path);
  if (!fd) return fd.failure();
  struct stat st;
  if (::fstat(fd->Get(), &st) != 0) return platform::Fail(errno, path);
  if (!S_ISREG(st.st_mode)) return platform::Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
  fd_ = fd->Get();
  owned_ = std::move(*fd);
  path_ = path;
  size_ = static_cast<int64_t>(st.st_size);
  executeBit_ = platform::HasExecuteBit(st.st_mode);
  return {};
}

void ScanFile::Close() {
  // The buffers are not wiped; the zero lengths and offsets of -1 set below keep Kept from serving
  // the former file's bytes.
  owned_.Reset();
  fd_ = -1;
  path_ = {};
  size_ = -1;
  unlinked_ = false;
  readError_ = 0;
  bytesRead_ = 0;
  readCount_ = 0;
  prefixLength_ = 0;
  prefixEnded_ = false;
  tailOffset_ = -1;
  tailLength_ = 0;
  nextSlot_ = 0;
  for (Slot& slot : slots_) slot.offset = -1;
}

int64_t ScanFile::ReadAt(void* buffer, size_t count, int64_t offset) const {
  return platform::ReadFullyAt(fd_, buffer, count, offset).ValueOr(-1);
}

int64_t ScanFile::CountedRead(void* buffer, size_t count, int64_t offset) {
  const platform::Result<int64_t> got = platform::ReadFullyAt(fd_, buffer, count, offset);
  ++readCount_;
  if (!got) {
    // A later read that succeeds leaves this value in place; only Close clears it.
    readError_ = got.code();
    return -1;
  }
  if (*got > 0) bytesRead_ += *got;
  return *got;
}

int64_t ScanFile::Prefix(int64_t count, const uint8_t*& data) {
  data = prefix_;
  if (fd_ < 0) return -1;
  count = std::clamp<int64_t>(count, 0, kPrefixCapacity);
  if (count > prefixLength_ && !prefixEnded_) {
    // The first read takes a small file whole, so that no later request
    // needs a read of its own; of a larger one, what recognition looks at.
    const int64_t first = size_ <= kPrefixCapacity ? size_ : kFirstRead;
    // For a 20,000-byte file, Prefix(100) reads 4,096 bytes, and a later Prefix(6000) adds the
    // 1,904 from offset 4,096 on.
    const int64_t upTo = prefixLength_ == 0 ? std::max(count, first) : count;
    const int64_t want = upTo - prefixLength_;
    const int64_t got = CountedRead(prefix_ + prefixLength_, static_cast<size_t>(want), prefixLength_);
    if (got < 0) return -1;
    prefixLength_ += got;
    // A short read ends the growth: larger requests then get what is kept, without another read.
    if (got < want) prefixEnded_ = true;
  }
  return std::min(count, prefixLength_);
}

const uint8_t* ScanFile::Kept(int64_t offset, int64_t count) const {
  if (offset < 0) return nullptr;
  // A range must lie wholly in one buffer; one that runs from the kept start into the kept tail
  // counts as not kept.
  if (offset + count <= prefixLength_) return prefix_ + offset;
  if (tailOffset_ >= 0 && offset >= tailOffset_ && offset + count <= tailOffset_ + tailLength_)
    return tail_ + (offset - tailOffset_);
  for (const Slot& slot : slots_)
    if (slot.offset >= 0 && offset >= slot.offset && offset + count <= slot.offset + slot.length)
      return slot.bytes + (offset - slot.offset);
  return nullptr;
}

int64_t ScanFile::Tail(int64_t count, const uint8_t*& data) {
  data = tail_;
  if (fd_ < 0) return -1;
  // For a 3,000-byte file, a request for 10,000 becomes 3,000 at offset 0, so the offset below
  // cannot go negative.
  count = std::clamp<int64_t>(count, 0, std::min(kTailCapacity, size_));
  const int64_t offset = size_ - count;
  if (const uint8_t* kept = Kept(offset, count)) {
    data = kept;
    return count;
  }
  const int64_t got = CountedRead(tail_, static_cast<size_t>(count), offset);
  if (got < 0) {
    // The failed read may have overwritten part of the buffer, so its former range is no longer
    // offered.
    tailOffset_ = -1;
    return -1;
  }
  tailOffset_ = offset;
  tailLength_ = got;
  return got;
}

int64_t ScanFile::Window(int64_t offset, int64_t count, const uint8_t*& data) {
  data = slots_[0].bytes;
  if (fd_ < 0 || offset < 0) return -1;
  count = std::clamp<int64_t>(count, 0, kWindowCapacity);
  if (const uint8_t* kept = Kept(offset, count)) {
    data = kept;
    return count;
  }
  Slot& slot = slots_[nextSlot_];
  // Slots are refilled in turn, so a window's pointer holds until the fourth further miss, which
  // reuses its slot.
  nextSlot_ = (nextSlot_ + 1) % kSlots;
  const int64_t got = CountedRead(slot.bytes, static_cast<size_t>(count), offset);
  if (got < 0) {
    slot.offset = -1;
    return -1;
  }
  slot.offset = offset;
  // The length actually read is kept, so Kept does not offer bytes past it; repeating a request
  // cut short by the file's end reads again.
  slot.length = got;
  data = slot.bytes;
  return got;
}

}  // namespace qv

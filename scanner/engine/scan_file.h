// One file under examination: opened once, its size taken once, and the bytes
// recognition and the tests look at kept, so that every test run on the file
// shares the reads of the others. Used for one file at a time; not
// thread-safe. Never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/dirfd.h"
#include "platform/result.h"

namespace qv {

// Whether a failed open with error `error` (an errno value) means that the
// name leads to no file: nothing of that name, or (EISDIR) a folder or a
// link to one. Anything else is a file that cannot be opened, a refused
// search of a folder on the way included, since that hides a file that may
// well be there.
bool NamesNoFile(int error);

class ScanFile {
 public:
  // The start of the file kept for the tests (recognition reads its first
  // 4,096 bytes; the single-point test reads further up to this).
  static constexpr int64_t kPrefixCapacity = 10000;
  // The end of the file kept for the tests.
  static constexpr int64_t kTailCapacity = 10000;
  // Longest window read anywhere else (entry windows, header blocks).
  static constexpr int64_t kWindowCapacity = 256;
  // The first read of the start takes the whole file when the kept start
  // holds it, else at least this much (what recognition looks at), whatever
  // was asked: most tests then find their bytes already read.
  static constexpr int64_t kFirstRead = 4096;

  // A closed file: Open gives it one.
  ScanFile() = default;
  // Takes `fd`, already open for reading, and closes it when done.
  // `pathText` names the file in rows and decides the extension rules; it
  // must outlive this object. A descriptor that is not of a regular file,
  // or whose size cannot be taken, gives an object that is not open (and is
  // closed at once).
  ScanFile(platform::Descriptor fd, std::string_view pathText);
  ~ScanFile();
  ScanFile(const ScanFile&) = delete;
  ScanFile& operator=(const ScanFile&) = delete;

  // Opens `path` read-only (close-on-exec, without blocking on a FIFO) and
  // takes its size. A link is followed only to a regular file: whatever else
  // it leads to (a device) is looked at without being opened. A failure
  // names `path` with the errno value of the open (NamesNoFile tells a name
  // that leads to no file): EISDIR for a folder, EINVAL for anything else
  // that is no regular file. Any file held before is let go first. `path`
  // must outlive this object.
  platform::Status Open(const std::string& path);
  platform::Status Open(std::string&&) = delete;

  // Lets any file held go, then takes `fd` as the constructor does, so one
  // object serves file after file. Returns whether it is open.
  bool Take(platform::Descriptor fd, std::string_view pathText);
  // The same for a descriptor that stays the caller's: read, never closed
  // here, and to be kept open while this object holds it.
  bool Borrow(int fd, std::string_view pathText);

  // Lets the file go (closing it when owned); the object can be opened again.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  std::string_view Path() const { return path_; }
  // Size in bytes when the file was opened.
  int64_t Size() const { return size_; }
  // Whether it had an execute permission bit when it was opened.
  bool ExecuteBit() const { return executeBit_; }
  // Whether it had no name left when it was taken: removed, or replaced by
  // another file renamed over it, after it was opened.
  bool Unlinked() const { return unlinked_; }
  // Which file it is (device and inode), as seen when it was taken.
  const platform::FileIdentity& Identity() const { return identity_; }

  // Reads up to `count` bytes at `offset` straight from the file; returns the
  // bytes read (fewer at its end or when it shrank), or -1 on an error.
  int64_t ReadAt(void* buffer, size_t count, int64_t offset) const;

  // The first min(count, kPrefixCapacity) bytes, read only as far as not read
  // before. Returns how many of them are at `data` (fewer when the file
  // yields less than its size), or -1 on a read error.
  int64_t Prefix(int64_t count, const uint8_t*& data);
  // The last `count` bytes (count <= kTailCapacity), from the kept start when
  // it holds them. Returns how many were read (fewer when the file shrank),
  // or -1 on a read error; `data` points at the first.
  int64_t Tail(int64_t count, const uint8_t*& data);
  // The `count` bytes at `offset` (count <= kWindowCapacity), from whatever
  // is kept when it holds them. Returns how many were read, or -1.
  int64_t Window(int64_t offset, int64_t count, const uint8_t*& data);

  // Bytes read from the file so far, and reads made (for benchmarks and tests).
  int64_t BytesRead() const { return bytesRead_; }
  int ReadCount() const { return readCount_; }
  // The errno value of the last read that failed since the file was taken
  // (0: none), so that an unreadable file can be reported with its reason.
  int ReadError() const { return readError_; }

 private:
  struct Slot {
    int64_t offset = -1;
    int64_t length = 0;
    uint8_t bytes[kWindowCapacity];
  };
  static constexpr int kSlots = 4;

  int64_t CountedRead(void* buffer, size_t count, int64_t offset);
  // Pointer to [offset, offset + count) when the kept bytes hold it.
  const uint8_t* Kept(int64_t offset, int64_t count) const;

  // The descriptor read: owned_'s, or one borrowed from the caller.
  int fd_ = -1;
  platform::Descriptor owned_;
  std::string_view path_;
  int64_t size_ = -1;
  bool executeBit_ = false;
  bool unlinked_ = false;
  platform::FileIdentity identity_;
  int readError_ = 0;
  int64_t bytesRead_ = 0;
  int readCount_ = 0;

  int64_t prefixLength_ = 0;
  bool prefixEnded_ = false;  // the file yielded less than asked: no more to read
  int64_t tailOffset_ = -1;
  int64_t tailLength_ = 0;
  int nextSlot_ = 0;
  Slot slots_[kSlots];
  uint8_t prefix_[kPrefixCapacity];
  uint8_t tail_[kTailCapacity];
};

}  // namespace qv

// File services of the platform layer: opening for reading, existence,
// the read-only rule and short paths. Deleting and renaming work on an open
// folder (platform/dirfd.h); files are replaced whole through
// platform/replacement_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/result.h"

namespace qv::platform {

// A regular file opened read-only (close-on-exec, without blocking on FIFOs).
// Closed on destruction.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  // Opens `path`. Folders (EISDIR), FIFOs, sockets and devices (EINVAL)
  // are refused; a failure names `path`.
  static Result<ReadOnlyFile> Open(const std::string& path);

  bool IsOpen() const { return fd_.IsOpen(); }
  // Size in bytes at the time of the call, or -1.
  int64_t Size() const;
  // Reads up to `count` bytes at `offset`: the bytes read (fewer at the end
  // of the file, or when it shrank).
  Result<int64_t> ReadAt(void* buffer, size_t count, int64_t offset) const;
  void Close() { fd_.Reset(); }

 private:
  explicit ReadOnlyFile(Descriptor fd) : fd_(std::move(fd)) {}

  Descriptor fd_;
};

// Opens `path` for reading (close-on-exec, without blocking on a FIFO or
// taking a controlling terminal). A link is followed only to a regular file:
// what it leads to is looked at first and never opened otherwise, since
// opening a device can act on it (a watchdog starts, a tape rewinds) and a
// link may be pointed elsewhere after a walk took it for a file. Returns the
// descriptor (the caller still checks what a path that is no link names);
// a failure names `path`, with EISDIR when a link leads to a folder and
// EINVAL when it leads to a special file.
Result<Descriptor> OpenForReading(const std::string& path);
// How an entry of an open folder is opened: a link followed to a regular
// file only (as above); a link never followed (ELOOP); or, besides, nothing
// but a regular file opened at all (a folder, FIFO or device is told from
// its entry: EISDIR, EINVAL), for an entry a link of root may have led to.
enum class EntryOpen { kLinkToRegularFile, kNoLink, kRegularFileOnly };
// The same for the entry `name` of the open folder `folder` (or AT_FDCWD).
Result<Descriptor> OpenForReadingAt(int folder, const char* name,
                                    EntryOpen rule = EntryOpen::kLinkToRegularFile);

// Reads up to `count` bytes at `offset` of the open descriptor `fd`, going on
// after short reads and interruptions: the bytes read (fewer only at the end
// of the file). A failure names nothing: the caller knows the file.
Result<int64_t> ReadFullyAt(int fd, void* buffer, size_t count, int64_t offset);

// Reads a whole regular file. A failure to open or read it names `path`.
Result<std::string> ReadWholeFile(const std::string& path);

// Reads a text file as lines ended by LF or CR LF (the ends are dropped; a
// last line without an end counts). A failure names `path`.
Result<std::vector<std::string>> ReadTextLines(const std::string& path);

// Calls `line` for each line of a text file, read in blocks so a large
// list never has to fit in memory twice; same line rules as ReadTextLines.
// A failure part way leaves the lines already passed passed.
Status ForEachTextLine(const std::string& path, const std::function<void(std::string_view)>& line);

// True when `path` names an existing entry that is not a folder.
bool FileExists(const std::string& path);
// True when `path` names an existing folder.
bool DirectoryExists(const std::string& path);
// True for a regular file with no write permission bit set: such a file is
// never deleted, opened for writing or replaced, even by root.
bool IsReadOnly(const std::string& path);
// Whether the file mode `mode` (st_mode) has an execute permission bit.
bool HasExecuteBit(unsigned mode);
// Whether the file mode `mode` is of a regular file with no write permission
// bit: such a file is never written, replaced or deleted, even by root.
bool IsReadOnlyMode(unsigned mode);
// The path unchanged when it exists, empty otherwise (no 8.3 names here).
std::string ShortPath(const std::string& path);

// `path` as the user should see it in a message: a relative name is put
// after the current folder.
std::string PathForMessage(const std::string& path);

// The text of a file that could not be opened, read, written or created: the
// fixed `text` first, then on a second line "<path>: <system's reason for
// error>" (an errno value).
std::string FileErrorText(std::string_view text, const std::string& path, int error);

}  // namespace qv::platform

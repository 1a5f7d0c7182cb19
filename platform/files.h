// File services of the platform layer: opening for reading, existence,
// delete and rename with the read-only rule, short paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// A regular file opened read-only (close-on-exec, without blocking on FIFOs).
// Folders, FIFOs, sockets and devices cannot be opened. Closed on destruction.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  // Size in bytes at the time of the call, or -1.
  int64_t Size() const;
  // Reads up to `count` bytes at `offset`; returns the bytes read (fewer at the
  // end of the file, or when it shrank), or -1 on an error.
  int64_t ReadAt(void* buffer, size_t count, int64_t offset) const;
  void Close();

 private:
  int fd_ = -1;
};

// Reads up to `count` bytes at `offset` of the open descriptor `fd`, going on
// after short reads and interruptions; returns the bytes read (fewer only at
// the end of the file), or -1 on an error.
int64_t ReadFullyAt(int fd, void* buffer, size_t count, int64_t offset);

// Reads a whole regular file into `out`; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Reads a text file as lines ended by LF or CR LF (the ends are dropped; a
// last line without an end counts). False when it cannot be opened or read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// True when `path` names an existing entry that is not a folder.
bool FileExists(const std::string& path);
// True when `path` names an existing folder.
bool DirectoryExists(const std::string& path);
// True for a regular file with no write permission bit set: such a file is
// never deleted, opened for writing or replaced, even by root.
bool IsReadOnly(const std::string& path);
// Removes a file; false for read-only files, folders and failures.
bool DeleteFile(const std::string& path);
// Renames without ever replacing an existing target; false on any failure.
bool RenameNoReplace(const std::string& from, const std::string& to);
// The path unchanged when it exists, empty otherwise (no 8.3 names here).
std::string ShortPath(const std::string& path);

// Writes `data` to `path` through a temporary file in the same folder that is
// renamed over the target, so readers see the old or the new file, never a
// half-written one. False when the target is read-only or any step fails; the
// old file is then untouched.
bool ReplaceFileContents(const std::string& path, const std::string& data);

}  // namespace qv::platform

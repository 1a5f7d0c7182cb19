// The per-folder checksum file crc.dat: fixed 272-byte records with no header,
// 1 to 4,096 of them, each holding a full path and the file's length and byte
// sum. One table of 4,096 records serves both the writer and the reader for
// the whole program, so no record is ever allocated on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/settings/extension_list.h"

namespace qv {

inline constexpr size_t kCrcRecordSize = 272;
inline constexpr size_t kCrcMaxRecords = 4096;
inline constexpr size_t kCrcNameMax = 255;
inline constexpr const char* kCrcFileName = "crc.dat";

// The record table, laid out exactly as the file: record i occupies bytes
// [i*272, i*272+272) of Bytes().
class CrcRecordTable {
 public:
  CrcRecordTable();

  size_t Count() const { return count_; }
  void Clear() { count_ = 0; }
  bool Full() const { return count_ == kCrcMaxRecords; }

  // Appends a record; the name is cut to 255 bytes and the unused rest of the
  // name field is zero. False when the table is full.
  bool Append(std::string_view name, int64_t length, int64_t checksum);

  std::string_view Name(size_t i) const;
  int64_t Length(size_t i) const;
  int64_t Checksum(size_t i) const;

  const unsigned char* Bytes() const { return bytes_.get(); }
  unsigned char* MutableBytes() { return bytes_.get(); }
  // After a block read into MutableBytes(): the number of whole records.
  void SetCount(size_t count) { count_ = count < kCrcMaxRecords ? count : kCrcMaxRecords; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  size_t count_ = 0;
};

// `folder` with "/" appended when it lacks one.
std::string WithTrailingSlash(std::string folder);

// Writes crc.dat for `folder`: every regular file of the folder whose
// extension is in `extensions` and whose length and checksum are both above
// 0, in listing order, up to 4,096. Returns false, writing nothing, when no
// file qualifies or crc.dat cannot be created (read-only, not a regular file,
// folder not writable). The new file replaces the old one only once it is
// complete. Throws platform::IoError when writing fails after creation.
// `unreadable`, when given, receives the paths of qualifying files that could
// not be read, so are left out.
bool SaveCRCFile(const std::string& folder, const ExtensionList& extensions,
                 CrcRecordTable& table, std::vector<std::string>* unreadable = nullptr);

enum class CrcReadResult {
  kNoFile,         // the folder holds no crc.dat: nothing to test
  kNotOpened,      // crc.dat is read-only or cannot be opened: passed over
  kRead            // table holds the whole records read (possibly 0)
};

// Reads up to 4,096 whole records of `folder`/crc.dat into `table` with one
// block read; a trailing part of a record is ignored. Throws
// platform::IoError when the read itself fails.
CrcReadResult ReadCRCFile(const std::string& folder, CrcRecordTable& table);

}  // namespace qv

// The per-folder checksum file crc.dat: fixed 272-byte records with no header,
// 1 to 4,096 of them, each holding a full path and the file's length and byte
// sum. One table of 4,096 records serves both the writer and the reader for
// the whole program, so no record is ever allocated on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dirfd.h"
#include "shared/extension_list.h"
#include "shared/prefetch.h"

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

// What writing crc.dat came to. kNothingToRecord: no file qualified, nothing
// was written and an old crc.dat stays as it was. kNotCreated: crc.dat could
// not be created or replaced (read-only, a folder of that name, a folder the
// user may not write); `error` holds the system's reason, the old file stays.
struct CrcSaveResult {
  // kStopped: the run was stopped within the folder; nothing was written.
  enum Outcome { kWritten, kNothingToRecord, kNotCreated, kStopped };
  Outcome outcome = kNothingToRecord;
  int error = 0;
  explicit operator bool() const { return outcome == kWritten; }
};

// Which files of a folder are programs: those whose extension is in
// `extensions`, and, with `executables` on ("Executable files"), every
// regular file with an execute permission bit or an ELF header, whatever its
// name (crc.dat itself excepted: file systems without permissions give every
// file an execute bit).
struct ProgramFiles {
  const ExtensionList& extensions;
  bool executables = false;
};

// Room for the bytes a fingerprint sums, grown to the largest prefix met. A
// run keeps one for all its files: a fresh buffer per file would cost a page
// fault per 4 KB read.
class FingerprintBuffer {
 public:
  // Room for `size` bytes; nullptr when no memory was left.
  uint8_t* Room(size_t size);

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
};

// A program file that could not be read when checksums were created, and
// why (the errno value of its failed open or read; 0 when the system gave
// none).
struct UnreadableFile {
  std::string path;
  int error = 0;
};

// Writes crc.dat for `folder`: every regular program file of the folder
// whose length and checksum are both above 0, in listing order, up to 4,096.
// The new file replaces the old one only once it is complete. Fails (the
// text "<system's reason>: <folder>crc.dat", the old file kept) when writing
// fails after creation, which ends a run. `unreadable`, when
// given, receives the program files that could not be read, so are left
// out. `tooLong`, when given, receives the paths of recorded files
// whose path does not fit a record (see NameMayBeCut): their records are
// written as the format has them, cut, but are never tested.
platform::Result<CrcSaveResult> SaveCRCFile(const std::string& folder, const ProgramFiles& programs,
                                            CrcRecordTable& table,
                                            std::vector<UnreadableFile>* unreadable = nullptr,
                                            std::vector<std::string>* tooLong = nullptr);
// The same in the open folder `folderFd`, whose path text is `folder`: the
// files are read and crc.dat is written relative to it (a temporary file
// created exclusively beside it, then renamed over it), so renaming the
// folder or swapping it for a link meanwhile cannot send the write elsewhere.
// Each file is opened once; a file whose name does not make it a program is
// read whole only once its execute bit or its first four bytes did.
// `buffer` is the run's (see FingerprintBuffer). With `ahead`, the files
// are opened ahead by that stage beneath `shared`, which holds `folderFd`
// (the stage's queue is empty before and after). `goOn`, when given, is
// asked before each file; false stops the folder there (kStopped): nothing
// is written, and the folder's crc.dat stays as it was.
platform::Result<CrcSaveResult> SaveCRCFileIn(int folderFd, const std::string& folder,
                                              const ProgramFiles& programs, CrcRecordTable& table,
                                              FingerprintBuffer& buffer,
                                              std::vector<UnreadableFile>* unreadable = nullptr,
                                              std::vector<std::string>* tooLong = nullptr,
                                              Prefetch* ahead = nullptr, const SharedFolder& shared = {},
                                              const std::function<bool()>& goOn = {});

// Whether a record's name may have been cut: a path of 255 bytes or more
// leaves the name field full, and a full field cannot tell a path of exactly
// 255 bytes from the first 255 bytes of a longer one (another user's file in
// a shared folder may be named so that its cut path names someone else's
// file). Such a record is never tested nor acted on.
inline bool NameMayBeCut(std::string_view recordName) { return recordName.size() >= kCrcNameMax; }

// The line that names a file whose path does not fit a record, on the console
// and in the log, when checksums are created.
std::string PathTooLongLine(const std::string& path);

// A file's fingerprint from one open of the entry `name` of an open folder:
// the length (a 32-bit value widened with its sign; -1 when it cannot be
// opened or is 2 GiB or more), the byte sum of its first 8,000,000 bytes (-1
// unreadable, -2 no memory), which file was read, and the errno of a failed
// open or read (EFBIG for a file of 2 GiB or more; ELOOP for a symbolic
// link, which is never followed: only what the folder itself holds is
// fingerprinted; 0 otherwise).
//
// With `programOnly`, the file counts only when it is an executable file (an
// execute bit, or an ELF header in its first four bytes): any other is left
// unread with `notProgram` set, and so is one that cannot be opened and has
// no execute bit, since nothing shows it to be a program.
struct Fingerprint {
  int64_t length = -1;
  int64_t checksum = -1;
  platform::FileIdentity identity;
  int error = 0;
  bool notProgram = false;
};
// The bytes are read into `buffer`. `openedAhead`, when open, is the entry
// opened earlier (ahead of this call, without following a link): it is used
// when still a regular file with a name, else the entry is opened again here.
Fingerprint FingerprintIn(int folderFd, std::string_view name, FingerprintBuffer& buffer, bool programOnly = false,
                          platform::Descriptor openedAhead = {});

enum class CrcReadResult {
  kNoFile,         // the folder holds no crc.dat: nothing to test
  kNotOpened,      // crc.dat is read-only or cannot be opened: passed over
  kRead            // table holds the whole records read (possibly 0)
};

// Reads up to 4,096 whole records of `folder`/crc.dat into `table` with one
// block read; a trailing part of a record is ignored. crc.dat is opened for
// reading only, so a read-only one is read; a link or a special file of that
// name is passed over. Fails ("cannot read the file: crc.dat") when the read
// itself fails, which ends a run.
platform::Result<CrcReadResult> ReadCRCFile(const std::string& folder, CrcRecordTable& table);
platform::Result<CrcReadResult> ReadCRCFileIn(int folderFd, CrcRecordTable& table);

}  // namespace qv

#include "checker/crc_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/replacement_file.h"
#include "shared/checksum.h"

namespace qv {
namespace {

constexpr size_t kNameOffset = 1;
constexpr size_t kLengthOffset = 256;
constexpr size_t kChecksumOffset = 264;

void PutInt64(unsigned char* at, int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

int64_t GetInt64(const unsigned char* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
  return static_cast<int64_t>(v);
}

}  // namespace

CrcRecordTable::CrcRecordTable()
    : bytes_(new unsigned char[kCrcMaxRecords * kCrcRecordSize]()) {}

bool CrcRecordTable::Append(std::string_view name, int64_t length, int64_t checksum) {
  if (Full()) return false;
  unsigned char* record = bytes_.get() + count_ * kCrcRecordSize;
  size_t used = name.size() < kCrcNameMax ? name.size() : kCrcNameMax;
  record[0] = static_cast<unsigned char>(used);
  std::memcpy(record + kNameOffset, name.data(), used);
  std::memset(record + kNameOffset + used, 0, kCrcNameMax - used);
  PutInt64(record + kLengthOffset, length);
  PutInt64(record + kChecksumOffset, checksum);
  ++count_;
  return true;
}

std::string_view CrcRecordTable::Name(size_t i) const {
  const unsigned char* record = bytes_.get() + i * kCrcRecordSize;
  // The length byte can claim at most 255, which is the whole name field.
  return std::string_view(reinterpret_cast<const char*>(record + kNameOffset), record[0]);
}

int64_t CrcRecordTable::Length(size_t i) const {
  return GetInt64(bytes_.get() + i * kCrcRecordSize + kLengthOffset);
}

int64_t CrcRecordTable::Checksum(size_t i) const {
  return GetInt64(bytes_.get() + i * kCrcRecordSize + kChecksumOffset);
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

uint8_t* FingerprintBuffer::Room(size_t size) {
  if (size > capacity_) {
    bytes_.reset(new (std::nothrow) uint8_t[size]);
    capacity_ = bytes_ ? size : 0;
  }
  return bytes_.get();
}

Fingerprint FingerprintIn(int folderFd, std::string_view name, FingerprintBuffer& buffer, bool programOnly,
                          platform::Descriptor openedAhead) {
  Fingerprint f;
  const bool ahead = openedAhead.IsOpen();
  platform::Result<platform::OpenedFile> opened =
      ahead ? platform::TakeFileOpenedAhead(std::move(openedAhead), folderFd, name) : platform::OpenFileIn(folderFd, name, platform::EntryOpen::kNoLink);
  // Opened again when its name no longer holds it (removed, replaced,
  // exchanged since it was opened ahead); something else than a regular
  // file is not opened twice.
  if (ahead && !opened && opened.code() == ENOENT) opened = platform::OpenFileIn(folderFd, name, platform::EntryOpen::kNoLink);
  if (!opened) {
    f.error = opened.code();
    f.notProgram = programOnly && !platform::ExecutableEntry(folderFd, name);
    return f;
  }
  const platform::Descriptor& fd = opened->fd;
  const int64_t size = opened->size;
  const bool executeBit = opened->executable;
  f.identity = opened->identity;
  if (programOnly && !executeBit) {
    // Four bytes tell; a read error is left to the whole read below.
    char head[kElfMagic.size()];
    const int64_t got = platform::ReadFullyAt(fd.Get(), head, sizeof head, 0).ValueOr(-1);
    if (got >= 0 && !IsExecutableFile(executeBit, std::string_view(head, static_cast<size_t>(got)))) {
      f.notProgram = true;
      return f;
    }
  }
  // A length crc.dat cannot hold: nothing to record or compare, and no
  // read error either.
  if (size > std::numeric_limits<int32_t>::max()) {
    f.error = EFBIG;
    return f;
  }
  f.length = size;
  const size_t n = static_cast<size_t>(size > kChecksumCap ? kChecksumCap : size);
  uint8_t* const bytes = buffer.Room(n);
  if (bytes == nullptr && n > 0) {
    f.checksum = -2;
    return f;
  }
  int64_t got = 0;
  if (n > 0) {
    const platform::Result<int64_t> read = platform::ReadFullyAt(fd.Get(), bytes, n, 0);
    got = read.ok() ? *read : -1;
    f.error = read.code();
  }
  f.checksum = got == static_cast<int64_t>(n) ? static_cast<int64_t>(ByteSum(bytes, n)) : -1;
  return f;
}

std::string PathTooLongLine(const std::string& path) {
  return path + " path too long for crc.dat: the file will not be tested";
}

platform::Result<CrcSaveResult> SaveCRCFile(const std::string& folderPath, const ProgramFiles& programs,
                          CrcRecordTable& table, std::vector<UnreadableFile>* unreadable,
                          std::vector<std::string>* tooLong) {
  std::string folder = WithTrailingSlash(folderPath);
  platform::Descriptor fd = platform::OpenFolder(folder).ValueOr({});
  table.Clear();
  if (!fd.IsOpen()) return CrcSaveResult{};
  FingerprintBuffer buffer;
  return SaveCRCFileIn(fd.Get(), folder, programs, table, buffer, unreadable, tooLong);
}

platform::Result<CrcSaveResult> SaveCRCFileIn(int folderFd, const std::string& folderPath, const ProgramFiles& programs,
                            CrcRecordTable& table, FingerprintBuffer& buffer, std::vector<UnreadableFile>* unreadable,
                            std::vector<std::string>* tooLong, Prefetch* ahead, const SharedFolder& shared,
                            const std::function<bool()>& goOn) {
  const std::string folder = WithTrailingSlash(folderPath);
  table.Clear();
  // The names first, so that the files can be opened ahead in their order.
  struct Candidate {
    std::string name;
    bool byName;
  };
  std::vector<Candidate> candidates;
  // A listing cut short records the files listed until then.
  (void)platform::ForEachEntry(folderFd, [&](const char* name, platform::EntryType type) {
    if (type == platform::EntryType::kFolder || type == platform::EntryType::kOther) return true;
    const bool byName = MatchesExtensionList(name, programs.extensions);
    if (!byName && (!programs.executables || std::string_view(name) == kCrcFileName)) return true;
    candidates.push_back({name, byName});
    return true;
  });
  size_t queued = 0;
  std::string path;
  bool stopped = false;
  for (size_t i = 0; i < candidates.size() && !table.Full(); ++i) {
    if (goOn && !goOn()) {
      stopped = true;
      break;
    }
    const Candidate& c = candidates[i];
    platform::Descriptor opened;
    if (ahead != nullptr) {
      queued = ahead->TopUp(queued, candidates.size(),
                            [&](size_t j) { ahead->Add(shared, candidates[j].name, j, 0); });
      Prefetch::Taken taken = ahead->TakeNext(i);
      // Out of step: opened here, and queued again from the next.
      if (!taken.inStep) queued = i + 1;
      opened = std::move(taken.file);
    }
    // Links and entries of unknown type are settled by the open itself.
    Fingerprint f = FingerprintIn(folderFd, c.name, buffer, !c.byName, std::move(opened));
    if (f.notProgram) continue;
    path.assign(folder).append(c.name);
    // Gone, or no regular file after all (a link to a folder or a FIFO):
    // nothing to record and nothing to say.
    const bool noFile = f.error == ENOENT || f.error == EISDIR || f.error == EINVAL ||
                        f.error == ELOOP || f.error == EFBIG;
    if ((f.length < 0 || f.checksum < 0) && !noFile && unreadable != nullptr) unreadable->push_back({path, f.error});
    if (f.length <= 0 || f.checksum <= 0) continue;
    table.Append(path, f.length, f.checksum);
    if (NameMayBeCut(path) && tooLong != nullptr) tooLong->push_back(path);
  }
  // A full table ends the folder: what was opened past it is let go.
  if (ahead != nullptr) ahead->DropQueued();
  // A part of the folder is no record of it: the old crc.dat, if any, stays.
  if (stopped) return CrcSaveResult{CrcSaveResult::kStopped, 0};
  if (table.Count() == 0) return CrcSaveResult{};

  // Written beside the old file and renamed over it once complete, so a
  // failed write leaves the previous record whole. What a run that was
  // killed while writing here left beside it goes first.
  platform::RemoveStaleReplacements(folderFd, kCrcFileName);
  platform::ReplacementFile file;
  if (platform::Status opened = file.Open(folderFd, kCrcFileName); !opened)
    return CrcSaveResult{CrcSaveResult::kNotCreated, opened.code()};
  platform::Status written = file.Write(table.Bytes(), table.Count() * kCrcRecordSize);
  if (written) written = file.Commit();
  if (!written) {
    const int code = written.code();
    return platform::Failure{code, {}, std::string(std::strerror(code)) + ": " + folder + kCrcFileName};
  }
  return CrcSaveResult{CrcSaveResult::kWritten, 0};
}

platform::Result<CrcReadResult> ReadCRCFile(const std::string& folderPath, CrcRecordTable& table) {
  table.Clear();
  platform::Descriptor fd = platform::OpenFolder(WithTrailingSlash(folderPath)).ValueOr({});
  if (!fd.IsOpen()) return CrcReadResult::kNoFile;
  return ReadCRCFileIn(fd.Get(), table);
}

platform::Result<CrcReadResult> ReadCRCFileIn(int folderFd, CrcRecordTable& table) {
  table.Clear();
  platform::Descriptor fd(::openat(folderFd, kCrcFileName,
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.IsOpen()) return errno == ENOENT ? CrcReadResult::kNoFile : CrcReadResult::kNotOpened;
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return CrcReadResult::kNotOpened;
  if (S_ISDIR(st.st_mode)) return CrcReadResult::kNoFile;
  if (!S_ISREG(st.st_mode)) return CrcReadResult::kNotOpened;
  // As long as the file is said to be (one read, none to find its end),
  // and no more than the table holds.
  const size_t want = std::min<size_t>(static_cast<size_t>(st.st_size), kCrcMaxRecords * kCrcRecordSize);
  platform::Result<int64_t> got = platform::ReadFullyAt(fd.Get(), table.MutableBytes(), want, 0);
  if (!got) return platform::Failure{got.code(), {}, std::string("cannot read the file: ") + kCrcFileName};
  table.SetCount(static_cast<size_t>(*got) / kCrcRecordSize);
  return CrcReadResult::kRead;
}

}  // namespace qv

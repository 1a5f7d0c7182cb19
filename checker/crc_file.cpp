#include "checker/crc_file.h"

#include <cerrno>
#include <cstring>

#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/staged_file.h"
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

bool SaveCRCFile(const std::string& folderPath, const ExtensionList& extensions,
                 CrcRecordTable& table, std::vector<std::string>* unreadable) {
  std::string folder = WithTrailingSlash(folderPath);
  table.Clear();
  {
    platform::DirectoryListing listing(folder);
    platform::DirEntry entry;
    std::string path;
    while (!table.Full() && listing.Next(entry)) {
      if (entry.kind != platform::EntryKind::kFile) continue;
      if (!MatchesExtensionList(entry.name, extensions)) continue;
      path.assign(folder).append(entry.name);
      // The length is a 32-bit value widened with its sign.
      int64_t length = static_cast<int64_t>(GetFileLength(path));
      int64_t checksum = length > 0 ? GetFileCRC(path) : 0;
      if ((length < 0 || checksum < 0) && unreadable != nullptr) unreadable->push_back(path);
      if (length <= 0 || checksum <= 0) continue;
      table.Append(path, length, checksum);
    }
  }
  if (table.Count() == 0) return false;

  // Written beside the old file and renamed over it once complete, so a
  // failed write leaves the previous record whole.
  std::string target = folder + kCrcFileName;
  if (platform::IsReadOnly(target) || platform::DirectoryExists(target)) return false;
  platform::StagedFile file;
  if (!file.Open(target)) return false;
  if (!file.Write(table.Bytes(), table.Count() * kCrcRecordSize)) {
    throw platform::IoError(EIO, file.Error() + ": " + target);
  }
  if (!file.Commit()) throw platform::IoError(EIO, file.Error() + ": " + target);
  return true;
}

CrcReadResult ReadCRCFile(const std::string& folderPath, CrcRecordTable& table) {
  table.Clear();
  std::string path = WithTrailingSlash(folderPath) + kCrcFileName;
  if (!platform::FileExists(path)) return CrcReadResult::kNoFile;
  // The file is opened as for writing: a read-only one is passed over.
  if (platform::IsReadOnly(path)) return CrcReadResult::kNotOpened;
  platform::ReadOnlyFile file(path);
  if (!file.IsOpen()) return CrcReadResult::kNotOpened;
  int64_t got = file.ReadAt(table.MutableBytes(), kCrcMaxRecords * kCrcRecordSize, 0);
  if (got < 0) throw platform::IoError(EIO, "cannot read the file: " + path);
  table.SetCount(static_cast<size_t>(got) / kCrcRecordSize);
  return CrcReadResult::kRead;
}

}  // namespace qv

// crc.dat on arbitrary bytes: the reader takes the whole records only, up to
// 4,096, and every record it gives can be written again unchanged; a stored
// name is acted on only when it names an entry of the folder itself.
#include <string>
#include <sys/stat.h>

#include "checker/crc_file.h"
#include "fuzz/readers/reader_fuzz.h"
#include "platform/folder_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::CrcRecordTable table;
  static qv::CrcRecordTable again;
  const std::string folder = qv::fuzz::Folder() + "crc/";
  ::mkdir(folder.c_str(), 0700);
  qv::fuzz::WriteFile("crc/crc.dat", std::string_view(reinterpret_cast<const char*>(data), size));

  qv::fuzz::Check(qv::ReadCRCFile(folder, table).ValueOr(qv::CrcReadResult::kNotOpened) == qv::CrcReadResult::kRead);
  qv::fuzz::Check(table.Count() == std::min(size / qv::kCrcRecordSize, qv::kCrcMaxRecords));
  again.Clear();
  for (size_t i = 0; i < table.Count(); ++i) {
    std::string_view name = table.Name(i);
    qv::fuzz::Check(name.size() <= qv::kCrcNameMax);
    qv::fuzz::Check(again.Append(name, table.Length(i), table.Checksum(i)));
    qv::fuzz::Check(again.Name(i) == name && again.Length(i) == table.Length(i) &&
                    again.Checksum(i) == table.Checksum(i));
    // A record leads nowhere but into its own folder.
    const std::string path(name);
    if (name.find('\0') == std::string_view::npos && qv::platform::IsEntryOfFolder(folder, path)) {
      const size_t slash = path.rfind('/');
      qv::fuzz::Check(slash != std::string::npos);
      const std::string base = path.substr(slash + 1);
      qv::fuzz::Check(!base.empty() && base != "." && base != "..");
    }
  }
  return 0;
}

// The INI reader and writer on arbitrary files: writing one key changes the
// value of that key only, to what the reader then gives for the written text,
// and writing it a second time changes nothing; reading many keys at once
// gives what reading them one by one gives.
//
// Input: a key number, a section number, the value's length and bytes, then
// the file.
#include <optional>
#include <string>
#include <vector>

#include "fuzz/readers/reader_fuzz.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace {

const std::vector<std::string_view> kKeys{"A", "B", "K", "URL", "Extensions", "a b", "Dlg"};
const char* const kSections[] = {"Windows", "Other"};
constexpr const char* kMissing = "\x01missing";

using Values = std::vector<std::vector<std::string>>;

Values ReadAll(const std::string& path) {
  qv::platform::ProfileReader ini(path);
  Values values;
  for (const char* section : kSections) {
    std::vector<std::string> row;
    for (std::string_view key : kKeys) row.push_back(ini.Get(section, key, kMissing));
    std::vector<std::optional<std::string>> all = ini.GetAll(section, kKeys);
    for (size_t i = 0; i < kKeys.size(); ++i) qv::fuzz::Check(all[i].value_or(kMissing) == row[i]);
    values.push_back(std::move(row));
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t keyAt = data[0] % kKeys.size();
  const size_t sectionAt = data[1] % std::size(kSections);
  const size_t valueSize = std::min<size_t>(data[2], size - 3);
  const std::string value(reinterpret_cast<const char*>(data) + 3, valueSize);
  const std::string_view file(reinterpret_cast<const char*>(data) + 3 + valueSize,
                              size - 3 - valueSize);

  const std::string path = qv::fuzz::WriteFile("f.ini", file);
  const Values before = ReadAll(path);
  qv::fuzz::Check(qv::platform::WriteProfileString(path, kSections[sectionAt], kKeys[keyAt], value).ok());
  const Values after = ReadAll(path);

  // The writer keeps what comes before a NUL or a line break, and that reads
  // back unchanged.
  std::string_view written = value;
  written = written.substr(0, written.find('\0'));
  written = written.substr(0, written.find_first_of("\r\n"));
  for (size_t s = 0; s < std::size(kSections); ++s) {
    for (size_t k = 0; k < kKeys.size(); ++k) {
      if (s == sectionAt && k == keyAt) {
        qv::fuzz::Check(after[s][k] == written);  // read back as written
      } else {
        qv::fuzz::Check(after[s][k] == before[s][k]);
      }
    }
  }

  qv::platform::Result<std::string> once = qv::platform::ReadWholeFile(path);
  qv::fuzz::Check(once.ok());
  qv::fuzz::Check(qv::platform::WriteProfileString(path, kSections[sectionAt], kKeys[keyAt], value).ok());
  qv::platform::Result<std::string> twice = qv::platform::ReadWholeFile(path);
  qv::fuzz::Check(twice.ok());
  qv::fuzz::Check(*once == *twice);
  return 0;
}

// The plain-text lists on arbitrary bytes: lines read, written and read
// again come back the same; every exception matches itself in any case; the
// input list gives only folders; a path that fits the output list comes back
// as exactly one entry; the updater's component list gives only names that
// stay inside its folder and URLs without blanks or control characters.
#include <string>
#include <vector>

#include "checker/lists.h"
#include "fuzz/readers/reader_fuzz.h"
#include "platform/files.h"
#include "updater/component_list.h"

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = qv::fuzz::WriteFile("list.txt", text);

  qv::platform::Result<std::vector<std::string>> read = qv::platform::ReadTextLines(path);
  Check(read.ok());
  const std::vector<std::string> lines = *read;
  Check(qv::WriteTextLines(qv::fuzz::Folder() + "copy.txt", lines).ok());
  read = qv::platform::ReadTextLines(qv::fuzz::Folder() + "copy.txt");
  Check(read.ok() && *read == lines);

  qv::ExceptionList exceptions;
  Check(exceptions.Load(path).ok());
  Check(exceptions.Entries() == lines);
  for (const std::string& entry : lines) {
    Check(exceptions.IsExcepted(entry));
    Check(exceptions.IsExcepted(UpperAscii(entry)));
  }

  std::vector<std::string> folders;
  Check(qv::ReadInputList(path, folders).ok());
  size_t named = 0;
  for (const std::string& line : lines) named += line.empty() ? 0 : 1;
  Check(folders.size() == named);
  for (const std::string& folder : folders) Check(!folder.empty() && folder.back() == '/');

  for (const std::string& line : lines) {
    if (!qv::FitsOutputList(line)) continue;
    Check(qv::WriteTextLines(qv::fuzz::Folder() + "out.txt", {line}).ok());
    read = qv::platform::ReadTextLines(qv::fuzz::Folder() + "out.txt");
    Check(read.ok() && *read == std::vector<std::string>{line});
  }

  for (const qv::updater::ListLine& line : qv::updater::ParseComponentList(text)) {
    qv::updater::ParseSizeField(line.sizeField);
    if (!qv::updater::CheckComponentName(line.name).empty()) continue;
    Check(!line.name.empty() && line.name.front() != '/');
    for (unsigned char c : line.name) Check(c >= 0x20 && c != 0x7F && c != '\\' && c != ':');
    Check(("/" + line.name + "/").find("/../") == std::string::npos);
    std::string url = qv::updater::ComponentUrl("http://host/", line.name);
    for (unsigned char c : url) Check(c > 0x20 && c < 0x7F);
  }
  return 0;
}

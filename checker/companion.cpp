#include "checker/companion.h"

#include <string_view>
#include <unordered_map>

#include "checker/crc_file.h"
#include "platform/dirlist.h"

namespace qv {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  name.remove_prefix(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i)
    if (LowerAscii(name[i]) != suffix[i]) return false;
  return true;
}

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

}  // namespace

bool SateliteTest(const std::string& folderPath, std::vector<std::string>& companions) {
  std::string folder = WithTrailingSlash(folderPath);
  // One listing gives both sides; the lookup of each companion then needs no
  // further system call.
  std::vector<std::string> exes;
  // ".com" names by their lower-case form; names that differ only in case
  // share a slot, in listing order.
  std::unordered_map<std::string, std::vector<std::string>> coms;
  {
    platform::DirectoryListing listing(folder);
    platform::DirEntry entry;
    while (listing.Next(entry)) {
      if (entry.kind != platform::EntryKind::kFile) continue;
      if (EndsWithIgnoringCase(entry.name, ".exe")) exes.push_back(entry.name);
      else if (EndsWithIgnoringCase(entry.name, ".com")) coms[LowerCopy(entry.name)].push_back(entry.name);
    }
  }
  bool found = false;
  std::string wanted;
  for (const std::string& exe : exes) {
    wanted.assign(exe, 0, exe.size() - 4).append(".com");
    auto it = coms.find(LowerCopy(wanted));
    if (it == coms.end()) continue;
    // The exact spelling wins when several names differ only in case.
    const std::string* match = &it->second.front();
    for (const std::string& com : it->second)
      if (com == wanted) match = &com;
    companions.push_back(folder + *match);
    found = true;
  }
  return found;
}

}  // namespace qv

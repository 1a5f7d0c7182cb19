#include "checker/companion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>
#include <unordered_map>

#include "checker/crc_file.h"
#include "platform/ascii.h"

namespace qv {

bool SateliteTest(const std::string& folderPath, std::vector<std::string>& companions) {
  const std::string folder = WithTrailingSlash(folderPath);
  platform::Descriptor fd = platform::OpenFolder(folder).ValueOr({});
  if (!fd.IsOpen()) return false;
  std::vector<Companion> found;
  bool any = SateliteTestIn(fd.Get(), folder, found);
  for (Companion& c : found) companions.push_back(std::move(c.path));
  return any;
}

bool SateliteTestIn(int folderFd, const std::string& folderPath, std::vector<Companion>& companions) {
  const std::string folder = WithTrailingSlash(folderPath);
  // One listing gives both sides; the lookup of each companion then needs no
  // further system call.
  std::vector<std::string> exes;
  // ".com" names by their lower-case form; names that differ only in case
  // share a slot, in listing order.
  std::unordered_map<std::string, std::vector<std::string>> coms;
  // A listing cut short pairs the names listed until then.
  (void)platform::ForEachEntry(folderFd, [&](const char* name, platform::EntryType type) {
    if (type == platform::EntryType::kFolder || type == platform::EntryType::kOther) return true;
    const bool exe = platform::EndsWithIgnoreAsciiCase(name, ".exe");
    const bool com = !exe && platform::EndsWithIgnoreAsciiCase(name, ".com");
    if (!exe && !com) return true;
    // Only regular files, or links to them, count on either side.
    if (type != platform::EntryType::kRegular) {
      struct stat st;
      if (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return true;
    }
    if (exe) exes.push_back(name);
    else coms[platform::LowerAsciiCopy(name)].push_back(name);
    return true;
  });
  bool found = false;
  std::string wanted;
  for (const std::string& exe : exes) {
    wanted.assign(exe, 0, exe.size() - 4).append(".com");
    auto it = coms.find(platform::LowerAsciiCopy(wanted));
    if (it == coms.end()) continue;
    // The exact spelling wins when several names differ only in case.
    const std::string* match = &it->second.front();
    for (const std::string& com : it->second)
      if (com == wanted) match = &com;
    Companion c;
    c.path = folder + *match;
    c.name = *match;
    struct stat st;
    if (::fstatat(folderFd, match->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      c.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    companions.push_back(std::move(c));
    found = true;
  }
  return found;
}

}  // namespace qv

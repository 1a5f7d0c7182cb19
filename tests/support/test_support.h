// Small helpers shared by the test programs: temporary folders, whole-file
// reads and writes, and running a built program.
#pragma once

#include "tests/support/start_program.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qv::test {

// EICAR's published anti-virus test file, which the scanner must report.
inline const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// A fresh folder under the system's temporary folder, removed with its
// contents (however deep) on destruction. path() ends without "/".
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `depth` nested folders, each named `part`, in `base`, through
// descriptors (the whole path may be longer than the system takes), and
// returns the bottom one's path without a trailing "/".
std::string MakeDeepFolders(const std::string& base, const std::string& part, int depth);
// A file by an absolute path of any length, reached one part at a time.
void WriteLongPathFile(const std::string& path, const std::string& data);
std::string ReadLongPathFile(const std::string& path);
bool LongPathExists(const std::string& path);

void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);  // sorted names

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in `workingFolder` and waits for it. Extra
// environment entries ("NAME=value") are added; entries named in `unset` are
// removed from the inherited environment.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder,
                         const std::vector<std::string>& extraEnvironment = {},
                         const std::vector<std::string>& unset = {"DISPLAY", "WAYLAND_DISPLAY"});


// Keeps the processor busy for `time` without sleeping.
void Spin(std::chrono::steady_clock::duration time);

// Polls `done` every 20 ms for up to `seconds`; its last answer.
bool WaitUntil(const std::function<bool()>& done, int seconds);

// The paths this process holds open (the targets of /proc/self/fd), so a
// test can wait until a helper thread has opened a file.
std::set<std::string> OpenPathsHere();

// Threads of this process named `name`.
size_t CountThreadsNamed(const std::string& name);

// Every language key ("Dlg" and letters, in double quotes) that the sources
// in `folders` (relative to the source tree, searched with their subfolders)
// name, so a test can prove each is in its program's key table.
std::set<std::string> LanguageKeysNamedIn(const std::vector<std::string>& folders);

// The folder of the built programs (build/bin).
std::string BinDir();
// A built program or module there, by its file name.
std::string BinPath(const std::string& name);

}  // namespace qv::test

// Temporary folders and small file helpers for the updater tests.
#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

// A fresh folder below the system's temporary folder, removed with all its
// contents at the end. `Path()` ends in "/".
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);  // any entry, links not followed

}  // namespace qv::test

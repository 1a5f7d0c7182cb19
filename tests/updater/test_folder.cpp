/*
 * Makes a uniquely named temporary folder that lives as long as its object, and reads, writes and
 * probes files by path.
 */
#include "tests/updater/test_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-update-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real name from here on.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // A dangling link counts as present, as its own status is asked.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace qv::test

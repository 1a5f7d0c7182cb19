// Helpers for the engine tests: a temporary folder with real files, and
// working tables filled with records of a test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanner/engine/engine.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Hex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline void Put(Bytes& data, size_t offset, const Bytes& bytes) {
  if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

inline void PutU16(Bytes& data, size_t offset, uint16_t value) { Put(data, offset, {uint8_t(value), uint8_t(value >> 8)}); }

inline void PutU32(Bytes& data, size_t offset, uint32_t value) {
  Put(data, offset, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

inline std::string FixturePath(const std::string& name) {
  return std::string(QV_SOURCE_DIR) + "/tests/engine/fixtures/" + name;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-engine-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

  std::string Write(const std::string& name, const Bytes& data) const {
    std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return file;
  }
  std::string Write(const std::string& name, const std::string& text) const { return Write(name, Text(text)); }
  std::string Fifo(const std::string& name) const {
    std::string file = path_ + "/" + name;
    ::mkfifo(file.c_str(), 0600);
    return file;
  }

 private:
  std::string path_;
};

// Gives a test a definition set of its own: every table starts empty, the
// test adds its records (or loads the built-in ones) and hands Defs() to the
// tests, which prepares the set for the tables as they stand.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defs_.dos.Clear();
    defs_.batch.Clear();
    defs_.script.Clear();
    defs_.statics.Clear();
    defs_.win32.Clear();
  }
  void LoadBuiltInTables() { defs_.LoadBuiltIn(); }
  void LoadBuiltInDosTable() { LoadBuiltInTable(defs_.dos, dosdef::BuiltInDefinitions()); }
  const DefinitionSet& Defs() {
    EXPECT_TRUE(defs_.Prepare());
    return defs_;
  }

  const uint8_t* Keep(const Bytes& bytes) { return kept_.emplace_back(bytes).data(); }
  const char* KeepText(const std::string& text) { return kept_text_.emplace_back(text).c_str(); }

  void AddDos(const Bytes& pattern, int32_t head = 0, int32_t tail = 0, const std::string& name = "Test") {
    DosDefinition record{};
    record.PatternLength = static_cast<uint8_t>(pattern.size());
    record.Name = KeepText(name);
    record.HeadOffset = head;
    record.TailOffset = tail;
    record.CureScript = "N/A.";
    record.Pattern = Keep(pattern);
    ASSERT_TRUE(defs_.dos.Append(record));
  }
  void AddWin32(const std::string& text) {
    Win32Definition record{};
    record.PatternLength = static_cast<uint8_t>(text.size() / 2);
    record.Name = "Test";
    record.CureScript = "nop.";
    record.PatternText = KeepText(text);
    ASSERT_TRUE(defs_.win32.Append(record));
  }
  static TextDefinition TextRecord(const char* pattern, size_t length, uint8_t kind) {
    TextDefinition record{};
    record.Name = "Test";
    record.PatternLength = static_cast<uint8_t>(length);
    record.Kind = kind;
    record.Pattern = pattern;
    return record;
  }
  void AddScript(const std::string& pattern) {
    ASSERT_TRUE(defs_.script.Append(TextRecord(KeepText(pattern), pattern.size(), 1)));
  }
  void AddBatch(const std::string& pattern) {
    ASSERT_TRUE(defs_.batch.Append(TextRecord(KeepText(pattern), pattern.size(), 2)));
  }
  void AddStatic(uint64_t sum, int32_t length) {
    StaticDefinition record{};
    record.Name = "Test";
    record.ByteSumLow = static_cast<uint32_t>(sum);
    record.ByteSumHigh = static_cast<uint32_t>(sum >> 32);
    record.FileLength = length;
    record.Kind = 1;
    ASSERT_TRUE(defs_.statics.Append(record));
  }

  DefinitionSet defs_;
  TempDir dir_;

 private:
  std::deque<Bytes> kept_;
  std::deque<std::string> kept_text_;
};

// The built-in definitions, loaded and prepared once, for tests that need no
// records of their own.
inline const DefinitionSet& BuiltInDefinitionSet() {
  static const DefinitionSet& set = *[] {
    auto* loaded = new DefinitionSet;
    loaded->LoadBuiltIn();
    loaded->Prepare();
    return loaded;
  }();
  return set;
}

// A sysfs file that reports 4,096 bytes but yields only a few: a file that
// "shrinks" between its size and its read. Empty when there is none.
inline std::string ShortReadingFile() {
  const char* candidates[] = {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"};
  for (const char* path : candidates) {
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096 && ::access(path, R_OK) == 0)
      return path;
  }
  return {};
}

}  // namespace qv::test

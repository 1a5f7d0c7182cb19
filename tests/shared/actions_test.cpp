#include "shared/actions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_dir.h"

using qv::test::ReadFile;
using qv::test::TempDir;
using qv::test::WriteFile;
namespace fs = std::filesystem;

namespace {

TEST(PadLeft8, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "       0"},          {"", "        "},          {"1234567", " 1234567"},
      {"12345678", "12345678"},   {"123456789", "123456789"}, {"-1", "      -1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(qv::PadLeft8(in), out) << '"' << in << '"';
}

TEST(RenameObjectFile, ReplacesTheLastCharacterInTheSameFolder) {
  TempDir dir;
  WriteFile(dir / "TOOL.EXE", "tool");
  WriteFile(dir / "SCRIPT.VBS", "script");
  EXPECT_TRUE(qv::RenameObjectFile(dir / "TOOL.EXE"));
  EXPECT_TRUE(qv::RenameObjectFile(dir / "SCRIPT.VBS"));
  EXPECT_FALSE(fs::exists(dir / "TOOL.EXE"));
  EXPECT_EQ(ReadFile(dir / "TOOL.EX_"), "tool");
  EXPECT_EQ(ReadFile(dir / "SCRIPT.VB_"), "script");
}

TEST(RenameObjectFile, NeverOverwritesAnExistingFile) {
  TempDir dir;
  WriteFile(dir / "a.exe", "infected");
  WriteFile(dir / "a.ex_", "innocent");
  EXPECT_FALSE(qv::RenameObjectFile(dir / "a.exe"));
  EXPECT_EQ(ReadFile(dir / "a.exe"), "infected");
  EXPECT_EQ(ReadFile(dir / "a.ex_"), "innocent");

  // A name already ending in "_" would be renamed to itself: refused, unchanged.
  EXPECT_FALSE(qv::RenameObjectFile(dir / "a.ex_"));
  EXPECT_EQ(ReadFile(dir / "a.ex_"), "innocent");

  EXPECT_FALSE(qv::RenameObjectFile(""));
  EXPECT_FALSE(qv::RenameObjectFile(dir / "missing.exe"));
  EXPECT_FALSE(fs::exists(dir / "missing.ex_"));
}

TEST(DeleteObjectFile, DeletesWritableFilesOnly) {
  TempDir dir;
  WriteFile(dir / "w.exe", "w");
  WriteFile(dir / "ro.exe", "r");
  ::chmod((dir / "ro.exe").c_str(), 0444);
  fs::create_directory(dir / "folder");

  EXPECT_TRUE(qv::DeleteObjectFile(dir / "w.exe"));
  EXPECT_FALSE(fs::exists(dir / "w.exe"));
  EXPECT_FALSE(qv::DeleteObjectFile(dir / "ro.exe"));  // read-only, also for root
  EXPECT_EQ(ReadFile(dir / "ro.exe"), "r");
  EXPECT_FALSE(qv::DeleteObjectFile(dir / "w.exe"));   // already gone
  EXPECT_FALSE(qv::DeleteObjectFile(dir / "folder"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(RepairFile, AlwaysFails) { EXPECT_FALSE(qv::RepairFile()); }

}  // namespace

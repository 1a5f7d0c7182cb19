/*
 * Runs the padding, rename, delete and repair helpers and checks their results, for the file
 * actions against real files in a temporary folder that each test makes for itself. The returned
 * bool is not taken alone: contents, names and mode bits are read back from disk, so a call that
 * reports failure but has already changed something is caught. The rename tests also start the
 * file as a program before and after, since losing the ability to run is the effect that matters.
 */
#include "shared/actions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/dirfd.h"

#include "temp_dir.h"
#include "tests/support/start_program.h"

using qv::test::ReadFile;
using qv::test::StartProgram;
using qv::test::TempDir;
using qv::test::WriteFile;
namespace fs = std::filesystem;

namespace {

TEST(PadLeft8, Table) {
  // Padding goes on the left up to eight characters and never cuts: "1234567" gets one space,
  // while the nine characters of "123456789" come back whole. A minus sign counts as a character,
  // so "-1" gets six spaces.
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
  // The new name of a.exe is a.ex_, which is taken, so the rename must fail with both files
  // intact.
  WriteFile(dir / "a.exe", "infected");
  WriteFile(dir / "a.ex_", "innocent");
  EXPECT_FALSE(qv::RenameObjectFile(dir / "a.exe"));
  EXPECT_EQ(ReadFile(dir / "a.exe"), "infected");
  EXPECT_EQ(ReadFile(dir / "a.ex_"), "innocent");

  // A name already ending in "_" would be renamed to itself: refused, unchanged.
  EXPECT_FALSE(qv::RenameObjectFile(dir / "a.ex_"));
  EXPECT_EQ(ReadFile(dir / "a.ex_"), "innocent");

  // An empty path has no last character to replace.
  EXPECT_FALSE(qv::RenameObjectFile(""));
  EXPECT_FALSE(qv::RenameObjectFile(dir / "missing.exe"));
  EXPECT_FALSE(fs::exists(dir / "missing.ex_"));
}

// Permission bits of the entry itself, as lstat does not follow a link. The mask drops the file
// type but keeps set-id and sticky bits; a failed lstat leaves the zeroed struct and gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Every way a judged file is renamed (by its path, within the folder a run
// holds, and from a report row) leaves a program that can no longer be
// started: the execute and set-id bits go with the old name, the rest stay.
TEST(RenameObjectFile, RenamedProgramsCanNoLongerBeStarted) {
  using Rename = std::function<bool(const std::string& folder, const std::string& name)>;
  const std::pair<const char*, Rename> ways[] = {
      {"by path", [](const std::string& folder, const std::string& name) {
         return qv::RenameObjectFile(folder + "/" + name);
       }},
      {"in the open folder", [](const std::string& folder, const std::string& name) {
         const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         struct stat st {};
         ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
         // The device and inode pair ties the rename to the entry just looked at, so it has to be
         // read before the name changes.
         const bool done = qv::RenameObjectFileIn(fd, name, {static_cast<uint64_t>(st.st_dev),
                                                             static_cast<uint64_t>(st.st_ino)});
         ::close(fd);
         return done;
       }},
      {"from a report row", [](const std::string& folder, const std::string& name) {
         const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         struct stat st {};
         ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
         qv::platform::FileInstance tested;
         const bool known = qv::platform::InstanceOfEntry(
             fd, name, {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, tested);
         ::close(fd);
         qv::ReportedFileMaker maker;
         const qv::ReportedFile row = maker.Named(folder + "/" + name, tested);
         // If the instance could not be read, the rename is not tried and the case fails.
         return known && qv::RenameReportedFile(&row);
       }},
  };
  // Mode before and after: the bits 06111 are cleared. So 06711 becomes 0600, and 01755 keeps its
  // sticky bit as 01644.
  const std::pair<mode_t, mode_t> modes[] = {
      {0755, 0644}, {04755, 0644}, {02755, 0644}, {06711, 0600}, {0700, 0600}, {01755, 01644},
  };
  for (const auto& [way, rename] : ways) {
    for (const auto& [before, after] : modes) {
      SCOPED_TRACE(::testing::Message() << way << ", mode " << std::oct << before);
      // A new folder for each pair, as a too_ left by the previous round would block the next
      // rename.
      TempDir dir;
      const std::string program = dir / "tool";
      WriteFile(program, "#!/bin/sh\nexit 7\n");
      ASSERT_EQ(::chmod(program.c_str(), before), 0);
      ASSERT_EQ(StartProgram(program), 7);  // a real program until renamed
      EXPECT_TRUE(rename(dir.path(), "tool"));
      EXPECT_FALSE(fs::exists(program));
      EXPECT_EQ(ReadFile(dir / "too_"), "#!/bin/sh\nexit 7\n");
      EXPECT_EQ(ModeOf(dir / "too_"), after) << std::oct << ModeOf(dir / "too_");
      // Even root cannot execute a file that has no execute bit at all, so this holds for any user
      // running the tests.
      EXPECT_EQ(StartProgram(dir / "too_"), -EACCES);
    }
  }
}

// A rename that fails takes no bit off: the program is left as it was.
TEST(RenameObjectFile, AFailedRenameLeavesTheBits) {
  TempDir dir;
  WriteFile(dir / "a.exe", "infected");
  WriteFile(dir / "a.ex_", "innocent");
  ASSERT_EQ(::chmod((dir / "a.exe").c_str(), 04755), 0);
  EXPECT_FALSE(qv::RenameObjectFile(dir / "a.exe"));
  EXPECT_EQ(ModeOf(dir / "a.exe"), 04755u);
  // Not a regular file: nothing to disarm and nothing renamed.
  fs::create_symlink(dir / "a.exe", dir / "link");
  EXPECT_FALSE(qv::RenameObjectFile(dir / "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  // A chmod through the link would have changed its target, so the target's mode is checked again.
  EXPECT_EQ(ModeOf(dir / "a.exe"), 04755u);
}

TEST(DeleteObjectFile, DeletesWritableFilesOnly) {
  TempDir dir;
  WriteFile(dir / "w.exe", "w");
  // Unlinking needs write permission on the folder, not on the file, so mode 0444 alone would not
  // make the system refuse.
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

#include "scanner/engine/local_definitions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dirfd.h"
#include "platform/files.h"
#include "platform/trust.h"
#include "scanner/engine/defs/definition_text.h"
#include "scanner/engine/definition_set.h"

namespace qv {
namespace {

using defs::TableKind;

// Larger definition files are refused whole: 100,000 records of the longest
// kind take well under this.
constexpr int64_t kLargestFile = 256LL * 1024 * 1024;

// The malformed lines of a file named one by one; the rest are counted. A
// file that is no definition file at all (random bytes) would otherwise
// give a line for every line it has, at every start.
constexpr int kNamedLinesPerFile = 10;

size_t IndexOf(TableKind kind) {
  for (size_t i = 0; i < std::size(defs::kTableKinds); ++i)
    if (defs::kTableKinds[i] == kind) return i;
  return 0;
}

int32_t CountOf(const DefinitionSet& set, TableKind kind) {
  switch (kind) {
    case TableKind::kDos: return set.dos.Count();
    case TableKind::kBatch: return set.batch.Count();
    case TableKind::kScript: return set.script.Count();
    case TableKind::kStatic: return set.statics.Count();
    case TableKind::kWin32: return set.win32.Count();
  }
  return 0;
}

// The appenders keep copies of the parsed record's texts in the set.
struct Appender {
  DefinitionSet& set;

  const char* Keep(std::string_view text) const { return set.Keep(text); }
  const uint8_t* KeepBytes(std::string_view bytes) const { return reinterpret_cast<const uint8_t*>(Keep(bytes)); }

  bool operator()(const defs::DosRecord& r) const {
    const auto length = static_cast<uint8_t>(r.pattern.size());
    DosDefinition d{length, Keep(r.name), r.headOffset, r.tailOffset, r.virusLength,
                    r.cureKind, r.secondKind, Keep(r.cureScript), KeepBytes(r.pattern)};
    return set.dos.Append(d);
  }
  bool operator()(const defs::StaticRecord& r) const {
    StaticDefinition d{Keep(r.name), static_cast<uint32_t>(r.byteSum & 0xFFFFFFFFu),
                       static_cast<uint32_t>(r.byteSum >> 32), r.fileLength, r.kind};
    return set.statics.Append(d);
  }
  bool operator()(const defs::Win32Record& r) const {
    const auto units = static_cast<uint8_t>(r.patternText.size() / 2);
    Win32Definition d{units, Keep(r.name), r.virusLength, r.kind, r.secondKind,
                      Keep(r.cureScript), Keep(r.patternText)};
    return set.win32.Append(d);
  }
};

// Script and batch records share a layout; the table is the file's.
struct TextAppender {
  DefinitionSet& set;
  DefinitionTable<TextDefinition>& table;
  bool operator()(const defs::TextRecord& r) const {
    const auto length = static_cast<uint8_t>(r.pattern.size());
    TextDefinition d{set.Keep(r.name), length, r.kind, set.Keep(r.pattern)};
    return table.Append(d);
  }
};

std::string ErrorText(int error) {
  if (error == EINVAL) return "not a regular file";
  if (error == EISDIR) return "is a folder";
  return std::strerror(error);
}

// Appends the records of `text` (the file `path`) in file order to a table
// that holds `count`. The first malformed lines are named and the rest
// counted; the records that do not fit are named.
template <class Record, class AppendRecord>
void LoadFile(const std::string& path, std::string_view text, const char* table, int32_t count,
              AppendRecord append, std::vector<std::string>& problems) {
  const size_t room = static_cast<size_t>(std::max(0, kDefinitionCapacity - count));
  size_t records = 0;
  int firstRefusedLine = 0;
  std::string firstRefused;
  Record record;  // one for every line: its texts keep their storage
  std::string reason;
  int line = 0;
  int malformed = 0;
  size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;  // a UTF-8 mark some editors write
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    switch (defs::ParseLine(text.substr(start, end - start), record, reason)) {
      case defs::LineKind::kNothing: break;
      case defs::LineKind::kRecord:
        if (records < room) {
          append(record);
        } else if (records == room) {
          firstRefusedLine = line;
          firstRefused = record.name;
        }
        ++records;
        break;
      case defs::LineKind::kMalformed:
        if (++malformed <= kNamedLinesPerFile)
          problems.push_back(path + ":" + std::to_string(line) + ": " + reason + "; line skipped");
        break;
    }
    start = end + 1;
  }
  if (malformed > kNamedLinesPerFile)
    problems.push_back(path + ": " + std::to_string(malformed - kNamedLinesPerFile) +
                       " more malformed lines skipped (only the first " + std::to_string(kNamedLinesPerFile) +
                       " of a file are named)");
  if (records <= room) return;
  problems.push_back(path + ":" + std::to_string(firstRefusedLine) + ": the " + table + " table is full (" +
                     std::to_string(kDefinitionCapacity) + " records); record \"" + defs::EscapeText(firstRefused) +
                     "\" and the " + std::to_string(records - room - 1) + " after it in this file not loaded");
}

void LoadFolder(DefinitionSet& set, const std::string& folderPath, std::vector<std::string>& problems) {
  std::string folder = folderPath;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // Only a folder that belongs to root or the running user, and that nobody
  // else may write, along the whole way from "/", is read.
  const platform::Result<std::string> trusted = platform::TrustedPath(folder);
  if (!trusted && platform::IsDistrust(trusted.failure())) {
    problems.push_back(platform::PassedOverText(folder, trusted.failure()) + "; nothing read from it");
    return;
  }
  platform::Result<platform::Descriptor> opened = platform::OpenFolder(trusted ? *trusted : folder);
  if (!opened) {
    const int error = opened.code();
    if (error != ENOENT)
      problems.push_back(folder + ": cannot be read: " + (error == ENOTDIR ? "not a folder" : ErrorText(error)) +
                         "; nothing read from it");
    return;
  }
  const platform::Descriptor dir = std::move(*opened);
  std::vector<std::string> names;
  const platform::Status listed = platform::ForEachEntry(dir.Get(), [&](const char* name, platform::EntryType) {
    std::string_view n = name;
    // Hidden files (editor locks and the like) are no definition files.
    if (!n.empty() && n[0] != '.' && n.size() > 4 && n.substr(n.size() - 4) == ".tsv") names.emplace_back(n);
    return true;
  });
  if (!listed) {
    problems.push_back(folder + ": the folder cannot be listed: " + listed.failure().Reason() + "; nothing read from it");
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + name;
    TableKind kind;
    if (!defs::TableOfFileName(name, kind)) {
      problems.push_back(path + ": the name says no table (it must end in dosdef.tsv, batdef.tsv, "
                                "scriptdef.tsv, staticdef.tsv or W32def.tsv); file skipped");
      continue;
    }
    platform::Result<platform::OpenedFile> file = platform::OpenFileIn(dir.Get(), name);
    if (!file) {
      problems.push_back(path + ": cannot be read: " + ErrorText(file.code()) + "; file skipped");
      continue;
    }
    struct stat st;
    if (::fstat(file->fd.Get(), &st) != 0) {
      problems.push_back(path + ": cannot be read: " + ErrorText(errno) + "; file skipped");
      continue;
    }
    if (const platform::Status own = platform::TrustedOwnerAndMode(st, "it "); !own) {
      problems.push_back(platform::PassedOverText(path, own.failure()) + "; file skipped");
      continue;
    }
    const int64_t size = file->size;
    if (size > kLargestFile) {
      problems.push_back(path + ": larger than " + std::to_string(kLargestFile) + " bytes; file skipped");
      continue;
    }
    std::string text(static_cast<size_t>(size), '\0');
    platform::Result<int64_t> got = platform::ReadFullyAt(file->fd.Get(), text.data(), text.size(), 0);
    if (!got || *got != size) {
      problems.push_back(path + ": cannot be read: " + (got ? "it changed while read" : got.failure().Reason()) +
                         "; file skipped");
      continue;
    }
    const char* table = defs::TableName(kind);
    const int32_t count = CountOf(set, kind);
    switch (kind) {
      case TableKind::kDos:
        LoadFile<defs::DosRecord>(path, text, table, count, Appender{set}, problems);
        break;
      case TableKind::kStatic:
        LoadFile<defs::StaticRecord>(path, text, table, count, Appender{set}, problems);
        break;
      case TableKind::kWin32:
        LoadFile<defs::Win32Record>(path, text, table, count, Appender{set}, problems);
        break;
      case TableKind::kScript:
        LoadFile<defs::TextRecord>(path, text, table, count, TextAppender{set, set.script}, problems);
        break;
      case TableKind::kBatch:
        LoadFile<defs::TextRecord>(path, text, table, count, TextAppender{set, set.batch}, problems);
        break;
    }
  }
}

}  // namespace

DefinitionLoad LoadDefinitionTables(DefinitionSet& set, const std::vector<std::string>& folders) {
  DefinitionLoad load;
  set.LoadBuiltIn();
  // The tables no longer refer to the texts of an earlier load.
  set.ForgetTexts();
  for (TableKind kind : defs::kTableKinds) load.builtIn[IndexOf(kind)] = CountOf(set, kind);
  for (const std::string& folder : folders) LoadFolder(set, folder, load.problems);
  for (TableKind kind : defs::kTableKinds)
    load.local[IndexOf(kind)] = CountOf(set, kind) - load.builtIn[IndexOf(kind)];
  set.loaded = load;
  // Out of memory here leaves the tests answering so for every file.
  set.Prepare();
  return load;
}

std::string DefinitionCountsLine(const DefinitionLoad& load) {
  std::string line = "Definition records (built-in + local):";
  for (size_t i = 0; i < std::size(defs::kTableKinds); ++i) {
    line += i == 0 ? " " : ", ";
    line += std::string(defs::TableName(defs::kTableKinds[i])) + " " + std::to_string(load.builtIn[i]) + " + " +
            std::to_string(load.local[i]);
  }
  return line;
}

}  // namespace qv

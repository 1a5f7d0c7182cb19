#include "platform/ini.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/replacement_file.h"

namespace qv::platform {
namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A line split into its parts; `kind` tells what the line is.
struct ParsedLine {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw value of a key line
};

// `line` excludes its terminator. A "[" without a closing "]" opens no
// section.
ParsedLine Parse(std::string_view line) {
  ParsedLine p;
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    size_t close = t.find(']');
    if (close != std::string_view::npos) {
      p.kind = ParsedLine::kSection;
      p.name = Trim(t.substr(1, close - 1));
      return p;
    }
  }
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = ParsedLine::kKey;
  p.name = Trim(line.substr(0, eq));
  p.value = line.substr(eq + 1);
  return p;
}

// Calls `f(body, terminator)` for every line of `data` until it returns
// false; a line ends with CR LF, LF or a lone CR, and the last one may have
// no terminator.
template <typename F>
void ForEachLine(std::string_view data, F&& f) {
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      f(data.substr(start), std::string_view());
      return;
    }
    size_t next = end + 1;
    if (data[end] == '\r' && next < data.size() && data[next] == '\n') ++next;
    if (!f(data.substr(start, end - start), data.substr(end, next - end))) return;
    start = next;
  }
}

// A line of the file with its terminator kept, so that rewriting reproduces
// every untouched byte.
struct RawLine {
  std::string body;        // without terminator
  std::string terminator;  // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<RawLine> SplitRaw(const std::string& data) {
  std::vector<RawLine> lines;
  ForEachLine(data, [&](std::string_view body, std::string_view terminator) {
    lines.push_back({std::string(body), std::string(terminator)});
    return true;
  });
  return lines;
}

std::string_view CutAtNul(std::string_view s) {
  size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

std::string ProfileWriteErrorText(const std::string& file, const Failure& failure) {
  return "Unable to write to " + file + "\n" + failure.Text();
}

std::string_view ProfileValue(std::string_view raw) {
  std::string_view v = Trim(CutAtNul(raw));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

ProfileReader::ProfileReader(const std::string& path) {
  Result<std::string> read = ReadWholeFile(path);
  loaded_ = read.ok();
  if (loaded_) data_ = std::move(*read);
}

template <typename F>
void ProfileReader::ForEachEntry(std::string_view section, F&& entry) const {
  bool inside = false;
  ForEachLine(data_, [&](std::string_view body, std::string_view) {
    ParsedLine p = Parse(body);
    if (p.kind == ParsedLine::kSection) {
      if (inside) return false;  // the first section of the name has ended
      inside = EqualsIgnoreAsciiCase(p.name, section);
      return true;
    }
    return !inside || p.kind != ParsedLine::kKey || entry(p.name, p.value);
  });
}

std::string ProfileReader::Get(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  std::optional<std::string_view> found;
  ForEachEntry(section, [&](std::string_view name, std::string_view value) {
    if (!EqualsIgnoreAsciiCase(name, key)) return true;
    found = ProfileValue(value);
    return false;
  });
  return std::string(found.value_or(fallback));
}

std::vector<std::optional<std::string>> ProfileReader::GetAll(
    std::string_view section, std::span<const std::string_view> keys) const {
  struct FoldedHash {
    size_t operator()(std::string_view s) const {
      size_t h = 14695981039346656037ull;
      for (char c : s) h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
      return h;
    }
  };
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreAsciiCase(a, b); }
  };
  // Each key asked for, to the first place it was asked at.
  std::unordered_map<std::string_view, size_t, FoldedHash, FoldedEqual> wanted;
  for (size_t i = 0; i < keys.size(); ++i) wanted.try_emplace(keys[i], i);

  std::vector<std::optional<std::string>> values(keys.size());
  size_t missing = wanted.size();
  ForEachEntry(section, [&](std::string_view name, std::string_view value) {
    auto it = wanted.find(name);
    if (it != wanted.end() && !values[it->second]) {
      values[it->second] = std::string(ProfileValue(value));
      --missing;
    }
    return missing > 0;
  });
  // A key asked for twice gets the same value in both places.
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t first = wanted.find(keys[i])->second;
    if (first != i) values[i] = values[first];
  }
  return values;
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback) {
  return ProfileReader(path).Get(section, key, fallback);
}

Status WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value) {
  // A line break inside a value would turn the rest into lines of their own.
  value = CutAtNul(value);
  value = value.substr(0, std::min(value.find('\r'), value.find('\n')));

  std::string data;
  if (FileExists(path) || DirectoryExists(path)) {
    Result<std::string> read = ReadWholeFile(path);
    if (!read) return Fail(read.code(), PathForMessage(path));
    data = std::move(*read);
  }
  std::vector<RawLine> lines = SplitRaw(data);

  std::string eol = "\r\n";
  for (const RawLine& l : lines) {
    if (!l.terminator.empty()) {
      eol = l.terminator;
      break;
    }
  }
  // A value the reader would change (blanks at either end, or wholly in
  // quotes) is written in quotes, so that it reads back as it was given.
  std::string written(value);
  if (ProfileValue(written) != value) written = '"' + written + '"';
  std::string newLine = std::string(Trim(key)) + "=" + written;

  // Locate the first matching section and, inside it, the key or the last
  // non-blank line after which a new key goes.
  ptrdiff_t sectionAt = -1, keyAt = -1, lastEntry = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine p = Parse(lines[i].body);
    if (p.kind == ParsedLine::kSection) {
      if (sectionAt >= 0) break;
      if (EqualsIgnoreAsciiCase(p.name, section)) {
        sectionAt = static_cast<ptrdiff_t>(i);
        lastEntry = sectionAt;
      }
      continue;
    }
    if (sectionAt < 0) continue;
    if (!Trim(lines[i].body).empty()) lastEntry = static_cast<ptrdiff_t>(i);
    if (p.kind == ParsedLine::kKey && EqualsIgnoreAsciiCase(p.name, key)) {
      keyAt = static_cast<ptrdiff_t>(i);
      break;
    }
  }

  if (keyAt >= 0) {
    lines[keyAt].body = newLine;
  } else if (sectionAt >= 0) {
    if (lines[lastEntry].terminator.empty()) lines[lastEntry].terminator = eol;
    lines.insert(lines.begin() + lastEntry + 1, RawLine{newLine, eol});
  } else {
    if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = eol;
    std::string header = "[";
    header.append(Trim(section)).append("]");
    lines.push_back({std::move(header), eol});
    lines.push_back({newLine, eol});
  }

  std::string out;
  out.reserve(data.size() + newLine.size() + 16);
  for (const RawLine& l : lines) out += l.body + l.terminator;
  if (Status written = ReplaceFileContents(path, out); !written) return Fail(written.code(), PathForMessage(path));
  return {};
}

}  // namespace qv::platform

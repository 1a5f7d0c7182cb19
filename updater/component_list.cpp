/*
 * Splits the text of a component list into size and name fields, and builds the URL a component is
 * fetched from. Splitting judges nothing but blank lines: a malformed line still comes out, and
 * ParseSizeField and CheckComponentName are there to refuse its fields. The functions share no
 * state.
 */
#include "updater/component_list.h"

namespace qv::updater {

ListLine SplitListLine(std::string_view line) {
  ListLine out;
  out.sizeField = std::string(line.substr(0, 10));
  // With 11 characters or fewer there is no name column; the name stays empty, which
  // CheckComponentName refuses.
  if (line.size() > 11) out.name = std::string(line.substr(11));
  return out;
}

std::vector<ListLine> ParseComponentList(std::string_view text) {
  std::vector<ListLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(SplitListLine(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
    // CR LF is one terminator, so both characters are skipped.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// "      0042" gives 42, while "42 " is refused, because blanks are skipped only in front.
std::optional<int64_t> ParseSizeField(std::string_view field) {
  size_t i = field.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  field.remove_prefix(i);
  // Ten digits at most fit the column, and always fit 64 bits.
  if (field.empty() || field.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string CheckComponentName(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxNameLength) return "the name is too long";
  if (name.front() == '/') return "an absolute path is not allowed";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "the name contains a control character";
    if (c == '\\' || c == ':') return "the name contains \"\\\" or \":\"";
  }
  size_t start = 0;
  for (;;) {
    // A trailing slash is caught too: for "a/" the second round starts at the end of the name and
    // finds an empty part.
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? name.size() - start
                                                                                : slash - start);
    if (part.empty()) return "the name contains an empty folder name";
    if (part == "." || part == "..") return "the name leads out of the folder";
    if (part.size() > kMaxNamePartLength) return "the name is too long";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string();
}

std::string ServerName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// "a b.txt" becomes "A%20B.TXT" after the base, which is taken unchanged and so has to bring its
// own final "/".
std::string ComponentUrl(std::string_view baseUrl, std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url(baseUrl);
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
  for (unsigned char c : ServerName(name)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace qv::updater

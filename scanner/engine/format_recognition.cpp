/*
 * Turns the first bytes of a file into a format code, and a code into the tests a scan runs.
 * EntryIndex finds the lowest-numbered signature entry that matches the window. RecognizeFormat
 * starts from that entry's code, then lets the file's extension or a second header inside the
 * window replace or withdraw it. RoutingOf is a separate lookup in a table expanded at compile
 * time, so it needs no set-up, while the index is built on first use and only read afterwards.
 */
#include "scanner/engine/format_recognition.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "scanner/engine/scan_file.h"
#include "scanner/engine/engine_util.h"

namespace qv {

namespace {

bool OneOf(std::string_view extension, std::initializer_list<std::string_view> choices) {
  for (std::string_view choice : choices)
    if (detail::ExtensionIs(extension, choice)) return true;
  return false;
}

// The entries that can match, grouped by one byte each must hold at a known
// place (its first byte that is not a wildcard): for each such place, the
// entries by the byte they need there, in table order. A window is then
// compared only with the entries whose byte it holds. Built once.
class EntryIndex {
 public:
  // Works in three steps: pick a key for each usable entry, sort the keys by place and byte, then
  // cut the sorted list into one Place for each distinct offset. Entries with no fixed byte go to
  // unanchored_ instead.
  EntryIndex() {
    struct Keyed {
      int64_t at;
      int byte;  // -1: a pattern of wildcards only
      int entry;
    };
    std::vector<Keyed> keyed;
    for (int entry = 1; entry <= kFormatSignatureCount; ++entry) {
      const ftHeader& signature = FormatSignatureTable(entry);
      // Reserved entries have length 0 and would match any window, so they must stay out of the
      // index.
      if (signature.length == 0 || signature.offset < 0) continue;
      Keyed k{0, -1, entry};
      for (int i = 0; i < signature.length; ++i) {
        if (signature.pattern[i] != WildcardByte) {
          // The key is an absolute file offset. A pattern at offset 10 whose first two bytes are
          // wildcards is keyed at place 12 by its third byte.
          k = {static_cast<int64_t>(signature.offset) + i, signature.pattern[i], entry};
          break;
        }
      }
      if (k.byte < 0) unanchored_.push_back(entry);
      else keyed.push_back(k);
    }
    // The sort must be stable: entries with the same place and byte stay in ascending table order,
    // which lets FirstMatch stop at the first hit in a group.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      return a.at != b.at ? a.at < b.at : a.byte < b.byte;
    });
    for (size_t i = 0; i < keyed.size();) {
      const size_t groupStart = i;
      const size_t offset = entries_.size();
      Place place;
      place.at = keyed[i].at;
      for (; i < keyed.size() && keyed[i].at == place.at; ++i) entries_.push_back(keyed[i].entry);
      // The entries needing byte b at this place are first[b] to first[b + 1].
      size_t j = groupStart;
      // The extra slot 256 gives byte 255 an end as well. If a group starts at offset 10 and its
      // bytes are 5, 5 and 9, first[5] is 10, first[6] to first[9] are 12 and first[10] is 13, so
      // byte 5 covers entries_ 10 and 11 while byte 6 has an empty range.
      for (int b = 0; b <= 256; ++b) {
        while (j < i && keyed[j].byte < b) ++j;
        place.first[static_cast<size_t>(b)] = static_cast<uint32_t>(offset + (j - groupStart));
      }
      places_.push_back(place);
    }
  }

  // Number of the first entry whose pattern matches the window, or 0.
  int FirstMatch(const uint8_t* window, int64_t available) const {
    // Starts one past the last entry to mean no match. The groups are visited by place, not by
    // table order, so a hit is only a candidate until every group that could hold a lower number
    // has been looked at.
    int best = kFormatSignatureCount + 1;
    auto tryEntry = [&](int entry) {
      const ftHeader& signature = FormatSignatureTable(entry);
      // The whole pattern must lie inside the bytes read. This check comes before MatchesAt, which
      // does no bounds check of its own.
      if (static_cast<int64_t>(signature.offset) + signature.length > available) return false;
      return detail::MatchesAt(signature.pattern, signature.length, window + signature.offset);
    };
    for (const Place& place : places_) {
      // Places ascend, so the later ones lie beyond the window too.
      if (place.at >= available) break;
      const uint8_t b = window[place.at];
      for (uint32_t k = place.first[b]; k < place.first[b + 1u]; ++k) {
        const int entry = entries_[k];
        // Numbers ascend within a byte's range, so nothing further on can beat the best entry
        // found.
        if (entry >= best) break;
        if (tryEntry(entry)) {
          best = entry;
          break;
        }
      }
    }
    // Wildcard-only patterns match on length alone. They still compete by number, so one with a
    // lower number wins over a keyed match.
    for (int entry : unanchored_) {
      if (entry >= best) break;
      if (tryEntry(entry)) {
        best = entry;
        break;
      }
    }
    return best > kFormatSignatureCount ? 0 : best;
  }

 private:
  struct Place {
    int64_t at;
    std::array<uint32_t, 257> first;
  };
  std::vector<Place> places_;  // by place
  std::vector<int> entries_;   // entry numbers, by place, then byte, then table order
  std::vector<int> unanchored_;
};

int FirstMatchingEntry(const uint8_t* window, int64_t available) {
  // A function-local static is initialised on the first call, even when several threads arrive at
  // once, and the const index can then be shared without a lock.
  static const EntryIndex index;
  return index.FirstMatch(window, available);
}

}  // namespace

platform::Result<FormatCode> RecognizeFormat(const std::string& path) {
  ScanFile file;
  // Passing the failure on keeps its reason, which kFormatUnopenable from the other overload would
  // lose.
  if (platform::Status opened = file.Open(path); !opened) return opened.failure();
  return RecognizeFormat(file);
}

FormatCode RecognizeFormat(ScanFile& file) {
  if (!file.IsOpen()) return kFormatUnopenable;
  int64_t size = file.Size();
  const uint8_t* window = nullptr;
  const int64_t wanted = std::min<int64_t>(size, kRecognitionWindow);
  const int64_t got = file.Prefix(wanted, window);
  if (got < 0) return kFormatUnopenable;
  // A file that shrank since its size was taken is judged by what it holds.
  if (got < wanted) size = got;
  int64_t available = std::min<int64_t>(size, kRecognitionWindow);

  // For an empty file available is 0, so every indexed entry fails its bounds check, the window is
  // not read and the extension alone can set the code.
  int entry = FirstMatchingEntry(window, available);
  FormatCode code = entry == 0 ? kFormatUnknown : FormatSignatureTable(entry).code;
  const std::string_view extension = detail::Extension(file.Path());

  // The branches test the entry number, not the code. Here an unlisted extension keeps the table's
  // code, whereas entries such as 209 and 212 fall back to kFormatUnknown unless the extension
  // agrees.
  if (entry == 200) {
    if (OneOf(extension, {".doc", ".wiz", ".dot"})) code = 118;
    else if (OneOf(extension, {".xls", ".xla", ".xlt"})) code = 119;
    else if (OneOf(extension, {".ppt", ".ppa", ".pps", ".pot"})) code = 120;
  } else if (entry == 0) {
    if (detail::ExtensionIs(extension, ".bat")) code = kFormatBatch;
    else if (OneOf(extension, {".htm", ".html", ".asp", ".hta", ".htt", ".htx", ".php"})) code = kFormatScript;
    else if (OneOf(extension, {".fon", ".fnt", ".ttf"})) code = kFormatFont;
  } else if (entry == 209) {
    code = detail::ExtensionIs(extension, ".bmp") ? 45 : kFormatUnknown;
  } else if (entry == 212) {
    code = detail::ExtensionIs(extension, ".class") ? 48 : kFormatUnknown;
  } else if (entry == 222) {
    if (detail::ExtensionIs(extension, ".gid")) code = 121;
    else if (detail::ExtensionIs(extension, ".hlp")) code = 122;
  } else if (entry == 265) {
    code = detail::ExtensionIs(extension, ".gdb") ? 101 : kFormatUnknown;
  } else if ((entry == 266 || entry == 282) && size >= 64) {
    // The new-style header: "NE" for 16-bit Windows, "PE\0\0" for Win32.
    uint64_t header = detail::ReadU32(window + 60);
    // In a full window of 4096 bytes a header at 4092 is still examined. One at 4093 is not, and
    // the code from the table stands.
    if (header + 4 <= static_cast<uint64_t>(available)) {
      const uint8_t* h = window + header;
      if (h[0] == 'N' && h[1] == 'E') code = kFormatWin16Program;
      else if (h[0] == 'P' && h[1] == 'E' && h[2] == 0 && h[3] == 0) code = kFormatWin32Program;
    }
  } else if (entry == 284 || entry == 285) {
    code = detail::ExtensionIs(extension, ".mp3") ? 116 : kFormatUnknown;
  }
  return code;
}

namespace {

// Each test's enum value is its bit number, matching FormatRouting::Runs. For kExe16, kCrc and
// kSinglePoint the bits are 1 + 4 + 8 = 13.
constexpr uint8_t Tests(std::initializer_list<DetectionTest> tests) {
  uint8_t bits = 0;
  for (DetectionTest test : tests) bits |= static_cast<uint8_t>(1u << static_cast<unsigned>(test));
  return bits;
}

using enum FormatRoute;
using enum DetectionTest;

// Runs of codes that share their routing, from 0 to 255 without a gap.
struct RoutingRun {
  int first, last;
  FormatRouting routing;
};

constexpr uint8_t kDosExeTests = Tests({kExe16, kCrc, kSinglePoint});  // a DOS EXE, packed or not
constexpr uint8_t kComTests = Tests({kCrc, kSinglePoint, kCom16});  // a COM program, packed or not

constexpr RoutingRun kRoutingRuns[] = {
    {0, 0, {kPipeline, nullptr, Tests({kSinglePoint, kCom16})}},  // unrecognised
    {kFormatMissing, kFormatMissing, {kSkip, nullptr, 0}},
    {kFormatUnopenable, kFormatUnopenable, {kUnreadable, nullptr, 0}},
    {kFormatOutOfMemory, kFormatOutOfMemory, {kOutOfMemory, nullptr, 0}},
    {kFormatReserved, kFormatReserved, {kSkip, nullptr, 0}},
    {5, 5, {kPipeline, "APACK", kComTests}},
    {6, 6, {kPipeline, "APACK", kDosExeTests}},
    {7, 7, {kArchive, "ARJ", 0}},
    {8, 8, {kPipeline, "LGLZ", kComTests}},
    {9, 9, {kPipeline, "LGLZ", kDosExeTests}},
    {10, 10, {kArchive, "LHA/LHARC/LHARK", 0}},
    {11, 11, {kPipeline, "LHA SFX", kDosExeTests}},
    {12, 12, {kPipeline, "LHARK SFX", kDosExeTests}},
    {13, 13, {kPipeline, "LZEXE", kDosExeTests}},
    {14, 14, {kPipeline, "MEGALITE", kDosExeTests}},
    {15, 15, {kArchive, "PPMZ", 0}},
    {16, 16, {kPipeline, "PROPACK", kComTests}},
    {17, 17, {kPipeline, "PROPACK", kDosExeTests}},
    {18, 18, {kArchive, "RAR", 0}},
    {19, 19, {kPipeline, "RAR SFX", kDosExeTests}},
    {20, 20, {kPipeline, "XPACK", kComTests}},
    {21, 21, {kPipeline, "XPACK", kDosExeTests}},
    {22, 22, {kArchive, "PKZIP", 0}},
    {23, 23, {kPipeline, "UPX", kComTests}},
    {24, 24, {kPipeline, "UPX", kDosExeTests}},
    {25, 25, {kPipeline, "UPX", Tests({kExe32, kCrc})}},
    {26, 26, {kPipeline, "COMPREXE", kComTests}},
    {27, 27, {kPipeline, "COMPREXE", kDosExeTests}},
    {28, 28, {kPipeline, "DIET", kDosExeTests}},
    {29, 29, {kPipeline, "PKLITE", kComTests}},
    {30, 30, {kPipeline, "$UPD ENCRYPTOR", kComTests}},
    {31, 31, {kArchive, "CAB", 0}},
    {32, 32, {kPipeline, "EXEPACK", kDosExeTests}},
    {33, 33, {kPipeline, "CONVERT", kComTests}},
    {34, 34, {kPipeline, "COM2EXE/STUB LOADER", kDosExeTests}},
    {35, 35, {kArchive, "TAR", 0}},
    {36, 47, {kCountOnly, nullptr, 0}},
    {48, 48, {kPipeline, nullptr, Tests({kCrc})}},  // Java class
    {49, 101, {kCountOnly, nullptr, 0}},
    {kFormatDosProgram, kFormatDosProgram, {kPipeline, nullptr, kDosExeTests}},
    {103, 116, {kCountOnly, nullptr, 0}},
    {117, 117, {kPipeline, nullptr, Tests({kCrc, kSinglePoint})}},
    {118, 122, {kCountOnly, nullptr, 0}},
    {kFormatWin32Program, kFormatWin32Program, {kPipeline, nullptr, Tests({kExe32, kCrc})}},
    {kFormatWin16Program, kFormatWin16Program, {kPipeline, nullptr, Tests({kCrc, kSinglePoint})}},
    {kFormatBatch, kFormatBatch, {kPipeline, nullptr, Tests({kBatch})}},
    {kFormatScript, kFormatScript, {kPipeline, nullptr, Tests({kScript})}},
    {kFormatFont, kFormatFont, {kCountOnly, nullptr, 0}},
    {128, 255, {kSkip, nullptr, 0}},
};

constexpr std::array<FormatRouting, 256> ExpandRoutingRuns() {
  // Runs at compile time, where reaching a throw is a compile error. After the run 36 to 47, next
  // is 48, so the following run has to start at 48.
  std::array<FormatRouting, 256> table{};
  int next = 0;
  for (const RoutingRun& run : kRoutingRuns) {
    // A gap or an overlap stops the build here.
    if (run.first != next || run.last < run.first) throw "routing runs must cover 0 to 255 in order";
    for (int code = run.first; code <= run.last; ++code) table[static_cast<size_t>(code)] = run.routing;
    next = run.last + 1;
  }
  if (next != 256) throw "routing runs must end at 255";
  return table;
}

constexpr std::array<FormatRouting, 256> kRouting = ExpandRoutingRuns();

}  // namespace

// FormatCode is 8 bits wide, so no value can index past the 256 entries.
const FormatRouting& RoutingOf(FormatCode code) { return kRouting[code]; }

}  // namespace qv

#include "scanner/engine/format_recognition.h"

#include <algorithm>
#include <array>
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
  EntryIndex() {
    struct Keyed {
      int64_t at;
      int byte;  // -1: a pattern of wildcards only
      int entry;
    };
    std::vector<Keyed> keyed;
    for (int entry = 1; entry <= kFormatSignatureCount; ++entry) {
      const ftHeader& signature = FormatSignatureTable(entry);
      if (signature.length == 0 || signature.offset < 0) continue;
      Keyed k{0, -1, entry};
      for (int i = 0; i < signature.length; ++i) {
        if (signature.pattern[i] != WildcardByte) {
          k = {static_cast<int64_t>(signature.offset) + i, signature.pattern[i], entry};
          break;
        }
      }
      if (k.byte < 0) unanchored_.push_back(entry);
      else keyed.push_back(k);
    }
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
      for (int b = 0; b <= 256; ++b) {
        while (j < i && keyed[j].byte < b) ++j;
        place.first[static_cast<size_t>(b)] = static_cast<uint32_t>(offset + (j - groupStart));
      }
      places_.push_back(place);
    }
  }

  // Number of the first entry whose pattern matches the window, or 0.
  int FirstMatch(const uint8_t* window, int64_t available) const {
    int best = kFormatSignatureCount + 1;
    auto tryEntry = [&](int entry) {
      const ftHeader& signature = FormatSignatureTable(entry);
      if (static_cast<int64_t>(signature.offset) + signature.length > available) return false;
      return detail::MatchesAt(signature.pattern, signature.length, window + signature.offset);
    };
    for (const Place& place : places_) {
      if (place.at >= available) break;
      const uint8_t b = window[place.at];
      for (uint32_t k = place.first[b]; k < place.first[b + 1u]; ++k) {
        const int entry = entries_[k];
        if (entry >= best) break;
        if (tryEntry(entry)) {
          best = entry;
          break;
        }
      }
    }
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
  static const EntryIndex index;
  return index.FirstMatch(window, available);
}

}  // namespace

FormatCode RecognizeFormat(const std::string& path) {
  ScanFile file;
  const FormatCode failure = file.Open(path);
  return failure != 0 ? failure : RecognizeFormat(file);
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

  int entry = FirstMatchingEntry(window, available);
  FormatCode code = entry == 0 ? kFormatUnknown : FormatSignatureTable(entry).code;
  const std::string_view extension = detail::Extension(file.Path());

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

const char* PackerName(FormatCode code) {
  switch (code) {
    case 5: case 6: return "APACK";
    case 7: return "ARJ";
    case 8: case 9: return "LGLZ";
    case 10: return "LHA/LHARC/LHARK";
    case 11: return "LHA SFX";
    case 12: return "LHARK SFX";
    case 13: return "LZEXE";
    case 14: return "MEGALITE";
    case 15: return "PPMZ";
    case 16: case 17: return "PROPACK";
    case 18: return "RAR";
    case 19: return "RAR SFX";
    case 20: case 21: return "XPACK";
    case 22: return "PKZIP";
    case 23: case 24: case 25: return "UPX";
    case 26: case 27: return "COMPREXE";
    case 28: return "DIET";
    case 29: return "PKLITE";
    case 30: return "$UPD ENCRYPTOR";
    case 31: return "CAB";
    case 32: return "EXEPACK";
    case 33: return "CONVERT";
    case 34: return "COM2EXE/STUB LOADER";
    case 35: return "TAR";
    default: return nullptr;
  }
}

bool IsArchive(FormatCode code) {
  return code == 7 || code == 10 || code == 15 || code == 18 || code == 22 || code == 31 || code == 35;
}

}  // namespace qv

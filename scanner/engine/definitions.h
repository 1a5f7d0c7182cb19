// Record layouts of the five built-in definition tables and the fixed-size
// table that holds them while the scanner runs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace qv {

// Result of every detection test: -2 out of memory, -1 unreadable, 0 nothing
// found, 1..count the number of the first matching record, or HeuristicHit.
using TestResult = int32_t;

inline constexpr TestResult kTestOutOfMemory = -2;
inline constexpr TestResult kTestUnreadable = -1;
inline constexpr TestResult kTestNothingFound = 0;
// Returned by COM16StdTest and BATCHTest when only their heuristic fired.
inline constexpr TestResult HeuristicHit = 268435455;  // 0x0FFFFFFF

// In every byte pattern this byte matches any byte.
inline constexpr uint8_t WildcardByte = 0x08;

// Every table has room for this many records; the built-in ones stay far below.
inline constexpr int32_t kDefinitionCapacity = 100000;

// The records are plain aggregates (no member initializers): a table's slots
// are allocated without being filled, so that unused slots take no memory.

// A DOS signature; one record serves the EXE, COM and single-point tests.
struct DosDefinition {
  uint8_t PatternLength;
  const char* Name;
  int32_t HeadOffset;   // compared here from the start of the file
  int32_t TailOffset;   // 0 or negative: start of the pattern before the end
  int32_t VirusLength;  // informational
  uint8_t CureKind;     // informational
  uint8_t SecondKind;   // informational, same value as CureKind
  const char* CureScript;  // informational
  const uint8_t* Pattern;  // PatternLength bytes, may hold WildcardByte
};

// A whole-file fingerprint: exact length and sum of all bytes.
struct StaticDefinition {
  const char* Name;
  uint32_t ByteSumLow;
  uint32_t ByteSumHigh;
  int32_t FileLength;
  uint8_t Kind;  // informational

  constexpr uint64_t ByteSum() const {
    return (static_cast<uint64_t>(ByteSumHigh) << 32) | ByteSumLow;
  }
};

// A Win32 signature in hexadecimal unit notation: two hex digits = a byte,
// "**" = any byte, "?d" = skip d bytes (d one hex digit).
struct Win32Definition {
  uint8_t PatternLength;  // number of two-character units
  const char* Name;
  int32_t VirusLength;  // informational
  uint8_t Kind;         // informational
  uint8_t SecondKind;   // informational
  const char* CureScript;   // informational
  const char* PatternText;  // 2 * PatternLength characters
};

// A verbatim excerpt of a malicious script or batch file, searched anywhere
// in the file without regard to the case of A-Z.
struct TextDefinition {
  const char* Name;
  uint8_t PatternLength;
  uint8_t Kind;  // informational: 1 script, 2 batch
  const char* Pattern;  // PatternLength bytes, may hold WildcardByte
};
using ScriptDefinition = TextDefinition;
using BatchDefinition = TextDefinition;

// A working table: kDefinitionCapacity slots numbered from 1 and a live count.
// Texts and patterns are referenced, never copied.
template <class Record>
class DefinitionTable {
 public:
  DefinitionTable() : slots_(new Record[kDefinitionCapacity]) {}
  DefinitionTable(const DefinitionTable&) = delete;
  DefinitionTable& operator=(const DefinitionTable&) = delete;

  int32_t Count() const { return count_; }
  // Record `number`, 1 to Count().
  const Record& operator[](int32_t number) const { return slots_[number - 1]; }
  const Record* begin() const { return slots_.get(); }
  const Record* end() const { return slots_.get() + count_; }

  // Changes the table; used by the loaders (and by tests that need their own
  // records). Append refuses a record once every slot is in use.
  void Clear() {
    count_ = 0;
    ++generation_;
  }
  bool Append(const Record& record) {
    if (count_ >= kDefinitionCapacity) return false;
    slots_[count_++] = record;
    ++generation_;
    return true;
  }
  // Changes whenever the contents change; tells whether what was derived
  // from the table is still current.
  uint64_t Generation() const { return generation_; }

 private:
  std::unique_ptr<Record[]> slots_;
  int32_t count_ = 0;
  uint64_t generation_ = 0;
};

// What every loader does: the working table receives the built-in records in
// their order, texts and patterns by reference.
template <class Record>
void LoadBuiltInTable(DefinitionTable<Record>& table, std::span<const Record> built_in) {
  table.Clear();
  for (const Record& record : built_in) table.Append(record);
}

}  // namespace qv

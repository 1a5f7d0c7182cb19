/*
 * Answers the requests that end in printed text instead of a scan: the version with its record
 * counts, and a new whole-file record for a given file. AnswerDefinitionRequest chooses between
 * them and returns true when it has answered, with the exit status in `status`; on false the
 * caller goes on. Results go to standard output and problems to standard error, so a printed
 * record can be redirected straight into a definitions file.
 */
#include "scanner/app/definition_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/places.h"
#include "scanner/app/scan_driver.h"
#include "scanner/app/startup.h"
#include "scanner/engine/defs/definition_text.h"
#include "scanner/engine/format_recognition.h"
#include "scanner/engine/scan_file.h"
#include "shared/checksum.h"
#include "shared/console_run_ui.h"
#include "shared/escape.h"

namespace qv {

namespace {
constexpr const char* kMakeDefinition = "--make-definition";
}  // namespace

// The set is filled in place, while the returned load holds the problems that
// PrintDefinitionProblems shows.
DefinitionLoad LoadStartupDefinitions(DefinitionSet& set, const platform::Places& places) {
  return LoadDefinitionTables(set, places.DefinitionFolders());
}

void PrintDefinitionProblems(const DefinitionLoad& load, std::FILE* err) {
  // A problem names a file and quotes its text: shown escaped, as the log
  // shows names, so neither can send a terminal control sequence.
  for (const std::string& problem : load.problems) std::fprintf(err, "%s\n", Escaped(problem).c_str());
  std::fflush(err);
}

platform::Result<std::string> MakeWholeFileDefinition(const std::string& path, const std::string& name,
                                                     const std::string& source) {
  // The whole message is the failure's reason: it names the file itself.
  auto refused = [](std::string message) { return platform::Failure{0, {}, std::move(message)}; };
  if (name.empty() || source.empty()) return refused("the record needs a name and a source");
  platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
  if (!file) {
    const int reason = file.code();
    // Asked only after the open has failed, to choose a clearer text than the system's: a folder
    // is called a folder, and something that exists but is no regular file is named as such.
    const platform::EntryKind kind = platform::KindOfPath(path);
    return refused(path + ": cannot be read: " +
                   (kind == platform::EntryKind::kFolder ? std::string("is a folder")
                    : kind == platform::EntryKind::kOther && platform::FileExists(path)
                        ? std::string("not a regular file")
                        : std::string(std::strerror(reason))));
  }
  // Taken once: it bounds the reading below and becomes the record's length, so both speak of the
  // same number of bytes.
  const int64_t size = file->Size();
  if (size == 0) return refused(path + ": the file is empty; the checksum test matches no empty file");
  if (size > defs::kLargestChecksummedFile)
    return refused(path + ": the file is larger than " + std::to_string(defs::kLargestChecksummedFile) +
                   " bytes; the checksum test does not compare such files");
  // The file is read in pieces of 65536 bytes, so memory use does not grow with it: 150000 bytes
  // are read as 65536, 65536 and 18928.
  std::vector<uint8_t> buffer(64 * 1024);
  uint64_t sum = 0;
  int64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - done));
    const platform::Result<int64_t> got = file->ReadAt(buffer.data(), want, done);
    // A short read is refused as well as a failed one; otherwise the sum would cover fewer bytes
    // than the recorded length says.
    if (!got || *got != static_cast<int64_t>(want))
      return refused(path + ": cannot be read: " + (got ? "the file shrank while read" : got.failure().Reason()));
    sum += ByteSum(buffer.data(), want);
    done += *got;
  }
  // The loop stops at the size first seen and would not notice bytes added meanwhile, so the size
  // is asked again.
  if (file->Size() != size) return refused(path + ": the file changed while read");
  defs::StaticRecord record;
  record.name = name;
  record.byteSum = sum;
  record.fileLength = static_cast<int32_t>(size);
  record.kind = 1;
  record.source = source;
  std::string line = defs::FormatLine(record);
  // What is printed must read back as this very record.
  defs::StaticRecord back;
  std::string reason;
  // A name or source that the line format cannot carry unchanged would come back different or not
  // parse at all; it is refused here, before the line is printed.
  if (defs::ParseLine(line, back, reason) != defs::LineKind::kRecord || back.name != name ||
      back.byteSum != sum || back.source != source)
    return refused("the record cannot be written: " + reason);
  return line;
}

// The version request is tested first, then usage, then the record, so "--make-definition" is
// looked at only when neither of the others was asked for.
bool AnswerDefinitionRequest(const std::vector<std::string>& arguments, bool consoleMode,
                             const std::string& programFolder, int& status) {
  status = 0;
  if (InfoRequested(arguments, consoleMode) == InfoRequest::kVersion) {
    DefinitionSet definitions;
    DefinitionLoad load = LoadStartupDefinitions(definitions, ScannerPlaces(programFolder, arguments));
    std::printf("qvscan (Quarvex) %s\n%s\n", QV_VERSION, DefinitionCountsLine(load).c_str());
    // Flushed before the problems are written, so the counts come first when both streams go to
    // the same terminal.
    std::fflush(stdout);
    PrintDefinitionProblems(load, stderr);
    // The counts are printed even when there were problems; only the status tells a script that
    // the load was incomplete.
    status = load.problems.empty() ? 0 : 2;
    return true;
  }
  // The usage text is left to the caller, with `status` still 0.
  if (InfoRequested(arguments, consoleMode) == InfoRequest::kUsage) return false;
  auto at = std::find(arguments.begin(), arguments.end(), kMakeDefinition);
  if (at == arguments.end()) return false;
  // The request and its three operands must be the last four arguments. "--make-definition FILE
  // NAME" gives a distance of 3 and is refused; switches before the request are accepted. This
  // test is also what makes at[1] to at[3] valid below.
  if (arguments.end() - at != 4) {
    std::fprintf(stderr, "Usage: qvscan --make-definition FILE NAME SOURCE\n");
    status = 2;
    return true;
  }
  const platform::Result<std::string> line = MakeWholeFileDefinition(at[1], at[2], at[3]);
  if (!line) {
    std::fprintf(stderr, "%s\n", line.failure().Reason().c_str());
    status = 2;
    return true;
  }
  std::printf("%s\n", line->c_str());
  std::fflush(stdout);
  // The record is right, but a scan never compares it with files of a kind
  // the checksum test does not run on (text, scripts, unrecognised data).
  ScanFile sample;
  // The note leaves the status at 0, since the record was made. If the file cannot be opened again
  // the note is simply left out.
  if (sample.Open(at[1]) && !ScanRunsChecksumTest(RecognizeFormat(sample)))
    std::fprintf(stderr,
                 "Note: a scan does not run the checksum test on files of this kind, so this record will "
                 "not find %s; the checksum test compares programs and packed files.\n",
                 at[1].c_str());
  return true;
}

}  // namespace qv

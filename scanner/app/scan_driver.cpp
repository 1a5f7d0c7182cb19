#include "scanner/app/scan_driver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/dirfd.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "shared/actions.h"
#include "shared/log.h"
#include "shared/run_walk.h"
#include "shared/walk.h"

namespace qv {
namespace {

// How the driver treats a format code.
enum class Route { kSkip, kUnreadable, kOutOfMemory, kArchive, kCountOnly, kPipeline };

Route RouteOf(FormatCode code) {
  switch (code) {
    case 1:
    case 4:
      return Route::kSkip;
    case 2:
      return Route::kUnreadable;
    case 3:
      return Route::kOutOfMemory;
    case 7: case 10: case 15: case 18: case 22: case 31: case 35:
      return Route::kArchive;
    case 48: case 102: case 117:
      return Route::kPipeline;
    default:
      break;
  }
  if (code >= 128) return Route::kSkip;
  if (code >= 36 && code <= 122) return Route::kCountOnly;
  if (code == 127) return Route::kCountOnly;
  return Route::kPipeline;  // 0, 5, 6, 8, 9, 11-14, 16, 17, 19-21, 23-30, 32-34, 123-126
}

// The label of each archive code.
const char* ArchiveLabel(FormatCode code) {
  switch (code) {
    case 7: return "ARJ";
    case 10: return "LHA/LHARC/LHARK";
    case 15: return "PPMZ";
    case 18: return "RAR";
    case 22: return "PKZIP";
    case 31: return "CAB";
    case 35: return "TAR";
    default: return nullptr;
  }
}

// The packer label shown for a clean packed program, or nullptr.
const char* PackerLabel(FormatCode code) {
  switch (code) {
    case 5: case 6: return "APACK";
    case 8: case 9: return "LGLZ";
    case 11: return "LHA SFX";
    case 12: return "LHARK SFX";
    case 13: return "LZEXE";
    case 14: return "MEGALITE";
    case 16: case 17: return "PROPACK";
    case 19: return "RAR SFX";
    case 20: case 21: return "XPACK";
    case 23: case 24: case 25: return "UPX";
    case 26: case 27: return "COMPREXE";
    case 28: return "DIET";
    case 29: return "PKLITE";
    case 30: return "$UPD ENCRYPTOR";
    case 32: return "EXEPACK";
    case 33: return "CONVERT";
    case 34: return "COM2EXE/STUB LOADER";
    default: return nullptr;
  }
}

bool In(FormatCode code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

bool Exe16Applies(FormatCode c) {
  return In(c, {6, 9, 11, 12, 13, 14, 17, 19, 21, 24, 27, 28, 32, 34, 102});
}
bool Exe32Applies(FormatCode c) { return c == 25 || c == 123; }
bool CrcApplies(FormatCode c) { return c != 0 && c != 125 && c != 126; }
bool SinglePointApplies(FormatCode c) { return !In(c, {25, 48, 123, 125, 126}); }
bool Com16Applies(FormatCode c) { return In(c, {0, 5, 8, 16, 20, 23, 26, 29, 30, 33}); }

// The results of one file, in the order the tests run.
struct Results {
  TestResult exe16 = 0, exe32 = 0, crc = 0, singlePoint = 0, com16 = 0, batch = 0, script = 0;

  std::array<TestResult, 7> All() const {
    return {exe16, exe32, crc, singlePoint, com16, batch, script};
  }
};

enum class VerdictKind { kNone, kInfected, kSuspicious, kSuspiciousIgnored };

class Scan {
 public:
  Scan(ScannerRun& run, const DetectionEngine& engine)
      : run_(run), engine_(engine), s_(run.session.config.settings), texts_(run.session.texts),
        stats_(run.statistics), ui_(run.ui), state_(run.ui, run.session.LogLines) {}

  // One scan; its file list goes with it.
  bool Run() {
    if (!s_.TestFiles) return false;
    return CollectAndTest();
  }

 private:
  bool CollectAndTest() {
    state_.StopRequested = false;
    run_.endedWithNothingToScan = false;
    ui_.SetStatus(texts_["DlgWorkInProgress"]);
    if (!Collect()) return false;
    if (files_.ScanFileList.empty()) {
      ui_.ShowMessage(MessageKind::kWarning, texts_["DlgNoFilesFoundInScanLocality"]);
      // A folder walked whole that holds no file is no error (a folder that
      // could not be read was already reported by the walk).
      if (!EmptyFolderWalked()) run_.errorReported = true;
      run_.endedWithNothingToScan = true;
      return false;
    }
    TestFiles();
    Finish();
    return true;
  }

  bool EmptyFolderWalked() const {
    const std::string& locality = run_.session.config.scanLocality;
    return !fromList_ && !IsDriveLocality(locality) && platform::DirectoryExists(locality);
  }

  // Fills files_.ScanFileList; false when the scan ends here.
  bool Collect() {
    const std::string& locality = run_.session.config.scanLocality;
    RunWalkListener listener(state_);
    if (IsDriveLocality(locality)) {
      const DriveLocalityWalk walk = CollectFilesOfDriveLocality(locality, listener, files_);
      if (walk == DriveLocalityWalk::kStopped) return false;
      if (walk == DriveLocalityWalk::kNoDrive) {
        ui_.ShowMessage(MessageKind::kWarning, texts_[NoDriveFoundKey(locality)]);
        run_.errorReported = true;
        run_.endedWithNothingToScan = true;
        return false;
      }
      return true;
    }
    if (s_.ListFileMode) {
      s_.ListFileMode = 0;
      return ReadUserList(run_.session.config.userListFile);
    }
    return !CollectFiles(locality, false, listener, files_);
  }

  bool ReadUserList(const std::string& path) {
    // Each line as it stands; its folder is opened as named when it is tested.
    files_.ScanFileList.clear();
    errno = 0;
    PathList& list = files_.ScanFileList;
    if (!platform::ForEachTextLine(path, [&list](std::string_view line) { list.push_back(line); })) {
      const int code = errno != 0 ? errno : EIO;
      files_.ScanFileList.clear();
      ui_.ShowMessage(MessageKind::kError, platform::FileErrorText(texts_["DlgUnableToOpenUserListFile"], path, code));
      run_.errorReported = true;
      return false;
    }
    files_.FileListStarted = true;
    fromList_ = true;
    return true;
  }

  // A file that could not be read: its log line, shown on the console too;
  // the run is then incomplete.
  void Unreadable(const std::string& path) {
    state_.Problem(path + texts_["DlgErrorWhileReadingFile"]);
    run_.errorReported = true;
  }

  void TestFiles() {
    ui_.SetProgressMaximum(static_cast<int>(files_.ScanFileList.size()) - 1);
    int position = 0;
    // The folder of the files being tested, kept open while they follow one another.
    size_t folderOf = SIZE_MAX;
    int folderError = 0;
    for (size_t i = 0; i < files_.ScanFileList.size(); ++i) {
      ui_.SetProgress(++position);
      ui_.ProcessPendingEvents();
      if (state_.StopRequested) break;
      files_.ScanFileList.PathOf(i, path_);
      ui_.SetStatus(path_);
      // With user masks a file is tested when its name matches, or, under
      // "Executable files", when the open shows it to be a program.
      const bool byName = !s_.CheckOnlyFilesWithSpecificExtensions ||
                          MatchesExtensionList(path_, run_.session.config.extensions);
      if (!byName && !s_.ExecutableFiles) continue;
      if (folderOf == SIZE_MAX || !files_.ScanFileList.SameFolder(folderOf, i)) {
        folder_ = files_.ScanFileList.OpenFolderOf(i, folderError);
        folderOf = i;
      }
      name_ = files_.ScanFileList.NameOf(i);
      entry_ = i;
      TestFile(path_, folderError, !byName);
      file_.Close();
    }
    folder_.Reset();
  }

  // With `programOnly`, the file is tested only when it is an executable
  // file, told from the open itself: its execute bit, or an ELF header in
  // the first bytes, which recognition reads anyway and finds kept.
  void TestFile(const std::string& path, int folderError, bool programOnly) {
    // The file is opened once, relative to its open folder; recognition,
    // every test and any action concern that very file.
    FormatCode code = Open(path, folderError);
    ScanFile& file = file_;
    fileFd_ = file.Descriptor();
    if (programOnly && !IsProgram(code)) return;
    if (code == 0) code = engine_.recognize(file);
    switch (RouteOf(code)) {
      case Route::kSkip:
        // A list entry that names no file (nothing, or a folder) has no log
        // line; the console still says so.
        if (code == kFormatMissing && fromList_) {
          // The open already told whether the name leads nowhere.
          const bool missing = openError_ == ENOENT || openError_ == ENOTDIR;
          ui_.ShowProblem(missing ? "No such file or folder: " + path
                                  : path + texts_["DlgErrorWhileReadingFile"]);
          run_.errorReported = true;
        }
        return;
      case Route::kUnreadable:
        Unreadable(path);
        return;
      case Route::kOutOfMemory:
        FatalOutOfMemory(run_);
      case Route::kArchive:
        if (s_.RecognizePackedFile) {
          ++stats_.CheckedCount;
          PackedRow(path, ArchiveLabel(code));
        }
        return;
      case Route::kCountOnly:
        ++stats_.CheckedCount;
        return;
      case Route::kPipeline:
        break;
    }

    ++stats_.CheckedCount;
    Results r;
    if (Exe16Applies(code)) r.exe16 = engine_.exe16(file);
    if (Exe32Applies(code)) r.exe32 = engine_.exe32(file);
    if (s_.CRCAnalysis && CrcApplies(code)) r.crc = engine_.crc(file);
    if (s_.SinglePointAnalysis && SinglePointApplies(code)) r.singlePoint = engine_.singlePoint(file);
    if (Com16Applies(code)) r.com16 = engine_.com16(file);
    if (code == kFormatBatch) r.batch = engine_.batch(file);
    if (code == kFormatScript) r.script = engine_.script(file);

    auto all = r.All();
    for (TestResult t : all)
      if (t == kTestOutOfMemory) FatalOutOfMemory(run_);
    for (TestResult t : all) {
      if (t == kTestUnreadable) {
        Unreadable(path);
        return;
      }
    }
    bool clean = true;
    for (TestResult t : all) clean = clean && t == 0;
    if (clean) {
      const char* label = PackerLabel(code);
      if (s_.RecognizePackedFile && label != nullptr) PackedRow(path, label);
      return;
    }

    std::string verdict;
    VerdictKind kind = VerdictKind::kNone;
    auto heuristic = [&](TestResult t, const char* suffix) {
      if (t != HeuristicHit) return false;
      if (s_.SafeHeuristicAnalysis) {
        kind = VerdictKind::kSuspiciousIgnored;
      } else {
        verdict = texts_["DlgFileIsSuspicious"] + suffix;
        kind = VerdictKind::kSuspicious;
      }
      return true;
    };
    auto named = [&](TestResult t, const DetectionEngine::Name& name) {
      if (t <= 0) return;
      verdict = name(t);
      kind = VerdictKind::kInfected;
    };
    // The last positive result in this order decides.
    if (!heuristic(r.com16, "EXE.COM virus")) named(r.com16, engine_.dosName);
    if (!heuristic(r.batch, "BAT virus")) named(r.batch, engine_.batchName);
    named(r.exe16, engine_.dosName);
    named(r.exe32, engine_.win32Name);
    named(r.crc, engine_.staticName);
    named(r.singlePoint, engine_.dosName);
    named(r.script, engine_.scriptName);

    if (kind == VerdictKind::kInfected) Infected(path, verdict);
    else if (kind == VerdictKind::kSuspicious) Suspicious(path, verdict);
  }

  void Infected(const std::string& path, const std::string& verdict) {
    if (s_.PlaySoundsIfInfiltrationFound) ui_.PlayAlert();
    ++stats_.ReportRowCount;
    ++stats_.InfectedCount;
    run_.findingsReported = true;
    std::string status = texts_["DlgInfectedWith"] + verdict;
    std::optional<std::string> result;
    if (s_.InfectedFileCure) {
      if (RepairFile()) {
        result = texts_["DlgCuredWithSuccess"];
      } else if (s_.IncurableFileDelete) {
        result = texts_[DeleteTested() ? "DlgUnableToCureDeletedWithSuccess"
                                       : "DlgUnableToCureUnableToDeletes"];
      } else if (s_.IncurableFileRename) {
        result = texts_[RenameTested() ? "DlgUnableToCureRenamedWithSuccess"
                                       : "DlgUnableToCureUnableToRename"];
      } else {
        result = texts_["DlgUnableToCure"];
      }
    } else if (s_.InfectedFileDelete) {
      result = DeleteResult();
    } else if (s_.InfectedFileRename) {
      result = RenameResult();
    }
    Row(path, status, result);
  }

  void Suspicious(const std::string& path, const std::string& verdict) {
    ++stats_.SuspiciousCount;
    ++stats_.ReportRowCount;
    run_.findingsReported = true;
    std::optional<std::string> result;
    if (s_.SuspiciousFileDelete) result = DeleteResult();
    else if (s_.SuspiciousFileRename) result = RenameResult();
    Row(path, verdict, result);
  }

  // Opens the entry name_ of folder_ into file_; 0, or the format code of
  // the failure. A folder that could not be opened because a link now
  // stands in its place is unreadable, not missing.
  FormatCode Open(const std::string& path, int folderError) {
    openError_ = folderError;
    if (!folder_.IsOpen()) return folderError == ELOOP ? kFormatUnopenable : OpenFailureCode(folderError);
    nameText_.assign(name_);
    // A link is followed only to a regular file: a link pointed at a device
    // after the walk is refused without the device being opened.
    platform::Descriptor fd = platform::OpenForReadingAt(folder_.Get(), nameText_.c_str());
    openError_ = fd.IsOpen() ? 0 : errno;
    if (!fd.IsOpen()) return OpenFailureCode(openError_);
    if (file_.Take(std::move(fd), path)) return 0;
    // Not a regular file: a folder named in a list is no file at all.
    struct stat st;
    bool folder = ::fstatat(folder_.Get(), nameText_.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    return folder ? kFormatMissing : kFormatUnopenable;
  }

  // Whether a file whose name does not select it is a program after all. One
  // that cannot be opened is one only by its execute bit; a read error on
  // its first bytes is left to recognition, which reports it.
  bool IsProgram(FormatCode openCode) {
    if (openCode != 0)
      return openCode == kFormatUnopenable && folder_.IsOpen() && platform::ExecutableEntry(folder_.Get(), nameText_);
    const uint8_t* head = nullptr;
    const int64_t got = file_.Prefix(static_cast<int64_t>(kElfMagic.size()), head);
    if (got < 0) return true;
    return IsExecutableFile(file_.ExecuteBit(),
                            std::string_view(reinterpret_cast<const char*>(head), static_cast<size_t>(got)));
  }

  // Through the open folder, and only while its entry is still the file tested.
  bool TestedIdentity(platform::FileIdentity& identity) const {
    return platform::IdentityOfOpen(fileFd_, identity);
  }
  bool DeleteTested() {
    platform::FileIdentity identity;
    return TestedIdentity(identity) && DeleteObjectFileIn(folder_.Get(), name_, identity);
  }
  bool RenameTested() {
    platform::FileIdentity identity;
    return TestedIdentity(identity) && RenameObjectFileIn(folder_.Get(), name_, identity);
  }
  std::string DeleteResult() {
    return texts_[DeleteTested() ? "DlgDeletedWithSuccess" : "DlgUnableToDelete"];
  }
  std::string RenameResult() {
    return texts_[RenameTested() ? "DlgRenamedWithSuccess" : "DlgUnableToRename"];
  }

  // A report row, told which file it reports, and its log line. When an
  // action was taken, the log line adds " - " and its result text, even if a
  // language makes that text empty.
  void Row(const std::string& path, const std::string& status,
           const std::optional<std::string>& result) {
    const int row = ui_.AddRow(texts_["DlgObjectFile"], path, status, result.value_or(""));
    platform::FileInstance tested;
    if (ui_.KeepsRowFiles() && platform::InstanceOfOpen(fileFd_, tested)) {
      // The way to the file as the walk took it, beneath its start folder.
      int start = -1;
      std::string_view startPath, folder;
      ui_.SetRowFile(row, files_.ScanFileList.WalkPlaceOf(entry_, start, startPath, folder)
                              ? reported_.Beneath(start, startPath, folder, name_, tested)
                              : reported_.Named(path, tested));
    }
    state_.Log(path + status + (result ? " - " + *result : ""));
  }

  void PackedRow(const std::string& path, const char* label) {
    ++stats_.ReportRowCount;
    std::string status = texts_["DlgFileIsCompressed"] + label + texts_["DlgFileNotCheckedInternally"];
    ui_.AddInfoRow(texts_["DlgObjectFile"], path, status, "");
    state_.Log(path + status);
  }

  void Finish() {
    ui_.SetStatus(ScanResultStatus(stats_));
    ui_.TrimRows(stats_.ReportRowCount);

    ScannerStatisticsLabels labels;
    labels.filesToScan = texts_["DlgFilesToScan"];
    labels.curedFiles = texts_["DlgCuredFiles"];
    labels.checkedFiles = texts_["DlgCheckedFiles"];
    labels.deletedFiles = texts_["DlgDeletedFiles"];
    labels.infectedFiles = texts_["DlgInfectedFiles"];
    labels.renamedFiles = texts_["DlgRenamedFiles"];
    labels.suspiciousFiles = texts_["DlgSuspiciousFiles"];
    ScannerStatisticsCounts counts;
    counts.filesToScan = static_cast<int64_t>(files_.ScanFileList.size());
    counts.cured = stats_.CuredCount;
    counts.checked = stats_.CheckedCount;
    counts.deleted = stats_.DeletedCount;
    counts.infected = stats_.InfectedCount;
    counts.renamed = stats_.RenamedCount;
    counts.suspicious = stats_.SuspiciousCount;
    for (std::string& line : ScannerStatisticsBlock(labels, counts)) state_.LogLines.push_back(std::move(line));

    const LogFileOptions& log = run_.logOptions;
    if (s_.StatisticsToLogFile && !log.fileName.empty()) {
      try {
        WriteLogFile(state_.LogLines, log.fileName, log.append ? kLogAppend : kLogOverwrite, kProductScanner,
                     ParseWholeNumber(log.sizeLimitText));
      } catch (const std::exception& e) {
        // The error ends the scan here, as an unhandled file error would.
        ui_.ShowMessage(MessageKind::kError, e.what());
        run_.errorReported = true;
        return;
      }
    }
    ui_.SetProgress(0);
  }

  ScannerRun& run_;
  const DetectionEngine& engine_;
  // The file under test: its full path, its open folder, its name there (and
  // a copy ending in NUL for the system calls), the file itself (one object
  // for file after file: its kept bytes are large) and the descriptor the
  // tests read.
  std::string path_;
  platform::Descriptor folder_;
  std::string_view name_;
  size_t entry_ = 0;  // its entry in files_.ScanFileList
  std::string nameText_;
  ScanFile file_;
  int fileFd_ = -1;
  int openError_ = 0;  // errno of the failed open of the folder or the file
  ScannerSettings& s_;
  const LanguageTexts& texts_;
  ScanStatistics& stats_;
  RunUi& ui_;
  bool fromList_ = false;  // the files come from the user list
  RunState state_;
  ScanFiles files_;
  ReportedFileMaker reported_;
};

}  // namespace

bool ScanRunsChecksumTest(FormatCode code) { return RouteOf(code) == Route::kPipeline && CrcApplies(code); }

std::string ScanResultStatus(const ScanStatistics& statistics) {
  return std::to_string(statistics.InfectedCount) + "/" + std::to_string(statistics.CheckedCount);
}

bool RunScan(ScannerRun& run, const DetectionEngine& engine) { return Scan(run, engine).Run(); }

}  // namespace qv

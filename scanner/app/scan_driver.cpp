#include "scanner/app/scan_driver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

#include "platform/dirfd.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "shared/actions.h"
#include "shared/log.h"
#include "shared/prefetch.h"
#include "shared/run_walk.h"
#include "shared/walk.h"

namespace qv {
namespace {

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
    if (!s_.TestFiles) {
      // The locality asked for is not scanned: said, not left to look clean.
      NothingScanned(texts_["DlgFileTestSwitchedOff"]);
      return false;
    }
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

  // A scan that ends before any file was looked at, for a reason the
  // message names: the console's status tells it, the windows give the
  // main window back.
  void NothingScanned(const std::string& message) {
    ui_.ShowMessage(MessageKind::kWarning, message);
    run_.errorReported = true;
    run_.endedWithNothingToScan = true;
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
    if (OnPseudoFileSystem(locality)) {
      NothingScanned(texts_["DlgPseudoFileSystemNotChecked"] + locality);
      return false;
    }
    return !CollectFiles(locality, false, listener, files_);
  }

  bool ReadUserList(const std::string& path) {
    // Each line as it stands; its folder is opened as named when it is tested.
    files_.ScanFileList.clear();
    PathList& list = files_.ScanFileList;
    const platform::Status read =
        platform::ForEachTextLine(path, [&list](std::string_view line) { list.push_back(line); });
    if (!read) {
      files_.ScanFileList.clear();
      ui_.ShowMessage(MessageKind::kError,
                      platform::FileErrorText(texts_["DlgUnableToOpenUserListFile"], path, read.code()));
      run_.errorReported = true;
      return false;
    }
    files_.FileListStarted = true;
    fromList_ = true;
    return true;
  }

  // A file that could not be read (`error`, an errno value): its log line,
  // and on the console a line with the reason; the run is then incomplete.
  void Unreadable(const std::string& path, int error) {
    state_.Problem(path + texts_["DlgErrorWhileReadingFile"], FileNotReadLine(path, error));
    run_.errorReported = true;
  }
  // Why the file under test could not be read: its failed open, a read
  // that failed, or (neither) no regular file.
  int ReadFailure() const {
    if (openError_ != 0) return openError_;
    return file_.IsOpen() ? file_.ReadError() : EINVAL;
  }

  // With user masks a file is tested when its name matches, or, under
  // "Executable files", when the open shows it to be a program: `byName`
  // tells which. False for a file the scan passes over.
  bool Selected(size_t i, bool& byName) const {
    byName = !s_.CheckOnlyFilesWithSpecificExtensions ||
             MatchesExtensionList(files_.ScanFileList.NameOf(i), run_.session.config.extensions);
    return byName || s_.ExecutableFiles;
  }

  void TestFiles() {
    ui_.SetProgressMaximum(static_cast<int>(files_.ScanFileList.size()) - 1);
    std::optional<Prefetch> ahead;
    bool aheadWanted = run_.openAhead != AheadMode::kOff;
    DiskWaits disk;
    if (run_.openAhead == AheadMode::kAlways) aheadWanted = StartAhead(ahead, 0);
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
      bool byName = true;
      if (!Selected(i, byName)) continue;
      platform::Descriptor opened;
      Prefetch::Taken taken;
      taken.inStep = false;
      if (ahead) {
        Dispatch(*ahead);
        taken = ahead->TakeNext(i);
        if (!taken.inStep) {
          // Out of step: this file is opened here, the queue starts again
          // from the next, and the folder is opened anew.
          dispatched_ = i + 1;
          dispatchFolderOf_ = SIZE_MAX;
          listedAhead_.clear();
          folderOf = SIZE_MAX;
        }
      }
      if (taken.inStep) {
        folder_ = std::move(taken.folder);
        folderError = taken.tag;
        opened = std::move(taken.file);
        // A folder that could not be opened ahead for want of descriptors
        // (the queue held them) is opened again now.
        const bool retry = folderError == EMFILE || folderError == ENFILE;
        if (retry && !fromList_) folder_ = OpenFolderOf(i, folderError);
        if (fromList_) {
          Listed listed = std::move(listedAhead_.front());
          listedAhead_.pop_front();
          if (retry) folder_ = ReachListedFolder(i, folderError, listed.name, listed.refusal);
          if (!listed.refusal.empty()) {
            Refused(listed.refusal);
            continue;
          }
          listedName_ = std::move(listed.name);
        }
      } else if (fromList_) {
        if (!ReachListed(i, folderError)) continue;
      } else if (folderOf == SIZE_MAX || !files_.ScanFileList.SameFolder(folderOf, i)) {
        folder_ = OpenFolderOf(i, folderError);
        folderOf = i;
      }
      name_ = fromList_ ? std::string_view(listedName_) : files_.ScanFileList.NameOf(i);
      entry_ = i;
      const bool watch = aheadWanted && !ahead;
      if (watch) disk.Begin();
      TestFile(path_, folderError, !byName, std::move(opened));
      file_.Close();
      if (watch && disk.Waiting()) aheadWanted = StartAhead(ahead, i + 1);
    }
    folder_.reset();
    // The stage's threads end here and whatever it still holds is closed.
    ahead.reset();
    dispatchFolder_.reset();
  }

  // Starts the stage that opens files ahead, from entry `from` on; false
  // when it could not start (the loop then opens every file itself).
  bool StartAhead(std::optional<Prefetch>& ahead, size_t from) {
    // The engine reads a file's start and, of a longer one, its end.
    PrefetchOptions options;
    options.tailBytes = ScanFile::kTailCapacity;
    options.entryOpen = ListEntryOpen();
    ahead.emplace(options);
    if (!ahead->Running()) {
      ahead.reset();
      return false;
    }
    dispatched_ = from;
    dispatchFolderOf_ = SIZE_MAX;
    listedAhead_.clear();
    return true;
  }

  SharedFolder OpenFolderOf(size_t i, int& error) const {
    platform::Result<platform::Descriptor> opened = files_.ScanFileList.OpenFolderOf(i);
    error = opened.code();
    return std::make_shared<const platform::Descriptor>(std::move(opened).ValueOr({}));
  }

  // A list entry's folder, reached from "/" with no link of another user
  // followed on the way (the list's author, or the owner of a folder on it,
  // may have put one there). False, with the entry named and the run
  // incomplete, when such a link was met.
  bool ReachListed(size_t i, int& error) {
    std::string refusal;
    folder_ = ReachListedFolder(i, error, listedName_, refusal);
    if (refusal.empty()) return true;
    Refused(refusal);
    return false;
  }
  SharedFolder ReachListedFolder(size_t i, int& error, std::string& name, std::string& refusal) const {
    std::string path;
    files_.ScanFileList.PathOf(i, path);
    platform::Result<platform::ReachedEntry> reached = platform::ReachEntry(path);
    // Only a refused link carries a reason of its own.
    if (!reached && !reached.failure().reason.empty()) refusal = reached.failure().Text();
    error = reached.code();
    name = reached ? reached->name : std::string(files_.ScanFileList.NameOf(i));
    return std::make_shared<const platform::Descriptor>(reached ? std::move(reached->folder)
                                                                : platform::Descriptor());
  }
  // A list entry was reached with no link left at its name: a link put
  // there since is not followed, and what a link of root led to is opened
  // only when it is a regular file (never a device).
  platform::EntryOpen ListEntryOpen() const {
    return fromList_ ? platform::EntryOpen::kRegularFileOnly : platform::EntryOpen::kLinkToRegularFile;
  }
  void Refused(const std::string& line) {
    state_.Problem(line);
    run_.errorReported = true;
  }

  // Queues the next files the loop will test, in its order, each folder
  // opened once.
  void Dispatch(Prefetch& ahead) {
    dispatched_ = ahead.TopUp(dispatched_, files_.ScanFileList.size(), [&](size_t j) {
      bool byName = true;
      if (!Selected(j, byName)) return;
      if (fromList_) {
        // Reached here, in list order; the loop takes name and refusal in
        // the same order as the files.
        Listed listed;
        int error = 0;
        SharedFolder folder = ReachListedFolder(j, error, listed.name, listed.refusal);
        ahead.Add(listed.refusal.empty() ? folder : nullptr, listed.name, j, error);
        listedAhead_.push_back(std::move(listed));
        return;
      }
      if (dispatchFolderOf_ == SIZE_MAX || !files_.ScanFileList.SameFolder(dispatchFolderOf_, j)) {
        dispatchFolder_ = OpenFolderOf(j, dispatchFolderError_);
        dispatchFolderOf_ = j;
      }
      ahead.Add(dispatchFolder_, files_.ScanFileList.NameOf(j), j, dispatchFolderError_);
    });
  }

  // With `programOnly`, the file is tested only when it is an executable
  // file, told from the open itself: its execute bit, or an ELF header in
  // the first bytes, which recognition reads anyway and finds kept.
  void TestFile(const std::string& path, int folderError, bool programOnly, platform::Descriptor opened) {
    // The file is opened once, relative to its open folder (or was, ahead of
    // the engine); recognition, every test and any action concern that very
    // file.
    const Opened open = TakeOpened(path, folderError, std::move(opened));
    ScanFile& file = file_;
    fileFd_ = file.Descriptor();
    if (programOnly && !IsProgram(open)) return;
    if (open == Opened::kNoFile) {
      // A list entry that names no file (nothing, or a folder) has no log
      // line; the console still says so. The open already told whether the
      // name leads nowhere.
      if (fromList_) {
        const bool missing = openError_ == ENOENT || openError_ == ENOTDIR;
        ui_.ShowProblem(missing ? "No such file or folder: " + path
                                : FileNotReadLine(path, openError_ != 0 ? openError_ : EISDIR));
        run_.errorReported = true;
      }
      return;
    }
    if (open == Opened::kUnopenable) return Unreadable(path, ReadFailure());
    const FormatCode code = engine_.recognize(file);
    const FormatRouting& routing = RoutingOf(code);
    switch (routing.route) {
      case FormatRoute::kSkip:
        return;
      case FormatRoute::kUnreadable:
        Unreadable(path, ReadFailure());
        return;
      case FormatRoute::kOutOfMemory:
        FatalOutOfMemory(run_);
      case FormatRoute::kArchive:
        if (s_.RecognizePackedFile) {
          ++stats_.CheckedCount;
          PackedRow(path, routing.label);
        }
        return;
      case FormatRoute::kCountOnly:
        ++stats_.CheckedCount;
        return;
      case FormatRoute::kPipeline:
        break;
    }

    ++stats_.CheckedCount;
    using enum DetectionTest;
    Results r;
    if (routing.Runs(kExe16)) r.exe16 = engine_.exe16(file);
    if (routing.Runs(kExe32)) r.exe32 = engine_.exe32(file);
    if (s_.CRCAnalysis && routing.Runs(kCrc)) r.crc = engine_.crc(file);
    if (s_.SinglePointAnalysis && routing.Runs(kSinglePoint)) r.singlePoint = engine_.singlePoint(file);
    if (routing.Runs(kCom16)) r.com16 = engine_.com16(file);
    if (routing.Runs(kBatch)) r.batch = engine_.batch(file);
    if (routing.Runs(kScript)) r.script = engine_.script(file);

    auto all = r.All();
    for (TestResult t : all)
      if (t == kTestOutOfMemory) FatalOutOfMemory(run_);
    for (TestResult t : all) {
      if (t == kTestUnreadable) {
        Unreadable(path, ReadFailure());
        return;
      }
    }
    bool clean = true;
    for (TestResult t : all) clean = clean && t == 0;
    if (clean) {
      if (s_.RecognizePackedFile && routing.label != nullptr) PackedRow(path, routing.label);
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
    switch (s_.InfectedFile) {
      case Action::Cure: result = CureResult(); break;
      case Action::Delete: result = DeleteResult(); break;
      case Action::Rename: result = RenameResult(); break;
      default: break;  // report only
    }
    Row(path, status, result);
  }

  void Suspicious(const std::string& path, const std::string& verdict) {
    ++stats_.SuspiciousCount;
    ++stats_.ReportRowCount;
    run_.findingsReported = true;
    std::optional<std::string> result;
    switch (s_.SuspiciousFile) {
      case Action::Delete: result = DeleteResult(); break;
      case Action::Rename: result = RenameResult(); break;
      default: break;  // report only
    }
    Row(path, verdict, result);
  }

  // How the file under test was opened into file_: open, or its name leads
  // to no file (skipped), or to one that cannot be opened (unreadable);
  // openError_ holds the reason of a failed open.
  enum class Opened : uint8_t { kOpen, kNoFile, kUnopenable };
  static Opened OpenFailure(int error) { return NamesNoFile(error) ? Opened::kNoFile : Opened::kUnopenable; }

  // Takes the file the stage opened ahead into file_. One its name no
  // longer holds (removed, renamed away with another file put there,
  // exchanged with another entry; a link, whose target is not looked up),
  // and one the stage could not open, is opened here again, so the result is
  // always what the engine's own open gives now, under this name.
  Opened TakeOpened(const std::string& path, int folderError, platform::Descriptor opened) {
    if (!opened.IsOpen()) return Open(path, folderError);
    openError_ = 0;
    nameText_.assign(name_);
    if (!file_.Take(std::move(opened), path)) return NotRegularFile();
    if (!file_.Unlinked() && platform::EntryIsFile(folder_->Get(), name_, file_.Identity())) return Opened::kOpen;
    file_.Close();
    return Open(path, folderError);
  }

  // Opens the entry name_ of folder_ into file_. A folder that could not be
  // opened because a link now stands in its place is unreadable, not
  // missing.
  Opened Open(const std::string& path, int folderError) {
    openError_ = folderError;
    if (!folder_->IsOpen()) return folderError == ELOOP ? Opened::kUnopenable : OpenFailure(folderError);
    nameText_.assign(name_);
    // A link is followed only to a regular file: a link pointed at a device
    // after the walk is refused without the device being opened.
    platform::Result<platform::Descriptor> fd =
        platform::OpenForReadingAt(folder_->Get(), nameText_.c_str(), ListEntryOpen());
    openError_ = fd.code();
    if (!fd) return OpenFailure(openError_);
    if (file_.Take(std::move(*fd), path)) return Opened::kOpen;
    return NotRegularFile();
  }

  // The entry name_ of folder_ opened, but as no regular file: a folder
  // named in a list is no file at all.
  Opened NotRegularFile() const {
    struct stat st;
    bool folder = ::fstatat(folder_->Get(), nameText_.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    return folder ? Opened::kNoFile : Opened::kUnopenable;
  }

  // Whether a file whose name does not select it is a program after all. One
  // that cannot be opened is one only by its execute bit; a read error on
  // its first bytes is left to recognition, which reports it.
  bool IsProgram(Opened open) {
    if (open != Opened::kOpen)
      return open == Opened::kUnopenable && folder_->IsOpen() && platform::ExecutableEntry(folder_->Get(), nameText_);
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
    return TestedIdentity(identity) && DeleteObjectFileIn(folder_->Get(), name_, identity);
  }
  bool RenameTested() {
    platform::FileIdentity identity;
    return TestedIdentity(identity) && RenameObjectFileIn(folder_->Get(), name_, identity);
  }
  std::string DeleteResult() {
    return texts_[DeleteTested() ? "DlgDeletedWithSuccess" : "DlgUnableToDelete"];
  }
  std::string RenameResult() {
    return texts_[RenameTested() ? "DlgRenamedWithSuccess" : "DlgUnableToRename"];
  }
  // A file that cannot be repaired gets the action chosen for incurable files.
  std::string CureResult() {
    if (RepairFile()) return texts_["DlgCuredWithSuccess"];
    switch (s_.IncurableFile) {
      case Action::Delete:
        return texts_[DeleteTested() ? "DlgUnableToCureDeletedWithSuccess" : "DlgUnableToCureUnableToDeletes"];
      case Action::Rename:
        return texts_[RenameTested() ? "DlgUnableToCureRenamedWithSuccess" : "DlgUnableToCureUnableToRename"];
      default:
        return texts_["DlgUnableToCure"];
    }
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
      std::string error;
      // A size limit that is no whole number fails before the file is touched.
      const platform::Result<int32_t> limit = ParseWholeNumber(log.sizeLimitText);
      if (!limit) {
        error = limit.failure().Text();
      } else if (const platform::Status written = WriteLogFile(
                     state_.LogLines, log.fileName, log.append ? kLogAppend : kLogOverwrite, kProductScanner, *limit);
                 !written) {
        error = LogWriteErrorText(written.failure());
      }
      if (!error.empty()) {
        // The error ends the scan here, as an unhandled file error would.
        ui_.ShowMessage(MessageKind::kError, error);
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
  SharedFolder folder_;
  std::string_view name_;
  size_t entry_ = 0;  // its entry in files_.ScanFileList
  std::string listedName_;  // a list entry's name where it was reached
  // What the stage's side found of the list entries it queued, in order.
  struct Listed {
    std::string name;
    std::string refusal;  // the line naming a refused entry
  };
  std::deque<Listed> listedAhead_;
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
  // The stage's side: the next entry of the list to look at, and the open
  // folder of the last one queued (shared with the files queued in it).
  size_t dispatched_ = 0;
  SharedFolder dispatchFolder_;
  size_t dispatchFolderOf_ = SIZE_MAX;
  int dispatchFolderError_ = 0;
};

}  // namespace

bool ScanRunsChecksumTest(FormatCode code) { return RoutingOf(code).Runs(DetectionTest::kCrc); }

std::string ScanResultStatus(const ScanStatistics& statistics) {
  return std::to_string(statistics.InfectedCount) + "/" + std::to_string(statistics.CheckedCount);
}

bool RunScan(ScannerRun& run, const DetectionEngine& engine) { return Scan(run, engine).Run(); }

}  // namespace qv

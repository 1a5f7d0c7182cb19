#include "checker/checksum_driver.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "checker/checker_keys.h"
#include "checker/companion.h"
#include "checker/lists.h"
#include "platform/dirfd.h"
#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/system.h"
#include "shared/actions.h"
#include "shared/disk_waits.h"
#include "shared/checksum.h"
#include "shared/escape.h"
#include "shared/log.h"
#include "shared/prefetch.h"
#include "shared/run_state.h"
#include "shared/run_walk.h"
#include "shared/walk.h"

namespace qv {
namespace {

// One run's working state; the session holds what outlives it.
class ChecksumRun {
 public:
  ChecksumRun(CheckerSession& session, RunUi& ui)
      : s_(session), ui_(ui), t_(session.texts), state_(ui, session.LogLines) {}

  // Fails when crc.dat could not be written or read back, which ends the
  // run at once; Summary() then tells what was done until then.
  platform::Status Run(RunMode mode, const std::string& locality);
  const RunSummary& Summary() const { return summary_; }

 private:
  // Builds the folder list; false when the run ends there.
  bool CollectRunFolders(const std::string& locality);
  // Starts the stage that opens files ahead; false when it could not start.
  bool StartAhead();
  platform::Status CreateIn(int fd, const std::string& folder);
  platform::Status TestIn(int fd, const std::string& folder);
  void DeleteIn(int fd, const std::string& folder);
  void CompanionStep(int fd, const std::string& folder);
  // The name within the folder of record `index` when it is to be tested,
  // else empty.
  std::string_view RecordedName(const std::string& folder, size_t index);
  void TestRecord(int fd, size_t index, std::string_view name, platform::Descriptor openedAhead);
  // Applies the action to a changed file or companion (a companion's
  // actions are a subset of a changed file's), adds its row and log line.
  // Delete and rename work on the entry `name` of the open folder `fd`, and
  // only while it is still the file `identity` that was judged.
  void HandleFinding(const std::string& path, const std::string& message,
                     ChangedFileAction handling, int fd, std::string_view name,
                     const platform::FileIdentity& identity);
  // False when the output list could not be written.
  bool EndOfRun();

  int AddRow(const std::string& path, const std::string& status, const std::string& action) {
    ++s_.rowsFilled;
    return ui_.AddRow(t_.Text("DlgObjectFile"), path, status, action);
  }
  // A crc.dat created or deleted: a row that reports no finding.
  void AddInfoRow(const std::string& folder, const std::string& status) {
    ui_.AddInfoRow(t_.Text("DlgObjectFile"), folder, status, "");
    ++s_.rowsFilled;
  }
  // A recorded file that exists but cannot be read (`error`, an errno
  // value) is not checked; the log has no line for it, the console says so
  // with the reason.
  void Unreadable(const std::string& path, int error) {
    if (platform::PathMissing(path)) return;
    ui_.ShowProblem(FileNotReadLine(path, error));
    summary_.incomplete = true;
  }
  // A Test that checked nothing, or left records untested, says why.
  void SayWhatWasNotTested();
  void Log(const std::string& line) { state_.Log(line); }
  void EndWith(MessageKind kind, const char* key) {
    ui_.ShowMessage(kind, t_.Text(key));
    summary_.failed = true;
  }

  CheckerSession& s_;
  RunUi& ui_;
  const LanguageTexts& t_;
  RunState state_;
  PathList folders_;
  // How many of folders_, from the first, come from the input list.
  size_t listed_ = 0;
  // The folder being worked on: its entry in folders_, for the rows' files.
  size_t folderIndex_ = 0;
  ReportedFileMaker reported_;
  // Which folder the records of the current crc.dat may name.
  platform::FileIdentity folderIdentity_;
  // The last folder text of a record found to name the folder tested: the
  // records of one crc.dat share it, so it is looked up once per folder.
  std::string parentChecked_;
  // Holds the bytes of each file summed.
  FingerprintBuffer buffer_;
  RunSummary summary_;
  // The folder being worked on, shared with the files opened ahead in it,
  // and the stage that opens them (absent when the session turns it off).
  SharedFolder folder_;
  std::optional<Prefetch> ahead_;
  // Whether the stage is still to start once Test's files wait on the disk.
  bool aheadWanted_ = false;
  DiskWaits disk_;
  // The names of the records of the folder tested (empty: passed over).
  std::vector<std::string_view> names_;
  // Folders whose crc.dat a Test read, and records it could not test
  // because their names may have been cut.
  size_t crcFilesRead_ = 0;
  size_t recordsCut_ = 0;
};

// The checker reads its files whole: reads are started on up to 32 files
// ahead, 1 MB of each (32 MB ahead at most); the rest of a larger file is
// read ahead by the system as it is read.
PrefetchOptions CheckerPrefetch() {
  PrefetchOptions options;
  options.filesAhead = 32;
  options.bytesPerFile = 1 << 20;
  // What a folder holds is recorded and tested, never what a link leads to.
  options.entryOpen = platform::EntryOpen::kNoLink;
  return options;
}

platform::Status ChecksumRun::Run(RunMode mode, const std::string& locality) {
  state_.StopRequested = false;
  ui_.SetStatus(t_.Text("DlgWorkInProgress"));
  if (!CollectRunFolders(locality)) return {};
  // Test starts opening files ahead once its files are seen to wait on the
  // disk (warm ones are read from memory and never sleep); Create at once,
  // since the crc.dat it writes in each folder waits on the disk warm or
  // cold and would tell nothing.
  aheadWanted_ = s_.openAhead != AheadMode::kOff && mode != RunMode::kDelete;
  if (aheadWanted_ && (s_.openAhead == AheadMode::kAlways || mode == RunMode::kCreate)) aheadWanted_ = StartAhead();

  ui_.SetProgressMaximum(static_cast<int>(folders_.size()) - 1);
  int position = 0;
  for (size_t i = 0; i < folders_.size(); ++i) {
    ui_.SetProgress(++position);
    ui_.ProcessPendingEvents();
    if (state_.StopRequested) break;
    const std::string folder = folders_[i];
    folderIndex_ = i;
    ui_.SetStatus(folder);
    // Everything in this folder happens through this one descriptor. An
    // input list's folder is reached with no link of another user followed.
    platform::Result<platform::Descriptor> opened =
        i < listed_ ? platform::ReachFolder(folder) : folders_.OpenFolderOf(i);
    const int error = opened.code();
    folder_ = std::make_shared<const platform::Descriptor>(std::move(opened).ValueOr({}));
    const platform::Descriptor& fd = *folder_;
    if (!fd.IsOpen()) {
      if (error != ENOENT) {
        // A refused link is named with the reason; any other failure is
        // logged as the walk logs it and shown with the system's reason.
        const platform::Failure& failure = opened.failure();
        if (failure.reason.empty()) {
          state_.Problem(FolderNotReadLine(folder), ReasonLine(folder, error));
        } else {
          state_.Problem(failure.Text());
        }
        summary_.incomplete = true;
      }
      continue;
    }
    platform::Status done;
    switch (mode) {
      case RunMode::kCreate: done = CreateIn(fd.Get(), folder); break;
      case RunMode::kTest: done = TestIn(fd.Get(), folder); break;
      case RunMode::kDelete: DeleteIn(fd.Get(), folder); break;
      case RunMode::kNone: break;
    }
    if (!done) return done;
  }
  // The stage's threads end here and whatever it still holds is closed.
  ahead_.reset();
  folder_.reset();
  if (mode == RunMode::kTest && !state_.StopRequested) SayWhatWasNotTested();
  if (!EndOfRun()) summary_.failed = true;
  return {};
}

void ChecksumRun::SayWhatWasNotTested() {
  const char* key = crcFilesRead_ == 0 ? "DlgNoCRCFilesFound" : recordsCut_ > 0 ? "DlgRecordsNotTested" : nullptr;
  if (key == nullptr) return;
  ui_.ShowMessage(MessageKind::kWarning, t_.Text(key));
  summary_.incomplete = true;
}

bool ChecksumRun::StartAhead() {
  ahead_.emplace(CheckerPrefetch());
  if (!ahead_->Running()) ahead_.reset();
  return ahead_.has_value();
}

bool ChecksumRun::CollectRunFolders(const std::string& locality) {
  const CheckerConfig& config = s_.config;
  RunWalkListener listener(state_);
  if (IsDriveLocality(locality)) {
    const DriveLocalityWalk walk = CollectFoldersOfDriveLocality(locality, listener, folders_);
    if (walk == DriveLocalityWalk::kStopped) {
      summary_.failed = true;  // stopped while collecting: nothing more happens
      return false;
    }
    if (walk == DriveLocalityWalk::kNoDrive) {
      summary_.nothingToRun = true;
      EndWith(MessageKind::kWarning, NoDriveFoundKey(locality));
      return false;
    }
  } else if (config.inputList) {
    s_.config.inputList = false;  // the input list serves one run
    std::vector<std::string> listed;
    if (platform::Status read = ReadInputList(config.inputListName, listed); !read) {
      ui_.ShowMessage(MessageKind::kError, platform::FileErrorText(t_.Text("DlgUnableToOpenUserListFile"),
                                                                   config.inputListName, read.code()));
      summary_.failed = true;
      return false;
    }
    folders_.clear();
    listed_ = listed.size();
    for (const std::string& folder : listed) {
      folders_.push_back(folder);
      if (!platform::PathMissing(folder)) continue;
      ui_.ShowProblem("No such file or folder: " + folder);
      summary_.incomplete = true;
    }
  } else if (OnPseudoFileSystem(locality)) {
    // No walk enters it: nothing there would be checked.
    summary_.nothingToRun = true;
    ui_.ShowMessage(MessageKind::kWarning, t_.Text("DlgPseudoFileSystemNotChecked") + locality);
    summary_.failed = true;
    return false;
  } else if (CollectFolders(locality, false, listener, folders_)) {
    summary_.failed = true;
    return false;
  }

  // The locality itself comes last; for "*" and "+" it names no folder, so
  // files directly in a drive's root are left out there. A walked locality
  // is worked on through the folder the walk opened: its name may lead
  // elsewhere by now.
  if (!locality.empty()) {
    std::string self = WithTrailingSlash(locality);
    if (!folders_.AddWalkStart(self) && platform::DirectoryExists(self)) folders_.push_back(self);
  }
  if (folders_.empty()) {
    summary_.nothingToRun = true;
    EndWith(MessageKind::kWarning, "DlgNoFilesFoundInScanLocality");
    return false;
  }
  return true;
}

void ChecksumRun::CompanionStep(int fd, const std::string& folder) {
  s_.companions.clear();
  if (SateliteTestIn(fd, folder, s_.companions) && s_.config.playSounds) ui_.PlayAlert();
  const std::string& message = t_.Text("DlgFoundTwoVariantsOfTheSameProgram");
  for (const Companion& c : s_.companions) {
    if (s_.config.acceptExceptions && s_.exceptions.IsExcepted(c.path)) continue;
    HandleFinding(c.path, message, AsChangedFileAction(s_.config.companionAction), fd, c.name, c.identity);
  }
  s_.counters.companionViruses += static_cast<int32_t>(s_.companions.size());
  s_.companions.clear();
}

platform::Status ChecksumRun::CreateIn(int fd, const std::string& folder) {
  CompanionStep(fd, folder);
  std::vector<UnreadableFile> unreadable;
  std::vector<std::string> tooLong;
  const ProgramFiles programs{s_.config.extensions, s_.config.executableFiles};
  // Events are handled before each file, so that a Stop ends the folder
  // there (its crc.dat left as it was).
  const std::function<bool()> goOn = [this] {
    ui_.ProcessPendingEvents();
    return !state_.StopRequested;
  };
  platform::Result<CrcSaveResult> written = SaveCRCFileIn(fd, folder, programs, s_.records, buffer_, &unreadable,
                                                          &tooLong, ahead_ ? &*ahead_ : nullptr, folder_, goOn);
  if (!written) return written.failure();
  const CrcSaveResult& saved = *written;
  if (saved.outcome == CrcSaveResult::kStopped) return {};
  for (const UnreadableFile& file : unreadable) Unreadable(file.path, file.error);
  // Recorded, but never to be tested: the run says so and is incomplete.
  for (const std::string& path : tooLong) {
    Log(PathTooLongLine(path));
    ui_.ShowProblem(PathTooLongLine(path));
    summary_.incomplete = true;
  }
  if (saved.outcome == CrcSaveResult::kNotCreated) {
    // The folder's programs are not recorded: said like a crc.dat that
    // cannot be deleted, with the reason, and the run is incomplete.
    std::string status = t_.Text("DlgFileCRCDATNotCreated");
    if (saved.error != 0) status += " (" + std::string(std::strerror(saved.error)) + ")";
    AddRow(folder, status, "");
    Log(folder + status);
    // The log joins them as the created line does; the console's line
    // keeps the folder apart from the text, as every error line does.
    ui_.ShowProblem(folder + ": " + status);
    summary_.incomplete = true;
    return {};
  }
  if (!saved) return {};
  ++s_.counters.crcFilesCreated;
  const std::string& status = t_.Text("DlgFileCRCDATCreated");
  AddInfoRow(folder, status);
  Log(folder + status);
  return {};
}

platform::Status ChecksumRun::TestIn(int fd, const std::string& folder) {
  CompanionStep(fd, folder);
  platform::Result<CrcReadResult> read = ReadCRCFileIn(fd, s_.records);
  if (!read) return read.failure();
  if (*read != CrcReadResult::kRead) return {};
  ++crcFilesRead_;
  folderIdentity_ = {};
  parentChecked_.clear();
  platform::IdentityOfOpen(fd, folderIdentity_);
  // Which records are tested is decided first, so that their files can be
  // opened ahead in their order.
  const size_t count = s_.records.Count();
  names_.clear();
  for (size_t i = 0; i < count; ++i) names_.push_back(RecordedName(folder, i));
  size_t queued = 0;
  for (size_t i = 0; i < count; ++i) {
    ui_.ProcessPendingEvents();
    // A Stop ends the folder here: its remaining records are not tested.
    if (state_.StopRequested) {
      if (ahead_) ahead_->DropQueued();
      break;
    }
    if (names_[i].empty()) continue;
    platform::Descriptor opened;
    const bool ahead = ahead_.has_value();
    if (ahead) {
      queued = ahead_->TopUp(queued, count, [&](size_t j) {
        if (!names_[j].empty()) ahead_->Add(folder_, names_[j], j, 0);
      });
      Prefetch::Taken taken = ahead_->TakeNext(i);
      // Out of step: opened here, and queued again from the next.
      if (!taken.inStep) queued = i + 1;
      opened = std::move(taken.file);
    }
    TestRecord(fd, i, names_[i], std::move(opened));
    // A stage started by this record opens the folder's files from the next.
    if (!ahead) queued = i + 1;
  }
  return {};
}

std::string_view ChecksumRun::RecordedName(const std::string& folder, size_t index) {
  std::string_view stored = s_.records.Name(index);
  // A record is only ever acted on when it names a file of this very folder:
  // a name with a NUL byte, one that may have been cut, or one that leads elsewhere (a copied, moved or
  // forged crc.dat), is passed over like a missing file. The file itself is
  // then reached only through the open folder, never through the name again.
  if (stored.find('\0') != std::string_view::npos) return {};
  // A name that may have been cut could name another file than the one
  // recorded: never matched, never acted on, but named as not tested.
  if (NameMayBeCut(stored)) {
    state_.Problem(std::string(stored) + " path too long for crc.dat: the file is not tested");
    ++recordsCut_;
    return {};
  }
  const std::string_view name = platform::NamePart(stored);
  if (name.empty() || name == "." || name == "..") return {};
  const std::string_view parent = platform::FolderPart(stored);
  if (parent != folder && (parentChecked_.empty() || parent != parentChecked_)) {
    if (!platform::NamesFolder(std::string(parent), folderIdentity_)) return {};
    parentChecked_.assign(parent);
  }
  return name;
}

void ChecksumRun::TestRecord(int fd, size_t index, std::string_view name, platform::Descriptor openedAhead) {
  const std::string_view stored = s_.records.Name(index);
  const std::string path(stored);

  // Only the file's own open and read are watched for waits on the disk.
  const bool watch = aheadWanted_ && !ahead_;
  if (watch) disk_.Begin();
  const Fingerprint f = FingerprintIn(fd, name, buffer_, false, std::move(openedAhead));
  if (watch && disk_.Waiting()) aheadWanted_ = StartAhead();
  // A symbolic link where a file was recorded is not followed: the file
  // recorded is no longer there, so it counts as changed (and, being no
  // file that was judged, is neither deleted nor renamed).
  const bool nowLink = f.error == ELOOP;
  if (!nowLink) {
    if ((f.length < 0 || f.checksum < 0) && f.error != ENOENT && f.error != EFBIG) Unreadable(path, f.error);
    if (f.length <= 0 || f.checksum <= 0) return;
  }
  ++s_.counters.checkedFiles;
  if (!nowLink && f.length == s_.records.Length(index) && f.checksum == s_.records.Checksum(index)) return;
  if (s_.config.acceptExceptions && s_.exceptions.IsExcepted(path)) return;

  if (s_.config.playSounds) ui_.PlayAlert();
  ++s_.counters.changedFiles;
  HandleFinding(path, t_.Text("DlgFileChanged"), s_.config.changedFileAction, fd, name, f.identity);
}

void ChecksumRun::HandleFinding(const std::string& path, const std::string& message,
                                ChangedFileAction handling, int fd, std::string_view name,
                                const platform::FileIdentity& identity) {
  std::string action;
  bool leftOut = false;
  switch (handling) {
    case ChangedFileAction::kReport:
      // A line break would make the path two entries of the list.
      leftOut = !FitsOutputList(path);
      if (!leftOut) s_.outputList.push_back(path);
      break;
    case ChangedFileAction::kRestore:
      // No copy of the content is kept, so a restore has nothing to work from.
      action = t_.Text(RepairFile() ? "DlgRestoredWithSuccess" : "DlgUnableToRestore");
      break;
    case ChangedFileAction::kDelete:
      action = t_.Text(DeleteObjectFileIn(fd, name, identity) ? "DlgDeletedWithSuccess"
                                                              : "DlgUnableToDelete");
      break;
    case ChangedFileAction::kRename:
      action = t_.Text(RenameObjectFileIn(fd, name, identity) ? "DlgRenamedWithSuccess"
                                                              : "DlgUnableToRename");
      break;
  }
  // The row knows the file judged and the way to it, for the action menu later.
  const int row = AddRow(path, message, action);
  platform::FileInstance judged;
  if (ui_.KeepsRowFiles() && platform::InstanceOfEntry(fd, name, identity, judged)) {
    int start = -1;
    std::string_view startPath, way;
    ui_.SetRowFile(row, folders_.WalkPlaceOf(folderIndex_, start, startPath, way)
                            ? reported_.Beneath(start, startPath, way, name, judged)
                            : reported_.Named(folders_[folderIndex_] + std::string(name), judged));
  }
  ++summary_.findings;
  Log(action.empty() ? path + " - " + message : path + " - " + message + " - " + action);
  if (leftOut) {
    Log(kLeftOutOfOutputListText + path);
    ui_.ShowMessage(MessageKind::kWarning, kLeftOutOfOutputListText + Escaped(path));
  }
}

void ChecksumRun::DeleteIn(int fd, const std::string& folder) {
  const platform::EntryType type = platform::TypeOfEntry(fd, kCrcFileName);
  if (type == platform::EntryType::kMissing || type == platform::EntryType::kFolder) return;
  const char* key = "DlgFileCRCDATNotDeleted";
  if (platform::DeleteEntry(fd, kCrcFileName, nullptr)) {
    ++s_.counters.crcFilesDeleted;
    key = "DlgFileCRCDATDeletedWithSuccess";
    AddInfoRow(folder, t_.Text(key));
  } else {
    // A failure stays visible in the quiet output.
    AddRow(folder, t_.Text(key), "");
    summary_.incomplete = true;
  }
  Log(folder + t_.Text(key));
}

bool ChecksumRun::EndOfRun() {
  ui_.TrimRows(s_.rowsFilled);
  ui_.SetStatus(std::to_string(s_.counters.changedFiles) + "/" +
                std::to_string(s_.counters.checkedFiles));
  summary_.labelled = true;
  Log(LogSeparatorLine());
  for (const std::string& line : StatisticsLines(s_)) state_.LogLines.push_back(line);

  const CheckerConfig& config = s_.config;
  if (config.statisticsToLogFile && !config.logFileName.empty()) {
    // A limit that is no whole number ends the run before the file is
    // touched, as a failed write does after.
    const platform::Result<int32_t> limit = ParseWholeNumber(config.maxLogLengthText);
    std::string error;
    if (!limit) {
      error = limit.failure().Text();
    } else if (const platform::Status written = WriteLogFile(state_.LogLines, config.logFileName,
                                                             config.logAppend ? kLogAppend : kLogOverwrite,
                                                             kProductChecker, *limit);
               !written) {
      error = LogWriteErrorText(written.failure());
    }
    if (!error.empty()) {
      ui_.SetProgress(0);
      ui_.ShowMessage(MessageKind::kError, error);
      return false;
    }
  }
  ui_.SetProgress(0);
  if (!config.outputList || config.outputListName.empty()) return true;
  if (platform::Status written = WriteTextLines(config.outputListName, s_.outputList); !written) {
    // A second line names the file and the reason.
    const std::string message = t_.Text("DlgUnableToOpenUserListFile") + "\n" + written.failure().Text();
    ui_.ShowMessage(MessageKind::kError, message);
    return false;
  }
  return true;
}

}  // namespace

CheckerSession::CheckerSession()
    : config(DefaultCheckerConfig()), texts(CheckerLanguageKeys()) {}

RunSummary RunChecksums(CheckerSession& session, RunMode mode, const std::string& locality,
                        RunUi& ui) {
  ChecksumRun run(session, ui);
  // A crc.dat that cannot be written or read back ends the run where it
  // happens, as the application's error box would; so does what the
  // standard library throws (lack of memory).
  auto endWith = [&](const std::string& message) {
    ui.TrimRows(session.rowsFilled);
    ui.SetProgress(0);
    ui.ShowMessage(MessageKind::kError, message);
    RunSummary failed = run.Summary();
    failed.failed = true;
    return failed;
  };
  try {
    if (platform::Status ran = run.Run(mode, locality); !ran) return endWith(ran.failure().Text());
    return run.Summary();
  } catch (const std::exception& e) {
    return endWith(e.what());
  }
}

void ClearHistory(CheckerSession& session, RunUi& ui) {
  session.counters = CheckerCounters();
  session.rowsFilled = 0;
  ui.TrimRows(0);
}

std::string ApplyReportMenuAction(CheckerSession& session, ReportMenuAction action,
                                  const ReportedFile* file) {
  const LanguageTexts& t = session.texts;
  switch (action) {
    case ReportMenuAction::kDelete:
      if (!DeleteReportedFile(file)) return t.Text("DlgUnableToDelete");
      ++session.counters.deletedFiles;
      return t.Text("DlgDeletedWithSuccess");
    case ReportMenuAction::kRename:
      if (!RenameReportedFile(file)) return t.Text("DlgUnableToRename");
      ++session.counters.renamedFiles;
      return t.Text("DlgRenamedWithSuccess");
    case ReportMenuAction::kRestore:
      return t.Text(RepairFile() ? "DlgRestoredWithSuccess" : "DlgUnableToRestore");
    case ReportMenuAction::kNone:
      break;
  }
  return std::string();
}

std::vector<std::string> StatisticsLines(const CheckerSession& session) {
  const CheckerCounters& c = session.counters;
  const LanguageTexts& t = session.texts;
  const std::pair<const char*, int32_t> lines[] = {
      {"DlgCheckedFiles", c.checkedFiles},
      {"DlgChangedFiles", c.changedFiles},
      {"DlgProbablyCompanionViruses", c.companionViruses},
      {"DlgCRCFilesCreated", c.crcFilesCreated},
      {"DlgCRCFilesDeleted", c.crcFilesDeleted},
      {"DlgRenamedFiles", c.renamedFiles},
      {"DlgDeletedFiles", c.deletedFiles},
      {"DlgRestoredFiles", c.restoredFiles},
      {"DlgFilesFailedToRestore", c.filesFailedToRestore},
  };
  std::vector<std::string> out;
  for (const auto& [key, count] : lines) out.push_back(StatisticsLine(t.Text(key), count));
  return out;
}

}  // namespace qv

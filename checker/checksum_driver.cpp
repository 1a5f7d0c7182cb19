#include "checker/checksum_driver.h"

#include <exception>
#include <stdexcept>

#include "checker/checker_keys.h"
#include "checker/companion.h"
#include "checker/lists.h"
#include "platform/files.h"
#include "platform/folder_identity.h"
#include "platform/system.h"
#include "shared/actions.h"
#include "shared/checksum.h"
#include "shared/escape.h"
#include "shared/log.h"
#include "shared/walk.h"

namespace qv {
namespace {

// One run's working state; the session holds what outlives it.
class ChecksumRun {
 public:
  ChecksumRun(CheckerSession& session, RunUi& ui)
      : s_(session), ui_(ui), t_(session.texts) {}

  RunSummary Run(RunMode mode, const std::string& locality);
  const RunSummary& Summary() const { return summary_; }

 private:
  // Builds the folder list; false when the run ends there.
  bool CollectRunFolders(const std::string& locality);
  void CreateIn(const std::string& folder);
  void TestIn(const std::string& folder);
  void DeleteIn(const std::string& folder);
  void CompanionStep(const std::string& folder);
  void TestRecord(const std::string& folder, size_t index);
  // Applies the action to a changed file or companion (a companion's
  // actions are a subset of a changed file's), adds its row and log line.
  void HandleFinding(const std::string& path, const std::string& message,
                     ChangedFileAction handling);
  // False when the output list could not be written.
  bool EndOfRun();

  void AddRow(const std::string& path, const std::string& status, const std::string& action) {
    ui_.AddRow(t_.Text("DlgObjectFile"), path, status, action);
    ++s_.rowsFilled;
  }
  // A crc.dat created or deleted: a row that reports no finding.
  void AddInfoRow(const std::string& folder, const std::string& status) {
    ui_.AddInfoRow(t_.Text("DlgObjectFile"), folder, status, "");
    ++s_.rowsFilled;
  }
  // A recorded file that exists but cannot be read is not checked; the log
  // has no line for it, the console says so.
  void Unreadable(const std::string& path) {
    if (platform::PathMissing(path)) return;
    ui_.ShowProblem(path + t_.Text("DlgErrorWhileReadingFile"));
    summary_.incomplete = true;
  }
  void Log(const std::string& line) { LogLines.push_back(line + kLineEnd); }
  void EndWith(MessageKind kind, const char* key) {
    ui_.ShowMessage(kind, t_.Text(key));
    summary_.failed = true;
  }

  CheckerSession& s_;
  RunUi& ui_;
  const LanguageTexts& t_;
  std::vector<std::string> folders_;
  RunSummary summary_;
};

RunSummary ChecksumRun::Run(RunMode mode, const std::string& locality) {
  StopRequested = false;
  ui_.SetStatus(t_.Text("DlgWorkInProgress"));
  if (!CollectRunFolders(locality)) return summary_;

  ui_.SetProgressMaximum(static_cast<int>(folders_.size()) - 1);
  int position = 0;
  for (const std::string& folder : folders_) {
    ui_.SetProgress(++position);
    ui_.ProcessPendingEvents();
    if (StopRequested) break;
    ui_.SetStatus(folder);
    switch (mode) {
      case RunMode::kCreate: CreateIn(folder); break;
      case RunMode::kTest: TestIn(folder); break;
      case RunMode::kDelete: DeleteIn(folder); break;
      case RunMode::kNone: break;
    }
  }
  if (!EndOfRun()) summary_.failed = true;
  return summary_;
}

bool ChecksumRun::CollectRunFolders(const std::string& locality) {
  const CheckerConfig& config = s_.config;
  if (locality == "+" || locality == "*") {
    bool remote = locality == "+";
    int drives = 0;
    if (CollectFoldersOfDrives(remote ? kDriveRemote : kDriveFixed, ui_, folders_, drives)) {
      summary_.failed = true;  // stopped while collecting: nothing more happens
      return false;
    }
    if (drives == 0) {
      EndWith(MessageKind::kWarning, remote ? "DlgNoRemoteDriveFound" : "DlgNoLocalDriveFound");
      return false;
    }
  } else if (config.inputList) {
    s_.config.inputList = false;  // the input list serves one run
    if (!ReadInputList(config.inputListName, folders_)) {
      EndWith(MessageKind::kError, "DlgUnableToOpenUserListFile");
      return false;
    }
    for (const std::string& folder : folders_) {
      if (!platform::PathMissing(folder)) continue;
      ui_.ShowProblem("No such file or folder: " + folder);
      summary_.incomplete = true;
    }
  } else if (CollectFolders(locality, false, ui_, folders_)) {
    summary_.failed = true;
    return false;
  }

  // The locality itself comes last; for "*" and "+" it names no folder, so
  // files directly in a drive's root are left out there.
  if (!locality.empty()) {
    std::string self = WithTrailingSlash(locality);
    if (platform::DirectoryExists(self)) folders_.push_back(self);
  }
  if (folders_.empty()) {
    EndWith(MessageKind::kWarning, "DlgNoFilesFoundInScanLocality");
    return false;
  }
  return true;
}

void ChecksumRun::CompanionStep(const std::string& folder) {
  s_.companions.clear();
  if (SateliteTest(folder, s_.companions) && s_.config.playSounds) ui_.PlayAlert();
  const std::string& message = t_.Text("DlgFoundTwoVariantsOfTheSameProgram");
  for (const std::string& path : s_.companions) {
    if (s_.config.acceptExceptions && s_.exceptions.IsExcepted(path)) continue;
    ChangedFileAction handling = ChangedFileAction::kReport;
    if (s_.config.companionAction == CompanionAction::kDelete) handling = ChangedFileAction::kDelete;
    if (s_.config.companionAction == CompanionAction::kRename) handling = ChangedFileAction::kRename;
    HandleFinding(path, message, handling);
  }
  s_.counters.companionViruses += static_cast<int32_t>(s_.companions.size());
  s_.companions.clear();
}

void ChecksumRun::CreateIn(const std::string& folder) {
  CompanionStep(folder);
  std::vector<std::string> unreadable;
  bool saved = SaveCRCFile(folder, s_.config.extensions, s_.records, &unreadable);
  for (const std::string& path : unreadable) Unreadable(path);
  if (!saved) return;
  ++s_.counters.crcFilesCreated;
  const std::string& status = t_.Text("DlgFileCRCDATCreated");
  AddInfoRow(folder, status);
  Log(folder + status);
}

void ChecksumRun::TestIn(const std::string& folder) {
  CompanionStep(folder);
  if (ReadCRCFile(folder, s_.records) != CrcReadResult::kRead) return;
  for (size_t i = 0; i < s_.records.Count(); ++i) {
    ui_.ProcessPendingEvents();
    TestRecord(folder, i);
  }
}

void ChecksumRun::TestRecord(const std::string& folder, size_t index) {
  std::string_view stored = s_.records.Name(index);
  // A record is only ever acted on when it names a file of this very folder:
  // a name with a NUL byte, or one that leads elsewhere (a copied, moved or
  // forged crc.dat), is passed over like a missing file.
  if (stored.find('\0') != std::string_view::npos) return;
  std::string path(stored);
  if (!platform::IsEntryOfFolder(folder, path)) return;

  int64_t length = static_cast<int64_t>(GetFileLength(path));
  if (length < 0) Unreadable(path);
  if (length <= 0) return;
  int64_t checksum = GetFileCRC(path);
  if (checksum < 0) Unreadable(path);
  if (checksum <= 0) return;
  ++s_.counters.checkedFiles;
  if (length == s_.records.Length(index) && checksum == s_.records.Checksum(index)) return;
  if (s_.config.acceptExceptions && s_.exceptions.IsExcepted(path)) return;

  if (s_.config.playSounds) ui_.PlayAlert();
  ++s_.counters.changedFiles;
  HandleFinding(path, t_.Text("DlgFileChanged"), s_.config.changedFileAction);
}

void ChecksumRun::HandleFinding(const std::string& path, const std::string& message,
                                ChangedFileAction handling) {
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
      action = t_.Text(DeleteObjectFile(path) ? "DlgDeletedWithSuccess" : "DlgUnableToDelete");
      break;
    case ChangedFileAction::kRename:
      action = t_.Text(RenameObjectFile(path) ? "DlgRenamedWithSuccess" : "DlgUnableToRename");
      break;
  }
  AddRow(path, message, action);
  ++summary_.findings;
  Log(action.empty() ? path + " - " + message : path + " - " + message + " - " + action);
  if (leftOut) {
    Log(kLeftOutOfOutputListText + path);
    ui_.ShowMessage(MessageKind::kWarning, kLeftOutOfOutputListText + Escaped(path));
  }
}

void ChecksumRun::DeleteIn(const std::string& folder) {
  std::string path = folder + kCrcFileName;
  if (!platform::FileExists(path)) return;
  const char* key = "DlgFileCRCDATNotDeleted";
  if (DeleteObjectFile(path)) {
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
  for (const std::string& line : StatisticsLines(s_)) LogLines.push_back(line);

  const CheckerConfig& config = s_.config;
  if (config.statisticsToLogFile && !config.logFileName.empty()) {
    int32_t limit = ParseWholeNumber(config.maxLogLengthText);
    WriteLogFile(config.logFileName, config.logAppend ? kLogAppend : kLogOverwrite,
                 kProductChecker, limit);
  }
  ui_.SetProgress(0);
  if (config.outputList && !config.outputListName.empty() &&
      !WriteTextLines(config.outputListName, s_.outputList)) {
    ui_.ShowMessage(MessageKind::kError, t_.Text("DlgUnableToOpenUserListFile"));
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
  try {
    return run.Run(mode, locality);
  } catch (const std::exception& e) {
    // File and conversion errors end the run where they happen, as the
    // application's error box would.
    ui.TrimRows(session.rowsFilled);
    ui.SetProgress(0);
    ui.ShowMessage(MessageKind::kError, e.what());
    RunSummary failed = run.Summary();
    failed.failed = true;
    return failed;
  }
}

void ClearHistory(CheckerSession& session, RunUi& ui) {
  session.counters = CheckerCounters();
  session.rowsFilled = 0;
  ui.TrimRows(0);
}

std::string ApplyReportMenuAction(CheckerSession& session, ReportMenuAction action,
                                  const std::string& path) {
  const LanguageTexts& t = session.texts;
  switch (action) {
    case ReportMenuAction::kDelete:
      if (!DeleteObjectFile(path)) return t.Text("DlgUnableToDelete");
      ++session.counters.deletedFiles;
      return t.Text("DlgDeletedWithSuccess");
    case ReportMenuAction::kRename:
      if (!RenameObjectFile(path)) return t.Text("DlgUnableToRename");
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

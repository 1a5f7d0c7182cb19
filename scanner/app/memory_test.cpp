#include "scanner/app/memory_test.h"

#include <utility>

#include "platform/dirfd.h"
#include "shared/actions.h"
#include "shared/run_state.h"

namespace qv {

ModuleListing ListRunningModules(const ModuleSource& source) {
  ModuleListing listing;
  listing.modules = source();
  for (const platform::RunningModule& module : listing.modules) {
    listing.ModuleList.push_back(module.path);
    listing.ProcessIdList.push_back(module.processId);
  }
  return listing;
}

bool TerminateProcessById(uint32_t processId) {
  if (processId == 0) return false;
  return platform::TerminateProcess(processId);
}

namespace {

bool IsWin32Program(FormatCode code) { return code == 25 || code == kFormatWin32Program; }

class MemoryTest {
 public:
  MemoryTest(ScannerRun& run, const DetectionEngine& engine)
      : run_(run),
        engine_(engine),
        ui_(run.ui),
        texts_(run.session.texts),
        s_(run.session.config.settings),
        stats_(run.statistics),
        state_(run.ui, run.session.LogLines) {}

  void Run(const ModuleSource& source) {
    state_.StopRequested = false;
    ui_.SetStatus(texts_["DlgScanningMemoryWait"]);
    listing_ = ListRunningModules(source);
    ClearHistory(run_);

    state_.StopRequested = false;
    ui_.SetProgress(0);
    ui_.SetProgressMaximum(static_cast<int>(listing_.ModuleList.size()) - 1);
    int position = 0;
    for (size_t i = 0; i < listing_.ModuleList.size(); ++i) {
      const std::string& path = listing_.ModuleList[i];
      ui_.SetProgress(++position);
      ui_.SetStatus(texts_["DlgProcessInMemory"] + path);
      if (state_.StopRequested) {
        ui_.SetProgress(0);
        ui_.SetStatus(texts_["DlgMemoryTestAborted"]);
        return;
      }
      ui_.ProcessPendingEvents();
      TestModule(listing_.modules[i]);
    }

    ui_.SetStatus("");
    ui_.SetProgress(0);
    state_.StopRequested = false;
    ui_.SetStatus(texts_[foundInfected_ ? "DlgWarningFoundInfiltrationInMemory"
                                        : "DlgNoInfiltrationFoundInMemory"]);
  }

  // The listing tested, its processes let go.
  ModuleListing TakeListing() {
    listing_.modules.clear();
    return std::move(listing_);
  }

 private:
  void TestModule(const platform::RunningModule& module) {
    const std::string& path = module.path;
    // The very file the process has mapped, whatever its name shows now; a
    // module that can no longer be opened (its process ended) is skipped.
    ScanFile file(platform::OpenModule(module), path);
    if (!file.IsOpen()) return;
    FormatCode code = engine_.recognize(file);
    // Lack of memory in the recognition is as fatal here as in a scan.
    if (code == kFormatOutOfMemory) FatalOutOfMemory(run_);
    if (!IsWin32Program(code)) return;

    TestResult crc = s_.CRCAnalysis ? engine_.crc(file) : kTestNothingFound;
    TestResult exe32 = engine_.exe32(file);
    ++stats_.CheckedCount;

    if (crc == kTestOutOfMemory || exe32 == kTestOutOfMemory) FatalOutOfMemory(run_);
    if (crc == kTestUnreadable || exe32 == kTestUnreadable) {
      state_.Problem(path + texts_["DlgErrorWhileReadingFile"], FileNotReadLine(path, file.ReadError()));
      run_.errorReported = true;
      return;
    }
    if (crc <= 0 && exe32 <= 0) return;

    if (s_.PlaySoundsIfInfiltrationFound) ui_.PlayAlert();
    ++stats_.InfectedCount;
    ++stats_.ReportRowCount;
    foundInfected_ = true;
    run_.findingsReported = true;
    // The Win32 record's name wins when both tests found something.
    std::string verdict;
    if (crc > 0) verdict = engine_.staticName(crc);
    if (exe32 > 0) verdict = engine_.win32Name(exe32);

    const std::string& object = texts_["DlgObjectMemory"];
    std::string status = texts_["DlgInfectedWith"] + verdict;
    // The rows know the module file read, so that an action chosen on one
    // later never touches another file put at its path.
    platform::FileInstance read;
    const bool known = ui_.KeepsRowFiles() && platform::InstanceOfOpen(file.Descriptor(), read);
    const ReportedFile reported = known ? reported_.Named(path, read) : ReportedFile();
    const Action action = s_.InfectedObjectInMemory;
    if (action == Action::Report || action == Action::Prompt) {
      const int row = ui_.AddRow(object, path, status, "");
      if (known) ui_.SetRowFile(row, reported);
      state_.Log(object + path + status);
    }
    if (action == Action::Cure) {
      int row = ui_.AddRow(object, path, status, "");
      if (known) ui_.SetRowFile(row, reported);
      // Only the process held since the listing is ended, never one that
      // has taken its number since.
      const bool ended = module.process && module.process->Terminate();
      const std::string& result = texts_[ended ? "DlgProcessTerminatedWithSuccess" : "DlgProcessUnableToTerminate"];
      ui_.SetCell(row, kColumnAction, result);
      state_.Log(object + path + status + " - " + result);
    }
  }

  ScannerRun& run_;
  const DetectionEngine& engine_;
  RunUi& ui_;
  const LanguageTexts& texts_;
  const ScannerSettings& s_;
  ScanStatistics& stats_;
  bool foundInfected_ = false;
  ReportedFileMaker reported_;
  ModuleListing listing_;
  RunState state_;
};

}  // namespace

ModuleListing RunMemoryTest(ScannerRun& run, const DetectionEngine& engine, const ModuleSource& source) {
  MemoryTest test(run, engine);
  test.Run(source);
  return test.TakeListing();
}

}  // namespace qv

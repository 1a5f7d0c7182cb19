#include "updater/console.h"

#include <cstdio>

#include "platform/staged_file.h"
#include "updater/update_run.h"

namespace qv::updater {
namespace {

class ConsoleUi : public UpdateUi {
 public:
  void SetProgress(const std::string& text) override {
    if (text.empty()) return;
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
  }
  void ShowMessage(BoxKind, const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
  // Nobody can answer here: report the missing connection and end.
  bool AskYesNo(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.substr(0, text.find('\n')).c_str());
    return true;
  }
};

}  // namespace

bool IsConsoleSwitch(const std::string& arg) {
  if (arg.size() != 8) return false;
  std::string upper = arg;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "/CONSOLE";
}

void ReportIgnoredArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0' && !IsConsoleSwitch(argv[i])) std::fprintf(stderr, "Ignored argument: %s\n", argv[i]);
}

void PrepareDownloadFolder(const std::string& folder) {
  platform::RemovePartFilesOnTermination();
  platform::RemoveStalePartFiles(folder + kPartFolder);
}

int RunConsole(const platform::Places& places) {
  ConsoleUi ui;
  RunResult result = RunUpdate(places.programFolder, LoadSettings(places), ui);
  return result.Succeeded() ? 0 : 2;
}

}  // namespace qv::updater

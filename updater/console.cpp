#include "updater/console.h"

#include <cstdio>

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

int RunConsole(const std::string& folder) {
  ConsoleUi ui;
  RunResult result = RunUpdate(folder, LoadSettings(folder), ui);
  return result.Succeeded() ? 0 : 2;
}

}  // namespace qv::updater

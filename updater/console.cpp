#include "updater/console.h"

#include <cstdio>

#include "platform/replacement_file.h"
#include "shared/escape.h"
#include "updater/settings.h"
#include "updater/update_run.h"

namespace qv::updater {
namespace {

// Names from the server's list reach these lines, so each line is escaped as
// a console row is: no name can send a terminal sequence, start a line of its
// own or turn the text around it.
std::string EscapedLines(const std::string& text) {
  std::string out;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    AppendEscaped(out, std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

class ConsoleUi : public UpdateUi {
 public:
  void SetProgress(const std::string& text) override {
    if (text.empty()) return;
    std::fprintf(stdout, "%s\n", EscapedLines(text).c_str());
    std::fflush(stdout);
  }
  void ShowMessage(BoxKind, const std::string& text) override {
    std::fprintf(stderr, "%s\n", EscapedLines(text).c_str());
    std::fflush(stderr);
  }
  // Nobody can answer here: report the missing connection and end.
  bool AskYesNo(const std::string& text) override {
    std::fprintf(stderr, "%s\n", EscapedLines(text.substr(0, text.find('\n'))).c_str());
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
  for (const std::string& line : PassedOverSettings(places)) std::fprintf(stderr, "%s\n", Escaped(line).c_str());
  RunResult result = RunUpdate(places.programFolder, LoadSettings(places), ui);
  return result.Succeeded() ? 0 : 2;
}

}  // namespace qv::updater

// Both programs' command lines on arbitrary arguments (the input split at
// NUL bytes): every action group keeps exactly one action, and nothing the
// arguments say makes either reader fail; the splitting of a command line
// and of the checker's scanner command never fails either, and a command
// line keeps no quote in its arguments.
#include <string>
#include <vector>

#include "checker/config.h"
#include "fuzz/readers/reader_fuzz.h"
#include "platform/spawn.h"
#include "scanner/app/command_line.h"
#include "scanner/settings/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::fuzz::Check;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (size_t start = 0; start <= text.size() && arguments.size() < 32;) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  qv::ScannerConfig scanner;
  qv::StartupDefaults(scanner);
  qv::ApplyCommandLine(scanner, arguments);
  for (const qv::ActionGroup& group : qv::ActionGroups()) Check(group.Allows(scanner.settings.*group.choice));
  for (const std::string& argument : arguments) qv::IsScannerOption(argument);

  qv::CheckerConfig checker = qv::DefaultCheckerConfig();
  qv::ApplyCheckerCommandLine(checker, arguments);
  std::string path, options;
  qv::SplitScannerCommand(text, path, options);

  // Quotes only group; a blank or tab outside them only separates.
  size_t quotes = 0;
  for (char c : text) quotes += c == '"';
  for (const std::string& argument : qv::platform::SplitCommandLine(text)) {
    Check(argument.find('"') == std::string::npos);
    if (quotes == 0) Check(!argument.empty() && argument.find_first_of(" \t") == std::string::npos);
  }
  return 0;
}

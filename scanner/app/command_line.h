// The scanner's command line: switches such as "/TF-", the valued options
// "/ue=", "/lnf=" and "/@l=", and the locality in first place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scanner/settings/configuration.h"

namespace qv {

// True when `argument` has the form of one of the scanner's options: a known
// switch ("/TF", case ignored) or a known valued option with "=" ("/ue=...").
// Anything else, "/tmp" included, is not an option.
bool IsScannerOption(std::string_view argument);

// True when "/CONSOLE" is among the arguments.
bool ConsoleSwitchGiven(const std::vector<std::string>& arguments);
// True when "/Q" (quiet console output) is among the arguments.
bool QuietSwitchGiven(const std::vector<std::string>& arguments);

// The usage text of "--help": every option on one line, the locality rule
// and the exit status.
const char* ScannerUsageText();

// Applies the options over `config` in their fixed evaluation order, then
// takes the locality from the first argument. `arguments` excludes the
// program's own path. Unknown arguments are ignored.
void ApplyCommandLine(ScannerConfig& config, const std::vector<std::string>& arguments);

}  // namespace qv

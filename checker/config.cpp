/*
 * Builds the checker's settings from three layers: built-in defaults, the "Windows" section of an
 * ini file, and the command line. All three fill one CheckerConfig passed by the caller.
 * ReadCheckerIni resets the run mode and the locality, so it has to run before
 * ApplyCheckerCommandLine, which sets them. SaveCheckerIni writes words that ReadCheckerIni maps
 * back to the same choices. The option tables serve both to apply switches and to tell an option
 * from a folder path.
 */
#include "checker/config.h"

#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/places.h"
#include "platform/system.h"

namespace qv {
namespace {

constexpr const char* kSection = "Windows";
// Holds the same nine extensions as DefaultCheckerExtensions, in mask form. This text serves an
// ini file without the Extensions key, the list serves the built-in defaults, so change both
// together.
constexpr const char* kDefaultMasks = "*.exe;*.com;*.bat;*.ocx;*.vxd;*.dll;*.scr;*.sys;*.386;";

// An empty value counts as "none" too, so a feature that needs a file name is off when the name is
// blank.
bool IsNone(std::string_view value) { return value.empty() || platform::LowerAsciiCopy(value) == "none"; }

// A value option "/<name>=<value>", its name compared ignoring case.
bool ValueOf(std::string_view argument, std::string_view name, std::string_view& value) {
  // The length check covers the slash, the name and the "=", which makes the indexing below valid.
  // For "/av=x" and "av", the "=" is at index 3 and the value is "x"; "/av=" matches with an empty
  // value.
  if (argument.size() < name.size() + 2 || argument[0] != '/') return false;
  // Only the argument is lowered, so callers must pass `name` in lower case.
  if (platform::LowerAsciiCopy(argument.substr(1, name.size())) != name) return false;
  if (argument[name.size() + 1] != '=') return false;
  value = argument.substr(name.size() + 2);
  return true;
}

// IsCheckerOption checks against this list, while ApplyCheckerCommandLine spells the names out
// again. A name added in one place only would be taken for a locality or have no effect.
constexpr std::array<std::string_view, 5> kValueOptions = {"@i", "@o", "av", "ue", "lnf"};

// The switches in the order they are applied: of two that conflict, the later
// one wins. "/CONSOLE" chooses the front end and "/Q" the console's quiet
// output; they change no value.
enum SwitchId { kIniOff, kCC, kTC, kDC, kCFL, kCFD, kCFR, kCFU, kCVL, kCVD,
                kEX, kEXOff, kRPOff, kRP, kALOff, kAL, kConsole, kQuiet, kSwitchCount };
// Indexed by SwitchId, so both lists must keep the same order. The spelling is lower case without
// the slash, as SwitchOf compares it.
constexpr std::array<std::string_view, kSwitchCount> kSwitches = {
    "ini-", "cc", "tc", "dc", "cfl", "cfd", "cfr", "cfu", "cvl", "cvd",
    "ex", "ex-", "rp-", "rp", "al-", "al", "console", "q"};

// Returns the SwitchId, or -1 when the argument is no switch. The whole name must match: "/CFD"
// gives 5, which is kCFD, while "/cc/" gives -1 and can still be a folder.
int SwitchOf(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '/') return -1;
  std::string name = platform::LowerAsciiCopy(argument.substr(1));
  for (size_t i = 0; i < kSwitches.size(); ++i)
    if (kSwitches[i] == name) return static_cast<int>(i);
  return -1;
}

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out.push_back(c);
  return out;
}

// The action whose word `value` is, ignoring case; the first choice for any
// other value.
template <typename ActionT, size_t N>
ActionT ActionOfWord(const ActionChoice<ActionT> (&choices)[N], std::string_view value) {
  const std::string lower = platform::LowerAsciiCopy(value);
  for (const ActionChoice<ActionT>& choice : choices)
    if (lower == platform::LowerAsciiCopy(choice.word)) return choice.action;
  return choices[0].action;
}

template <typename ActionT, size_t N>
const char* WordOfAction(const ActionChoice<ActionT> (&choices)[N], ActionT action) {
  return choices[ChoiceIndex(choices, action)].word;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const ExtensionList& DefaultCheckerExtensions() {
  static const ExtensionList list = {".exe", ".com", ".bat", ".ocx", ".vxd",
                                     ".dll", ".scr", ".sys", ".386"};
  return list;
}

CheckerConfig DefaultCheckerConfig() {
  CheckerConfig config;
  config.extensions = DefaultCheckerExtensions();
  return config;
}

// Cuts at the first blank: "/usr/bin/scan -r /home" gives the path "/usr/bin/scan" and the options
// "-r /home". A path with a blank in it cannot be expressed, and text without a blank is all path.
void SplitScannerCommand(std::string_view text, std::string& path, std::string& options) {
  size_t blank = text.find(' ');
  path = std::string(text.substr(0, blank));
  options = blank == std::string_view::npos ? std::string() : std::string(text.substr(blank + 1));
}

void ReadCheckerIni(const std::string& iniPath, CheckerConfig& config) {
  platform::ProfileReader ini(iniPath);
  auto get = [&](const char* key, std::string_view fallback) {
    return ini.Get(kSection, key, fallback);
  };

  std::string v = get("InputList", "None");
  config.inputList = !IsNone(v);
  config.inputListName = config.inputList ? v : std::string();

  v = get("OutputList", "None");
  config.outputList = !IsNone(v);
  config.outputListName = config.outputList ? v : std::string();

  // No key holds the run mode; it is reset here and comes from a switch such as /CC.
  config.runMode = RunMode::kNone;

  config.changedFileAction = ActionOfWord(kChangedFileChoices, get("ActionOnChangedFile", "Report"));
  config.companionAction = ActionOfWord(kCompanionChoices, get("ActionOnCompanionVirusSuspect", "Report"));

  // Here any word but "no" means on, whereas PlaySounds below needs an exact "yes". A value of "1"
  // therefore turns exceptions on and sounds off.
  config.acceptExceptions = platform::LowerAsciiCopy(get("AcceptExceptions", "Yes")) != "no";
  config.statisticsToLogFile = platform::LowerAsciiCopy(get("StatisticsToLogFile", "Yes")) != "no";

  v = get("AntiVirus", "None");
  config.startScanner = !IsNone(v);
  if (config.startScanner) {
    SplitScannerCommand(v, config.scannerPath, config.scannerOptions);
  } else {
    config.scannerPath.clear();
    config.scannerOptions.clear();
  }

  config.playSounds = platform::LowerAsciiCopy(get("PlaySounds", "Yes")) == "yes";

  ParseExtensionList(get("Extensions", kDefaultMasks), config.extensions);
  // Linux programs have no extension: on unless the file says "No".
  config.executableFiles = platform::LowerAsciiCopy(get("ExecutableFiles", "Yes")) != "no";

  v = get("Language", "English (built in)");
  // "English" is what SaveCheckerIni writes when no language file is set, so a saved choice reads
  // back as kNoLanguageFile.
  std::string lower = platform::LowerAsciiCopy(v);
  config.language = v.empty() || lower == "english" || lower == "english (built in)"
                        ? std::string(kNoLanguageFile)
                        : v;
  config.locality.clear();
}

// Closes every mask with ";", the last one included: ".exe" and ".com" give "*.exe;*.com;". An
// empty list gives an empty text.
std::string ExtensionMasksText(const ExtensionList& extensions) {
  std::string text;
  for (const std::string& e : extensions) text.append("*").append(e).append(";");
  return text;
}

platform::Status SaveCheckerIni(const std::string& iniPath, const CheckerConfig& config) {
  // Key after key; a refused write stops there.
  platform::Status written;
  // Once a write fails, the later calls do nothing, so the status returned is that of the first
  // failure.
  auto put = [&](const char* key, const std::string& value) {
    if (written) written = platform::WriteProfileString(iniPath, kSection, key, value);
  };
  put("OutputList", config.outputList && !config.outputListName.empty() ? config.outputListName
                                                                        : "None");
  put("ActionOnChangedFile", WordOfAction(kChangedFileChoices, config.changedFileAction));
  put("ActionOnCompanionVirusSuspect", WordOfAction(kCompanionChoices, config.companionAction));
  put("StatisticsToLogFile", config.statisticsToLogFile ? "Yes" : "No");
  // With no options this leaves a blank at the end, which does no harm: SplitScannerCommand turns
  // "scan " back into the path "scan" and empty options.
  put("AntiVirus", config.startScanner && !config.scannerPath.empty()
                       ? config.scannerPath + " " + config.scannerOptions
                       : "None");
  put("PlaySounds", config.playSounds ? "Yes" : "No");
  put("Extensions", ExtensionMasksText(config.extensions));
  put("ExecutableFiles", config.executableFiles ? "Yes" : "No");
  put("Language", config.language == kNoLanguageFile ? std::string("English")
                                                     : platform::ShortPath(config.language));
  return written;
}

// Decides whether the first argument may be a locality. A folder whose path equals a switch, such
// as /cc, is taken as the switch; written as /cc/ it is a path.
bool IsCheckerOption(std::string_view argument) {
  // The usage and version requests are never a locality.
  if (argument == "--help" || argument == "-h" || argument == "--version" ||
      argument == platform::kSystemSettingsOption)
    return true;
  if (SwitchOf(argument) >= 0) return true;
  std::string_view value;
  for (std::string_view name : kValueOptions)
    if (ValueOf(argument, name, value)) return true;
  return false;
}

// `name` is given without its slash, in any case. A name missing from kSwitches yields false even
// if the user typed it.
bool CheckerSwitchGiven(const std::vector<std::string>& arguments, std::string_view name) {
  for (const std::string& a : arguments) {
    int id = SwitchOf(a);
    if (id >= 0 && kSwitches[static_cast<size_t>(id)] == platform::LowerAsciiCopy(name)) return true;
  }
  return false;
}

bool CheckerWindowsWanted(const std::vector<std::string>& arguments) {
  return platform::HasDisplay() && !CheckerSwitchGiven(arguments, "console");
}

// The text is written by hand, not built from the option tables, so a new or changed option must
// be entered here as well.
const char* CheckerUsageText() {
  return R"(Usage: qvcheck [LOCALITY] [OPTION]...
Records the length and checksum of the programs of every folder in crc.dat,
tests them later and reports every changed file and probable companion virus.

LOCALITY is the first argument only: * (every local file system), + (every
remote file system) or a folder path. An argument is an option only when it
is one of the names below (case ignored), so /tmp is a path.

  /CONSOLE     run on the console even when a display is available
  /Q           quiet: print only changed files and companions
  /INI-        ignore crc.ini for this run
  --system-settings
               the system's settings only: crc.ini and except.txt from
               /etc/quarvex/ (else the built-in defaults and an empty list),
               never from a home folder (scheduled checks)
  /CC          create crc.dat in every folder
  /TC          test the files against crc.dat
  /DC          delete crc.dat in every folder
  /CFL /CFD /CFR /CFU   changed file: report, delete, rename, restore
  /CVL /CVD    companion virus suspect: report, delete
  /EX  /EX-    accept the exceptions of except.txt / do not
  /RP  /RP-    write the statistics and the log file / do not
  /AL  /AL-    alert sound on a finding / no sound
  /@i=FILE     run over the folders named in FILE, one per line
  /@o=FILE     write the reported files to FILE at exit
  /av="PROGRAM OPTIONS"   start this scanner at exit and wait for it
  /ue=MASKS    extension list, each mask closed by ";": /ue=*.exe;*.com;
  /lnf=FILE    language file
  /?           this text on the console; with windows, the help file
  -h, --help   this text
  --version    the name and version

Exit status on the console:
  0  nothing found
  1  a changed file or companion was found (even if an error also happened)
  2  nothing found, but an error stopped the run or part of it could not be
     checked: an unreadable file or folder, a missing locality or list file, a
     log or output list not written, a scanner not started at exit, or a run
     stopped by Ctrl+C
)";
}

void ApplyCheckerCommandLine(CheckerConfig& config, const std::vector<std::string>& arguments) {
  // Switches are gathered first and applied later, so their position among the arguments does not
  // matter.
  std::array<bool, kSwitchCount> given{};
  for (const std::string& a : arguments) {
    int id = SwitchOf(a);
    if (id >= 0) given[static_cast<size_t>(id)] = true;
  }

  // The reset must come before anything else is applied, or it would wipe out the other options;
  // thus "/CC /INI-" still creates. The three log settings are carried over because ReadCheckerIni
  // does not set them.
  if (given[kIniOff]) {
    CheckerConfig defaults = DefaultCheckerConfig();
    defaults.logFileName = config.logFileName;
    defaults.logAppend = config.logAppend;
    defaults.maxLogLengthText = config.maxLogLengthText;
    config = defaults;
  }

  // Valued options: a repeated one takes its last occurrence.
  for (const std::string& a : arguments) {
    std::string_view value;
    if (ValueOf(a, "@i", value)) {
      // An empty "/@i=" is ignored and leaves the configured input list as it was, unlike "/@o="
      // below, which turns the output list on even without a name.
      if (!value.empty()) {
        config.inputList = true;
        config.inputListName = std::string(value);
      }
    } else if (ValueOf(a, "@o", value)) {
      config.outputList = true;
      config.outputListName = std::string(value);
    } else if (ValueOf(a, "av", value)) {
      // The shell has usually removed the quotes already; any left are
      // dropped the same way.
      config.startScanner = true;
      // The unquoted copy is a temporary that lives until this call returns, long enough for the
      // view the splitter takes.
      SplitScannerCommand(WithoutQuotes(value), config.scannerPath, config.scannerOptions);
    } else if (ValueOf(a, "ue", value)) {
      ParseExtensionList(value, config.extensions);
    } else if (ValueOf(a, "lnf", value)) {
      config.language = value.empty() ? std::string(kNoLanguageFile) : std::string(value);
    }
  }

  // Runs in SwitchId order, not in the order typed. "/DC /CC" sets kCreate and then kDelete, so it
  // deletes; "/AL /AL-" ends with sounds on, but "/EX- /EX" ends with exceptions off.
  for (int id = 0; id < kSwitchCount; ++id) {
    if (!given[static_cast<size_t>(id)]) continue;
    switch (id) {
      case kCC: config.runMode = RunMode::kCreate; break;
      case kTC: config.runMode = RunMode::kTest; break;
      case kDC: config.runMode = RunMode::kDelete; break;
      case kCFL: config.changedFileAction = ChangedFileAction::kReport; break;
      case kCFD: config.changedFileAction = ChangedFileAction::kDelete; break;
      case kCFR: config.changedFileAction = ChangedFileAction::kRename; break;
      case kCFU: config.changedFileAction = ChangedFileAction::kRestore; break;
      case kCVL: config.companionAction = CompanionAction::kReport; break;
      case kCVD: config.companionAction = CompanionAction::kDelete; break;
      case kEX: config.acceptExceptions = true; break;
      case kEXOff: config.acceptExceptions = false; break;
      case kRPOff: config.statisticsToLogFile = false; break;
      case kRP: config.statisticsToLogFile = true; break;
      case kALOff: config.playSounds = false; break;
      case kAL: config.playSounds = true; break;
      // /INI- was dealt with above; /CONSOLE and /Q are looked up through CheckerSwitchGiven or by
      // the front end and set nothing here.
      default: break;
    }
  }

  // Comes after the /INI- reset, which would otherwise clear it. A path in any later position is
  // not looked at: "/CC /tmp" leaves the locality unchanged.
  if (!arguments.empty() && !IsCheckerOption(arguments.front())) config.locality = arguments.front();
}

}  // namespace qv

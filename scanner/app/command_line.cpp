/*
 * Turns the argument list into settings by walking fixed tables of switches instead of the
 * arguments, so the order of the tables, not the order typed, decides between contradicting
 * switches. ApplyCommandLine runs the tables in sequence with the valued options between them,
 * then takes the locality. IsScannerOption searches the same tables, so a switch added to one of
 * them is also kept from being taken for a locality.
 */
#include "scanner/app/command_line.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/places.h"

namespace qv {
namespace {

using S = ScannerSettings;

// A switch that sets one flag to a value.
struct FlagSwitch {
  const char* name;
  // A pointer to member: the table names the setting once and ApplyFlags writes it in whichever
  // settings object it is given.
  uint8_t S::*flag;
  uint8_t value;
};

// A switch that selects one action of a group.
struct ActionSwitch {
  const char* name;
  // Used as the index into ActionGroups() when the switch is applied.
  ActionGroupId group;
  Action action;
};

// Evaluation order, first part: rows "INI-" (handled apart) to "EX".
constexpr FlagSwitch kBeforeValued[] = {
    {"TF-", &S::TestFiles, 0},
    {"TF", &S::TestFiles, 1},
    {"TM-", &S::TestMemory, 0},
    {"TM", &S::TestMemory, 1},
    {"TB-", &S::TestBootSectors, 0},
    {"TB", &S::TestBootSectors, 1},
    {"RP-", &S::StatisticsToLogFile, 0},
    {"RP", &S::StatisticsToLogFile, 1},
    {"EX", &S::CheckOnlyFilesWithSpecificExtensions, 1},
};

// After the valued options: "EX-" to "AL".
constexpr FlagSwitch kAfterValued[] = {
    {"EX-", &S::CheckOnlyFilesWithSpecificExtensions, 0},
    {"TP-", &S::RecognizePackedFile, 0},
    {"TP", &S::RecognizePackedFile, 1},
    {"AL-", &S::PlaySoundsIfInfiltrationFound, 0},
    {"AL", &S::PlaySoundsIfInfiltrationFound, 1},
};

// Rows of one group are applied from top to bottom, so the lowest row given is selected last: with
// both /IFD and /IFC, Delete is selected after Cure, whichever was typed first.
constexpr ActionSwitch kActionSwitches[] = {
    {"IFL", kInfectedFile, Action::Report},
    {"IFC", kInfectedFile, Action::Cure},
    {"IFD", kInfectedFile, Action::Delete},
    {"IFR", kInfectedFile, Action::Rename},
    {"IFP", kInfectedFile, Action::Prompt},
    {"IBL", kInfectedBootSector, Action::Report},
    {"IBC", kInfectedBootSector, Action::Cure},
    {"IBR", kInfectedBootSector, Action::Replace},
    {"IBP", kInfectedBootSector, Action::Prompt},
    {"IML", kInfectedObjectInMemory, Action::Report},
    {"IMC", kInfectedObjectInMemory, Action::Cure},
    {"IMP", kInfectedObjectInMemory, Action::Prompt},
    {"UFL", kIncurableFile, Action::Report},
    {"UFD", kIncurableFile, Action::Delete},
    {"UFR", kIncurableFile, Action::Rename},
    {"UFP", kIncurableFile, Action::Prompt},
    {"UBL", kIncurableBootSector, Action::Report},
    {"UBR", kIncurableBootSector, Action::Replace},
    {"UBP", kIncurableBootSector, Action::Prompt},
    {"UML", kIncurableObjectInMemory, Action::Report},
    {"UMP", kIncurableObjectInMemory, Action::Prompt},
    {"SFL", kSuspiciousFile, Action::Report},
    {"SFD", kSuspiciousFile, Action::Delete},
    {"SFR", kSuspiciousFile, Action::Rename},
    {"SFP", kSuspiciousFile, Action::Prompt},
    {"SBL", kSuspiciousBootSector, Action::Report},
    {"SBP", kSuspiciousBootSector, Action::Prompt},
    {"SML", kSuspiciousObjectInMemory, Action::Report},
    {"SMP", kSuspiciousObjectInMemory, Action::Prompt},
};

// The last rows: analysis switches, help, and "HS" before "HS-".
constexpr FlagSwitch kLast[] = {
    {"HA-", &S::HeuristicAnalysis, 0},
    {"HA", &S::HeuristicAnalysis, 1},
    {"CA-", &S::CRCAnalysis, 0},
    {"CA", &S::CRCAnalysis, 1},
    {"SA-", &S::SinglePointAnalysis, 0},
    {"SA", &S::SinglePointAnalysis, 1},
    {"?", &S::ShowHelpRequested, 1},
    {"HS", &S::SafeHeuristicAnalysis, 1},
    {"HS-", &S::SafeHeuristicAnalysis, 0},
};

// These set no flag through a table, so they are listed here for IsScannerOption to know them; the
// code that acts on them asks Given by name.
constexpr const char* kOtherSwitches[] = {"INI-", "CONSOLE", "Q"};

// The whole argument must match, not just its start: "/tf-" has four characters and matches "TF-"
// but not "TF". The size test comes first, so front() is not reached for an empty argument.
bool IsSwitch(std::string_view argument, std::string_view name) {
  return argument.size() == name.size() + 1 && argument.front() == '/' &&
         platform::EqualsIgnoreAsciiCase(argument.substr(1), name);
}

// Looks through the whole list, so a switch counts wherever it stands and giving it twice changes
// nothing.
bool Given(const std::vector<std::string>& arguments, std::string_view name) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [&](const std::string& a) { return IsSwitch(a, name); });
}

// The kind of a valued option; None stands for an argument that is not one.
enum class Valued { None, Extensions, Language, UserList };

// Recognises "/ue=", "/lnf=" and "/@l=" (letters in any case). `value` gets
// the text after "=", which may be empty.
Valued ValuedOption(std::string_view argument, std::string_view& value) {
  // Each prefix includes its "=", so "/ue" alone is not recognised as a valued option.
  static constexpr std::pair<const char*, Valued> kPrefixes[] = {
      {"/ue=", Valued::Extensions}, {"/lnf=", Valued::Language}, {"/@l=", Valued::UserList}};
  for (const auto& [prefix, kind] : kPrefixes) {
    std::string_view p = prefix;
    if (platform::StartsWithIgnoreAsciiCase(argument, p)) {
      // A view into the argument's own text, to be used only while that argument lives:
      // "/lnf=a.txt" gives "a.txt". When None is returned, `value` is left as it was.
      value = argument.substr(p.size());
      return kind;
    }
  }
  return Valued::None;
}

// A switch that was not given leaves its setting alone, so values already in `s` survive. When
// both forms are given the later row wins: "TF" stands after "TF-", so /TF /TF- leaves the test
// on, but "HS-" stands after "HS" and turns it off.
void ApplyFlags(S& s, const std::vector<std::string>& arguments,
                std::span<const FlagSwitch> switches) {
  for (const FlagSwitch& sw : switches)
    if (Given(arguments, sw.name)) s.*sw.flag = sw.value;
}

}  // namespace

// The words with dashes are compared exactly, while the switches with "/" ignore case: "/tf" is an
// option, "--HELP" is not.
bool IsScannerOption(std::string_view argument) {
  // The usage and version requests are never a locality.
  if (argument == "--help" || argument == "-h" || argument == "--version" || argument == "--make-definition" ||
      argument == platform::kSystemSettingsOption)
    return true;
  std::string_view value;
  // An option with an empty value, such as "/lnf=", still counts as an option here although
  // ApplyCommandLine passes over it.
  if (ValuedOption(argument, value) != Valued::None) return true;
  // Generic, since the flag tables and the action table hold different row types that share only
  // the `name` field used here.
  auto named = [&](const auto& table) {
    return std::any_of(std::begin(table), std::end(table),
                       [&](const auto& sw) { return IsSwitch(argument, sw.name); });
  };
  return named(kBeforeValued) || named(kAfterValued) || named(kActionSwitches) ||
         named(kLast) || std::any_of(std::begin(kOtherSwitches), std::end(kOtherSwitches),
                                     [&](const char* n) { return IsSwitch(argument, n); });
}

// Asks the raw arguments, so it needs no settings and can be called before ApplyCommandLine.
bool ConsoleSwitchGiven(const std::vector<std::string>& arguments) {
  return Given(arguments, "CONSOLE");
}

bool QuietSwitchGiven(const std::vector<std::string>& arguments) { return Given(arguments, "Q"); }

// One string literal, valid for the whole run and not to be freed. It is not built from the
// tables, so a change to a switch has to be made here as well.
const char* ScannerUsageText() {
  return R"(Usage: qvscan [LOCALITY] [OPTION]...
Scans a locality and the programs running in memory for known malware.

LOCALITY is the first argument only: * (every local file system), + (every
remote file system) or a file or folder path. An argument is an option only
when it is one of the names below (case ignored), so /tmp is a path.

  /CONSOLE     run on the console even when a display is available
  /Q           quiet: print only infected and suspicious rows
  /INI-        ignore quarvex.ini for this run
  --system-settings
               the system's settings only: quarvex.ini from /etc/quarvex/ (else
               the built-in defaults), definitions from the program's folder
               and /etc/quarvex/, never from a home folder (scheduled scans)
  /TF  /TF-    test files (on) / do not test files
  /TM  /TM-    test the programs in memory first / do not
  /TB  /TB-    boot sectors (kept in the settings; nothing tests them)
  /RP  /RP-    write the statistics and the log file / do not
  /EX  /EX-    only files with a listed extension or executable / every file
  /TP  /TP-    report packed programs and archives / do not
  /AL  /AL-    alert sound on a finding / no sound
  /HA  /HA-    heuristic analysis (kept in the settings)
  /CA  /CA-    whole-file checksum test / none
  /SA  /SA-    single-point test / none
  /HS  /HS-    safe heuristic sensitivity (suspicious files not reported) / off
  /IFL /IFC /IFD /IFR /IFP   infected file: report, cure, delete, rename, prompt
  /UFL /UFD /UFR /UFP        incurable file: report, delete, rename, prompt
  /SFL /SFD /SFR /SFP        suspicious file: report, delete, rename, prompt
  /IML /IMC /IMP             infected program in memory: report, end it, prompt
  /UML /UMP /SML /SMP        incurable, suspicious object in memory: report, prompt
  /IBL /IBC /IBR /IBP /UBL /UBR /UBP /SBL /SBP   boot-sector actions (kept)
  /ue=MASKS    extension list, each mask closed by ";": /ue=*.exe;*.com;
  /lnf=FILE    language file
  /@l=FILE     scan the files named in FILE, one path per line
  /?           this text on the console; with windows, the help file
  -h, --help   this text
  --version    the name, the version and the record count of each definition
               table (built-in + local); local records not loaded are named
               on standard error (exit status 2)
  --make-definition FILE NAME SOURCE
               print a whole-file record for FILE, named NAME, to append to
               a .staticdef.tsv file in a definitions folder

Exit status on the console:
  0  nothing found
  1  an infected or suspicious object was found (even if an error also happened)
  2  nothing found, but an error stopped the run or part of it could not be
     checked: an unreadable file or folder, a missing locality or list file, a
     log file not written, or a run stopped by Ctrl+C
)";
}

// The order of the steps is part of the behaviour: each one writes over what the earlier ones set.
// "EX" is applied before the valued options and "EX-" after them, so with both given the extension
// check ends up off.
void ApplyCommandLine(ScannerConfig& config, const std::vector<std::string>& arguments) {
  S& s = config.settings;
  // Goes first, so that the switches below are laid over the defaults and not wiped out by them.
  if (Given(arguments, "INI-")) StartupDefaults(config);
  ApplyFlags(s, arguments, kBeforeValued);

  // Valued options are taken in the order typed, unlike the switches: /lnf=a /lnf=b leaves "b".
  for (const std::string& argument : arguments) {
    std::string_view value;
    Valued kind = ValuedOption(argument, value);
    // An empty value is ignored, so "/@l=" neither clears the list file nor turns on list mode.
    if (kind == Valued::None || value.empty()) continue;
    switch (kind) {
      case Valued::Extensions:
        ParseExtensionList(value, config.extensions);
        break;
      case Valued::Language:
        config.languageSelection = value;
        break;
      case Valued::UserList:
        config.userListFile = value;
        // The file name and the mode are set together, so giving a list file also selects reading
        // from it.
        s.ListFileMode = 1;
        break;
      // Cannot be reached after the test above; it is there so that the switch names every value
      // of the enum.
      case Valued::None:
        break;
    }
  }

  ApplyFlags(s, arguments, kAfterValued);
  // An action is selected through its group's entry, which is given the settings to write to, so
  // this loop needs no knowledge of which settings a group uses.
  for (const ActionSwitch& sw : kActionSwitches)
    if (Given(arguments, sw.name)) ActionGroups()[sw.group].Select(s, sw.action);
  ApplyFlags(s, arguments, kLast);

  // Only the first argument can be the locality; an option there leaves it
  // empty. On this platform "/tmp" is a path, not an option.
  config.scanLocality.clear();
  // For "/home/u /TF-" the locality is "/home/u". For "/TF- /home/u" it stays empty and the path
  // is ignored, because a later argument is not considered. A locality left in `config` from
  // before does not survive either, as it was cleared.
  if (!arguments.empty() && !IsScannerOption(arguments.front()))
    config.scanLocality = arguments.front();
}

}  // namespace qv

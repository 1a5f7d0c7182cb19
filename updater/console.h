// The updater without windows: runs the update at once with the saved or
// built-in settings. Progress lines go to standard output, messages to
// standard error, one line each.
#pragma once

#include <string>

#include "platform/places.h"

namespace qv::updater {

// True for "/CONSOLE", case ignored.
bool IsConsoleSwitch(const std::string& arg);

// Names on standard error every argument but "/CONSOLE", as the updater
// takes none (a "/?" on the console has ended the program before).
void ReportIgnoredArguments(int argc, char** argv);

// Gets the program's `folder` ready for downloads: temporary files that an
// earlier run that was killed left in the private folder for partial
// downloads are removed, and those of this run are removed when it is
// interrupted or terminated.
void PrepareDownloadFolder(const std::string& folder);

// Runs the update in the program folder of `places`, with the settings read
// where they say; returns the exit status: 0 when the list was downloaded and
// every component is up to date, 2 otherwise.
int RunConsole(const platform::Places& places);

}  // namespace qv::updater

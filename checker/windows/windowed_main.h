// qvcheck with windows: start-up, the message loop, exit code 0.
#pragma once

#include <string>
#include <vector>

namespace qv::checkwin {

// Windows when a display is named and the command line has no "/CONSOLE".
bool WindowsWanted(const std::vector<std::string>& arguments);

int RunWindowedChecker(int argc, char** argv);

}  // namespace qv::checkwin

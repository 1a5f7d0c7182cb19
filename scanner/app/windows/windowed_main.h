// The scanner's start-up with windows.
#pragma once

namespace qv {

// Runs the scanner with windows until the user ends it; returns the exit
// code, which is always 0.
int RunWindowed(int argc, char** argv);

}  // namespace qv

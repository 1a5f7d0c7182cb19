// qvcheck with windows: start-up, the message loop, exit code 0.
#pragma once

namespace qv::checkwin {

int RunWindowedChecker(int argc, char** argv);

}  // namespace qv::checkwin

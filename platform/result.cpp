/*
 * Turns a Failure into text for the user; Text goes through Reason, so both agree.
 */
#include "platform/result.h"

#include <cstring>

namespace qv::platform {

std::string Failure::Reason() const { return reason.empty() ? std::string(std::strerror(code)) : reason; }

std::string Failure::Text() const { return what.empty() ? Reason() : what + ": " + Reason(); }

}  // namespace qv::platform

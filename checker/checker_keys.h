// The checker's language keys in the order a language file (*.crd) is read:
// the 72 caption keys of its windows, then the 33 message keys.
#pragma once

#include <span>

#include "language/language.h"

namespace qv {

std::span<const LanguageKey> CheckerLanguageKeys();

}  // namespace qv

// The scanner's language keys, in the order a language file is read.
#pragma once

#include <span>

#include "language/language.h"

namespace qv {

std::span<const LanguageKey> ScannerLanguageKeys();

}  // namespace qv

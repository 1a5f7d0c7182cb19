// Built-in English status texts the checker's tests look for.
#pragma once

namespace qv::checker_test {

inline constexpr const char* kChanged =
    "file was changed, this may signalize virus activity on your computer";
inline constexpr const char* kCompanion =
    "found two variants of file: *.COM version is possibly companion virus";

}  // namespace qv::checker_test

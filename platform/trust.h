// Which files and folders the programs may trust with what they read as
// settings, lists or definitions, or load as their windows: those that belong
// to root or to the running user and that nobody else may write, along the
// whole way from "/".
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/result.h"

namespace qv::platform {

// Whether the entry `st` belongs to root or the running user and has no write
// bit for its group or others. `subject` starts the reason of a refusal
// ("it ", "its folder /x "). A folder open to all may be passed through when
// `passedThrough` is set and it is sticky: see TrustedPath.
Status TrustedOwnerAndMode(const struct stat& st, const std::string& subject, bool passedThrough = false);

// The real path of `path` (links resolved) when it and every folder on its
// way from "/" pass TrustedOwnerAndMode. The way is checked one part at a
// time through descriptors, no part of it a link, so what is checked is what
// the returned path names; and since no other user may write any folder on
// it, no other user can change what it names later either.
// A sticky folder open to all (/tmp) may lie on the way: in it only an
// entry's owner (or root) may rename or remove the entry, and the entry below
// it must itself be trusted, so another user can neither replace nor alter
// what lies beneath. The entry itself must not be writable by others at all.
// A failure with ENOENT (or another system error) when the path cannot be
// resolved; with EPERM and a reason naming the part at fault ("its folder
// /home/u belongs to another user") when it may not be trusted.
Result<std::string> TrustedPath(const std::string& path);

// True when `failure` (of TrustedPath) is a refusal of trust rather than a
// path that cannot be resolved.
bool IsDistrust(const Failure& failure);

// The heading of the one box that names, with windows, what was passed over.
inline constexpr const char* kPassedOverHeading =
    "These files and folders were passed over, because another user could change them; the next place or "
    "the built-in defaults were used instead:";

// The line that names a file or folder passed over for `failure`:
// "<path>: passed over: <reason>".
std::string PassedOverText(const std::string& path, const Failure& failure);

}  // namespace qv::platform

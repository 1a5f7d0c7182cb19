/*
 * Walks a path from "/" down to its last part and refuses it when another user could change what
 * it names. TrustedPath lets realpath remove the links, then opens each part relative to the
 * descriptor of the folder before it and hands the fstat result to TrustedOwnerAndMode. A refusal
 * carries EPERM with a reason and a system error goes through Fail with errno, which is what
 * IsDistrust relies on to tell them apart.
 */
#include "platform/trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/descriptor.h"

namespace qv::platform {
namespace {

// A refusal of trust: EPERM with the reason (EPERM alone never comes from
// resolving a path, so the two cannot be mistaken).
Failure Distrust(std::string reason) { return Failure{EPERM, {}, std::move(reason)}; }

}  // namespace

Status TrustedOwnerAndMode(const struct stat& st, const std::string& subject, bool passedThrough) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return Distrust(subject + "belongs to another user");
  // Mode 0644 leaves no bit of 0022 and passes; 0664 leaves 0020 and goes on to the sticky test.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
  if (passedThrough && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) return {};
  return Distrust(subject + "may be written by other users");
}

Result<std::string> TrustedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Fail(errno, path);
  const std::string real = resolved;
  std::free(resolved);
  Descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.IsOpen()) return Fail(errno, "/");
  struct stat st;
  if (::fstat(at.Get(), &st) != 0) return Fail(errno, "/");
  const bool rootOnly = real == "/";
  if (Status trusted = TrustedOwnerAndMode(st, rootOnly ? "it " : "its folder / ", !rootOnly); !trusted)
    return trusted.failure();
  // For "/etc/x" the first turn has end 4 and checks "etc", the second starts at 5 and checks "x"
  // as the last part. For "/" the loop does not run, as the root was checked above.
  size_t start = 1;
  while (start < real.size()) {
    size_t end = real.find('/', start);
    if (end == std::string::npos) end = real.size();
    const std::string part = real.substr(start, end - start);
    const std::string sofar = real.substr(0, end);
    const bool last = end >= real.size();
    // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so the S_ISLNK test below
    // can see it.
    Descriptor next(::openat(at.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsOpen()) return Fail(errno, sofar);
    if (::fstat(next.Get(), &st) != 0) return Fail(errno, sofar);
    // A link here was put in place after the path was resolved.
    if (S_ISLNK(st.st_mode)) return Distrust((last ? std::string("it") : "its folder " + sofar) + " changed while it was checked");
    if (Status trusted = TrustedOwnerAndMode(st, last ? std::string("it ") : "its folder " + sofar + " ", !last); !trusted)
      return trusted.failure();
    at = std::move(next);
    start = end + 1;
  }
  return real;
}

bool IsDistrust(const Failure& failure) { return failure.code == EPERM && !failure.reason.empty(); }

std::string PassedOverText(const std::string& path, const Failure& failure) {
  return path + ": passed over: " + failure.Reason();
}

}  // namespace qv::platform

// How the platform layer and the file code report a failure: a Result holds
// either what was asked for or a Failure, which carries the system's error
// number and what it failed on. Failures here are ordinary flow (a folder a
// walk may not enter, a file removed since it was listed) on paths taken
// once per file, so they are returned, not thrown; and every message needs
// the error number and the path, so both travel together.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace qv::platform {

struct Failure {
  // The errno value; 0 when the failure has no system reason (then
  // `reason` says what was wrong).
  int code = 0;
  // What failed, as the user should see it: usually a path; may be empty.
  std::string what;
  // Said in place of the system's text for `code` when not empty
  // ("is a symbolic link; nothing was written").
  std::string reason;

  // `reason`, or the system's text for `code`.
  std::string Reason() const;
  // "<what>: <reason>", or the reason alone when nothing is named.
  std::string Text() const;
};

// A Failure of the errno value `code`, on `what`.
inline Failure Fail(int code, std::string what = {}) { return Failure{code, std::move(what), {}}; }

// Either a T or the Failure that kept it from being made. Test it before
// taking the value.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // The value, or `fallback` where the caller has no use for the failure.
  T ValueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }

  // The failure; an empty one (code 0) when the result is a value.
  const Failure& failure() const { return failure_; }
  // The errno value of the failure, 0 when there is none.
  int code() const { return failure_.code; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

// Success or a Failure, for operations that give nothing back.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return failure_; }
  int code() const { return failure_.code; }

 private:
  bool failed_ = false;
  Failure failure_;
};

using Status = Result<void>;

}  // namespace qv::platform

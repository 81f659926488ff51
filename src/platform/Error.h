#pragma once
// One error value for the platform and the workflows: a code that callers branch on and
// the text a user reads, made where the failure is understood. Side flags and "" meaning
// success are not used for this.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tw::platform {

enum class ErrorCode {
  NotFound,        // the file or folder is not there
  Exists,          // the name is already taken
  Busy,            // another program holds it (a lock, a sharing violation)
  Denied,          // access refused (permissions, a read-only medium, a link refused)
  NoSpace,         // disk or quota full
  ChangedUnderUs,  // what is on disk is no longer what this run read or wrote
  Other,
};

struct Error {
  ErrorCode code = ErrorCode::Other;
  std::string text;

  bool is(ErrorCode c) const { return code == c; }
  bool operator==(const Error&) const = default;
};

inline Error makeError(ErrorCode code, std::string text) { return Error{code, std::move(text)}; }

// Either a value or an Error. `Result<void>` (alias Status) is success or an Error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error)
      : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <typename U>
  T valueOr(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename U>
  T valueOr(U&& fallback) && {
    return ok() ? std::move(value()) : static_cast<T>(std::forward<U>(fallback));
  }

  const Error& error() const { return std::get<1>(v_); }
  ErrorCode code() const { return ok() ? ErrorCode::Other : error().code; }
  bool is(ErrorCode c) const { return !ok() && error().code == c; }
  const std::string& text() const { return error().text; }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }
  ErrorCode code() const { return ok() ? ErrorCode::Other : error_->code; }
  bool is(ErrorCode c) const { return !ok() && error_->code == c; }
  const std::string& text() const { return error_->text; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tw::platform

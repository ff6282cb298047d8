#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zenvel {

// What sort of failure an Error is, for a caller that acts on it and does not
// only show it: the message may be in the user's language (the system's error
// texts follow the locale), the kind never is.
enum class ErrorKind {
  failed,             // none of the kinds below
  not_found,          // nothing at the path
  permission_denied,  // the system or the access scope refuses it
  read_only,          // the file, or the file system it is on, takes no writes
  not_a_file,         // a folder, a FIFO or a device where a file was meant
  too_large,          // past the bound of what is read or written
  no_space,           // the disk or the user's quota is full
  timed_out,          // no answer within the time allowed
};

// The kind's name as the page sees it.
constexpr std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::failed:
      return "failed";
    case ErrorKind::not_found:
      return "not_found";
    case ErrorKind::permission_denied:
      return "permission_denied";
    case ErrorKind::read_only:
      return "read_only";
    case ErrorKind::not_a_file:
      return "not_a_file";
    case ErrorKind::too_large:
      return "too_large";
    case ErrorKind::no_space:
      return "no_space";
    case ErrorKind::timed_out:
      return "timed_out";
  }
  return "failed";
}

// A failure of the host, as text for whoever reports it, and its kind where the
// failing operation names one.
struct Error {
  std::string message;
  std::optional<ErrorKind> kind = std::nullopt;
};

// A value or the Error that stopped it; the host's operations return these
// instead of throwing.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// An operation that gives nothing back but may fail: Result<void>{} (or
// `return {};`) is success, an Error the failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  [[nodiscard]] bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const { return error_.value(); }

 private:
  std::optional<Error> error_;
};

namespace detail {
// What ZENVEL_TRY gives of the Result it holds: the value, moved out.
inline void try_value(Result<void>&) {}
template <class T>
T try_value(Result<T>& result) {
  return std::move(result).value();
}
}  // namespace detail

}  // namespace zenvel

// The early return of a Result: evaluates expression (a Result); on failure
// returns its Error from the enclosing function (whose Result may hold another
// type), else gives its value (nothing for Result<void>). Not nestable within
// one expression. The braced group is the compilers' statement expression,
// which is what lets a failure leave the function from inside an expression.
#define ZENVEL_TRY(expression)                      \
  __extension__({                                   \
    auto&& zenvel_try_result = (expression);        \
    if (!zenvel_try_result) {                       \
      return zenvel_try_result.error();             \
    }                                               \
    ::zenvel::detail::try_value(zenvel_try_result); \
  })

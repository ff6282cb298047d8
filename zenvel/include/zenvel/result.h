#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zenvel {

// A failure of the host, as text for whoever reports it.
struct Error {
  std::string message;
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

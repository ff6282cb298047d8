#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillsum::notebook {

// An error wrapped so that it cannot be taken for a value: the way to build a
// failed Result whose value and error types are one and the same.
template <class E>
struct Failure {
  E error;
};

template <class E>
constexpr Failure<std::remove_cvref_t<E>> failure(E&& error) {
  return {std::forward<E>(error)};
}

// The error of a lower layer as a Result of this one takes it: the layer that
// has its own error type declares, beside it, an overload
// `E lift_error(F error, std::type_identity<E>)`, found by argument lookup.
template <class E, class F>
concept liftable_error = !std::is_same_v<E, F> && requires(F error) {
  { lift_error(std::move(error), std::type_identity<E>{}) } -> std::convertible_to<E>;
};

// Evaluates an expression that gives a Result: on an error, returns it from
// the function at once (lifted to the function's error type, see
// liftable_error); else the whole expression is the value, or void.
#define QUILLSUM_TRY(expression)                                          \
  __extension__({                                                         \
    auto quillsum_try_result = (expression);                              \
    if (!quillsum_try_result.ok()) [[unlikely]] {                         \
      return ::quillsum::notebook::failure(                               \
          std::move(quillsum_try_result).error());                        \
    }                                                                     \
    std::move(quillsum_try_result).value();                               \
  })

template <class T, class E>
class Result;

namespace result_detail {
template <class U, class T, class E>
inline constexpr bool is_own_v = std::is_same_v<std::remove_cvref_t<U>, Result<T, E>> ||
                                 std::is_same_v<std::remove_cvref_t<U>, Failure<E>>;
// What converts to the value builds a value; anything else that converts to
// the error builds an error.
template <class U, class T, class E>
using if_value = std::enable_if_t<!is_own_v<U, T, E> && std::is_convertible_v<U&&, T>, int>;
template <class U, class T, class E>
using if_error = std::enable_if_t<
    !is_own_v<U, T, E> && !std::is_convertible_v<U&&, T> && std::is_convertible_v<U&&, E>, int>;
}  // namespace result_detail

// A value, or the error that stopped it: what every step of the engine
// returns instead of throwing. value(), operator* and operator-> only when
// ok(); error() only when not.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  template <class U = T, result_detail::if_value<U, T, E> = 0>
  constexpr Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class U, result_detail::if_error<U, T, E> = 0>
  constexpr Result(U&& error) : state_(std::in_place_index<1>, std::forward<U>(error)) {}
  constexpr Result(Failure<E> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}
  template <class F>
    requires liftable_error<E, F>
  constexpr Result(Failure<F> failed)
      : state_(std::in_place_index<1>,
               lift_error(std::move(failed.error), std::type_identity<E>{})) {}

  constexpr bool ok() const noexcept { return state_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return ok(); }

  constexpr T& value() & noexcept { return *value_pointer(); }
  constexpr const T& value() const& noexcept { return *value_pointer(); }
  constexpr T&& value() && noexcept { return std::move(*value_pointer()); }
  constexpr T& operator*() & noexcept { return *value_pointer(); }
  constexpr const T& operator*() const& noexcept { return *value_pointer(); }
  constexpr T&& operator*() && noexcept { return std::move(*value_pointer()); }
  constexpr T* operator->() noexcept { return value_pointer(); }
  constexpr const T* operator->() const noexcept { return value_pointer(); }

  constexpr E& error() & noexcept { return *error_pointer(); }
  constexpr const E& error() const& noexcept { return *error_pointer(); }
  constexpr E&& error() && noexcept { return std::move(*error_pointer()); }

  friend constexpr bool operator==(const Result&, const Result&) = default;

 private:
  constexpr T* value_pointer() noexcept {
    assert(ok());
    return std::get_if<0>(&state_);
  }
  constexpr const T* value_pointer() const noexcept {
    assert(ok());
    return std::get_if<0>(&state_);
  }
  constexpr E* error_pointer() noexcept {
    assert(!ok());
    return std::get_if<1>(&state_);
  }
  constexpr const E* error_pointer() const noexcept {
    assert(!ok());
    return std::get_if<1>(&state_);
  }

  std::variant<T, E> state_;
};

// A step that gives nothing but may fail: ok when built empty.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  constexpr Result() noexcept = default;
  template <class U, result_detail::if_error<U, void, E> = 0>
  constexpr Result(U&& error) : error_(std::in_place, std::forward<U>(error)) {}
  constexpr Result(Failure<E> failed) : error_(std::in_place, std::move(failed.error)) {}
  template <class F>
    requires liftable_error<E, F>
  constexpr Result(Failure<F> failed)
      : error_(std::in_place, lift_error(std::move(failed.error), std::type_identity<E>{})) {}

  constexpr bool ok() const noexcept { return !error_.has_value(); }
  constexpr explicit operator bool() const noexcept { return ok(); }
  // Nothing, so that QUILLSUM_TRY reads every Result alike.
  constexpr void value() const noexcept {}

  constexpr E& error() & noexcept {
    assert(!ok());
    return *error_;
  }
  constexpr const E& error() const& noexcept {
    assert(!ok());
    return *error_;
  }
  constexpr E&& error() && noexcept {
    assert(!ok());
    return std::move(*error_);
  }

  friend constexpr bool operator==(const Result&, const Result&) = default;

 private:
  std::optional<E> error_;
};

}  // namespace quillsum::notebook

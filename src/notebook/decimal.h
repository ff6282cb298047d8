#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "notebook/result.h"

namespace quillsum::notebook {

__extension__ using u128 = unsigned __int128;

// An exact decimal: (-1)^sign × mantissa × 10^(-scale), with a 96-bit
// mantissa and a scale of 0 to 28. The scale is part of the number (2.50 and
// 2.5 are equal in value but print differently) and a zero may carry the sign.
class DecimalNumber {
 public:
  static constexpr std::uint32_t max_scale = 28;
  // The mantissa's width in bits.
  static constexpr unsigned mantissa_bits = 96;
  static constexpr u128 max_mantissa = (u128{1} << mantissa_bits) - 1;

  // Zero, scale 0, no sign.
  constexpr DecimalNumber() = default;

  // Absent when the mantissa needs more than 96 bits or the scale is above 28.
  static constexpr std::optional<DecimalNumber> from_parts(u128 mantissa, std::uint32_t scale,
                                                           bool negative) noexcept {
    if (mantissa > max_mantissa || scale > max_scale) {
      return std::nullopt;
    }
    return from_parts_unchecked(mantissa, scale, negative);
  }

  // The caller guarantees mantissa <= max_mantissa and scale <= max_scale.
  static constexpr DecimalNumber from_parts_unchecked(u128 mantissa, std::uint32_t scale,
                                                      bool negative) noexcept {
    DecimalNumber d;
    d.lo_ = static_cast<std::uint64_t>(mantissa);
    d.high_ = static_cast<std::uint64_t>(mantissa >> 64) |
              (static_cast<std::uint64_t>(scale & 0xFFU) << scale_shift) |
              (static_cast<std::uint64_t>(negative) << sign_shift);
    return d;
  }

  // An integer at scale 0; every 64-bit integer fits.
  static constexpr DecimalNumber from_integer(std::int64_t value) noexcept {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return from_parts_unchecked(magnitude, 0, negative);
  }

  constexpr u128 mantissa() const noexcept { return (u128{high_ & high_digits} << 64) | lo_; }
  constexpr std::uint32_t scale() const noexcept {
    return static_cast<std::uint32_t>((high_ >> scale_shift) & 0xFFU);
  }
  // The sign flag, also set on a negative zero.
  constexpr bool is_negative() const noexcept { return ((high_ >> sign_shift) & 1U) != 0; }
  constexpr bool is_zero() const noexcept { return lo_ == 0 && (high_ & high_digits) == 0; }

  // Identity of representation: sign flag, mantissa and scale. For numeric
  // comparison (2.50 equals 2.5, -0 equals 0) use decimal_cmp.
  friend constexpr bool operator==(const DecimalNumber&, const DecimalNumber&) = default;

 private:
  template <class T, class E>
  friend class Result;

  // The high word holds the mantissa's top 32 bits, then the scale, the
  // sign and a status byte, so that a number is made and copied as two whole
  // words: a word read back after byte-sized writes would wait on them.
  static constexpr std::uint64_t high_digits = 0xFFFFFFFFU;
  static constexpr unsigned scale_shift = 32;
  static constexpr unsigned sign_shift = 40;
  // The status byte is zero in every number; a decimal Result keeps its
  // error there, so that the result stays 16 bytes and travels in registers.
  static constexpr unsigned status_shift = 48;

  constexpr std::uint8_t status() const noexcept {
    return static_cast<std::uint8_t>(high_ >> status_shift);
  }
  constexpr void set_status(std::uint8_t status) noexcept {
    high_ =
        (high_ & ~(std::uint64_t{0xFFU} << status_shift)) | (std::uint64_t{status} << status_shift);
  }

  std::uint64_t lo_ = 0;
  std::uint64_t high_ = 0;
};

enum class DecimalError : std::uint8_t {
  Overflow,  // the result does not fit, however many fraction digits are dropped
  DivisionByZero,
};

// Ok with a number, or one of the two errors: the Result of every decimal
// step, its error kept in the number's spare byte.
template <>
class [[nodiscard]] Result<DecimalNumber, DecimalError> {
 public:
  constexpr Result(DecimalNumber value) noexcept : value_(value) {}
  constexpr Result(DecimalError error) noexcept {
    value_.set_status(static_cast<std::uint8_t>(1 + static_cast<std::uint8_t>(error)));
  }
  constexpr Result(Failure<DecimalError> failed) noexcept : Result(failed.error) {}

  constexpr bool ok() const noexcept { return value_.status() == 0; }
  constexpr explicit operator bool() const noexcept { return ok(); }
  // Only when ok().
  constexpr DecimalNumber& value() & noexcept { return value_; }
  constexpr const DecimalNumber& value() const& noexcept { return value_; }
  constexpr DecimalNumber&& value() && noexcept { return std::move(value_); }
  constexpr DecimalNumber& operator*() & noexcept { return value_; }
  constexpr const DecimalNumber& operator*() const& noexcept { return value_; }
  constexpr DecimalNumber&& operator*() && noexcept { return std::move(value_); }
  constexpr DecimalNumber* operator->() noexcept { return &value_; }
  constexpr const DecimalNumber* operator->() const noexcept { return &value_; }
  // Only when !ok().
  constexpr DecimalError error() const noexcept {
    return static_cast<DecimalError>(value_.status() - 1);
  }

  friend constexpr bool operator==(const Result&, const Result&) = default;

 private:
  DecimalNumber value_{};
};

using DecimalOpResult = Result<DecimalNumber, DecimalError>;
static_assert(sizeof(DecimalOpResult) == 16 && std::is_trivially_copyable_v<DecimalOpResult>,
              "a decimal result travels in two registers");

// The seven strategies of decimal_round_to_places, numbered 0 to 6 in this order.
enum class RoundingStrategy : std::uint8_t {
  HalfEven,  // ties to an even last digit
  HalfUp,    // ties away from zero
  HalfDown,  // ties toward zero
  Down,      // toward zero
  Up,        // away from zero
  Floor,     // toward negative infinity
  Ceiling,   // toward positive infinity
};

// ASCII digits with at most one "."; ".5" and "5." are accepted, "." and ""
// are not. Digits beyond 96 bits or 28 fraction digits are rounded away by
// the first of them alone; absent when the integer part does not fit.
std::optional<DecimalNumber> decimal_parse(std::string_view text) noexcept;

DecimalOpResult decimal_try_add(DecimalNumber a, DecimalNumber b) noexcept;
DecimalOpResult decimal_try_sub(DecimalNumber a, DecimalNumber b) noexcept;
// total := total + addend. On Overflow the total is left as it was.
Result<void, DecimalError> decimal_add_assign(DecimalNumber& total, DecimalNumber addend) noexcept;
DecimalOpResult decimal_try_mul(DecimalNumber a, DecimalNumber b) noexcept;
DecimalOpResult decimal_try_div(DecimalNumber dividend, DecimalNumber divisor) noexcept;

// Numeric order: zeros are equal whatever their sign and scale.
std::weak_ordering decimal_cmp(DecimalNumber a, DecimalNumber b) noexcept;

// Toggles the sign flag and nothing else, also on a zero.
constexpr DecimalNumber decimal_negate(DecimalNumber value) noexcept {
  return DecimalNumber::from_parts_unchecked(value.mantissa(), value.scale(), !value.is_negative());
}

// Rounds to at most `places` fraction digits; places not below the scale
// leave the number unchanged.
DecimalNumber decimal_round_to_places(DecimalNumber value, std::uint32_t places,
                                      RoundingStrategy strategy) noexcept;

// Removes trailing fraction zeros; a zero becomes 0 with scale 0 and no sign.
DecimalNumber decimal_normalize(DecimalNumber value) noexcept;

// The longest text decimal_fmt writes: sign, "0.", 28 fraction digits, or
// sign, 29 digits and the point.
inline constexpr std::size_t decimal_fmt_max_chars = 31;

// "-" when the sign flag is set, the integer digits (at least one), then "."
// and exactly scale fraction digits when the scale is above 0.
std::string decimal_fmt(DecimalNumber value);
// The same text into out, which has room for decimal_fmt_max_chars; returns its length.
std::size_t decimal_fmt_to(DecimalNumber value, char* out) noexcept;

// The exact binary value of the double, cut to 28 fraction digits; absent for
// an infinity, a NaN, or a value beyond 96 bits.
std::optional<DecimalNumber> decimal_from_double(double value) noexcept;

// The square root through the nearest double; about 16 significant digits
// are exact. The argument is not negative.
DecimalNumber decimal_sqrt(DecimalNumber value);

// Writes decimal_fmt's text (test output).
std::ostream& operator<<(std::ostream& out, const DecimalNumber& value);
std::ostream& operator<<(std::ostream& out, DecimalError error);
std::ostream& operator<<(std::ostream& out, const DecimalOpResult& result);

}  // namespace quillsum::notebook

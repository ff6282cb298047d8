#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "notebook/decimal.h"
#include "notebook/result.h"
#include "notebook/value.h"

namespace quillsum::notebook {

// Numbered in declared order; a mode's number is the number of the
// RoundingStrategy it applies.
enum class RoundingMode : std::uint8_t { HalfEven, HalfUp, HalfDown, Down, Up, Floor, Ceiling };
enum class ThousandSeparator : std::uint8_t { None, Comma, Space };
enum class DecimalSeparator : std::uint8_t { Period, Comma };

// Wire names, indexed by the enumerations' numbers.
inline constexpr std::array<std::string_view, 7> rounding_mode_names{
    "halfEven", "halfUp", "halfDown", "down", "up", "floor", "ceiling"};
inline constexpr std::array<std::string_view, 3> thousand_separator_names{"none", "comma", "space"};
inline constexpr std::array<std::string_view, 2> decimal_separator_names{"period", "comma"};

constexpr RoundingStrategy rounding_strategy(RoundingMode mode) noexcept {
  return static_cast<RoundingStrategy>(static_cast<std::uint8_t>(mode));
}

// The user's result format; the defaults are {2, halfEven, none, period}.
struct NotebookResultFormat {
  std::uint32_t maximum_fraction_digits = 2;
  RoundingMode rounding_mode = RoundingMode::HalfEven;
  ThousandSeparator thousand_separator = ThousandSeparator::None;
  DecimalSeparator decimal_separator = DecimalSeparator::Period;

  friend constexpr bool operator==(const NotebookResultFormat&,
                                   const NotebookResultFormat&) = default;
};

// The number rounded, signed, cut, grouped and separated under the format.
// Every number has a text under every format.
std::string format_decimal(DecimalNumber value, const NotebookResultFormat& format);

// The result text of a value: the number, the percentage figure followed by
// "%", or the amount with its unit. Overflow only for a percentage whose
// figure (the fraction times 100) does not fit a DecimalNumber: the caller
// reports that line as an overflow.
Result<std::string, DecimalError> format_value(const Value& value,
                                               const NotebookResultFormat& format);

// The texts of format_decimal and format_value appended to `text`, for a caller
// that formats many values into one buffer. append_value_text fails, having
// appended nothing, where format_value fails.
void append_decimal_text(std::string& text, DecimalNumber value,
                         const NotebookResultFormat& format);
Result<void, DecimalError> append_value_text(std::string& text, const Value& value,
                                             const NotebookResultFormat& format);

}  // namespace quillsum::notebook

#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "notebook/decimal.h"
#include "notebook/evaluator.h"
#include "notebook/value.h"

namespace quillsum::notebook::testing {

// A decimal from its text; a leading "-" sets the sign flag.
inline DecimalNumber dec(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) {
    text.remove_prefix(1);
  }
  const auto parsed = decimal_parse(text);
  if (!parsed) {
    throw std::invalid_argument("bad decimal in test: " + std::string{text});
  }
  return negative ? decimal_negate(*parsed) : *parsed;
}

inline Value num(std::string_view text) {
  return Value::number(dec(text));
}
inline Value pct(std::string_view fraction) {
  return Value::percent(dec(fraction));
}
inline Value qty(std::string_view text, Unit unit) {
  return Value::quantity(dec(text), unit);
}

inline const char* eval_error_name(const EvalError& error) {
  constexpr const char* names[] = {"UndefinedName",     "DivisionByZero", "UndefinedFunction",
                                   "InvalidArgument",   "UnitMismatch",   "Invalid",
                                   "UnsupportedSquare", "Overflow"};
  return names[error.index()];
}

// "N 2.50", "P 0.05" (the fraction), "Q 1.5 kg", or the error's variant and
// display text ("UnitMismatch kg ≠ m"). Amounts are written with their scale,
// so a result that is equal but differently scaled does not pass.
inline std::string describe(const EvalResult& result) {
  if (!result) {
    return std::string{eval_error_name(result.error())} + " " + eval_error_display(result.error());
  }
  const Value& value = *result;
  switch (value.kind) {
    case ValueKind::Number:
      return "N " + decimal_fmt(value.amount);
    case ValueKind::Percent:
      return "P " + decimal_fmt(value.amount);
    case ValueKind::Quantity:
      return "Q " + decimal_fmt(value.amount) + " " + std::string{unit_name(value.unit)};
  }
  return "?";
}

inline std::string describe(const DecimalOpResult& result) {
  if (!result) {
    return result.error() == DecimalError::Overflow ? "Overflow" : "DivisionByZero";
  }
  return decimal_fmt(*result);
}

}  // namespace quillsum::notebook::testing

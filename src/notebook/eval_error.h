#pragma once

#include <string>
#include <type_traits>
#include <variant>

#include "notebook/decimal.h"
#include "notebook/result.h"
#include "notebook/value.h"

namespace quillsum::notebook {

// Why an expression has no value. Every text is owned by the error.
namespace eval_error {
// A name that is neither in the scope nor a constant.
struct UndefinedName {
  std::string name;
  friend bool operator==(const UndefinedName&, const UndefinedName&) = default;
};
// A divisor of "/", "mod" or "as % of" equal to zero.
struct DivisionByZero {
  friend bool operator==(DivisionByZero, DivisionByZero) = default;
};
// A call of a name that is not one of the built-in functions.
struct UndefinedFunction {
  std::string name;
  friend bool operator==(const UndefinedFunction&, const UndefinedFunction&) = default;
};
// A built-in function outside its domain ("sqrt" of a negative amount).
struct InvalidArgument {
  std::string function;
  friend bool operator==(const InvalidArgument&, const InvalidArgument&) = default;
};
// Two units that the operation cannot combine.
struct UnitMismatch {
  Unit left;
  Unit right;
  friend bool operator==(const UnitMismatch&, const UnitMismatch&) = default;
};
// A unit text that is no unit, a conversion target that is no name, or a
// conversion of a value that is no quantity.
struct Invalid {
  std::string text;
  friend bool operator==(const Invalid&, const Invalid&) = default;
};
// The product of two quantities of one unit.
struct UnsupportedSquare {
  Unit unit;
  friend bool operator==(const UnsupportedSquare&, const UnsupportedSquare&) = default;
};
// A decimal step whose result does not fit 96 bits, however many fraction
// digits are dropped.
struct Overflow {
  friend bool operator==(Overflow, Overflow) = default;
};
}  // namespace eval_error

using EvalError = std::variant<eval_error::UndefinedName, eval_error::DivisionByZero,
                               eval_error::UndefinedFunction, eval_error::InvalidArgument,
                               eval_error::UnitMismatch, eval_error::Invalid,
                               eval_error::UnsupportedSquare, eval_error::Overflow>;

// A value, or the first error met on the way to it.
using EvalResult = Result<Value, EvalError>;

// The error of a failed decimal step. The evaluator tests every divisor first,
// so only Overflow reaches here on the engine's paths; a zero divisor still
// reads as such.
EvalError decimal_failure(DecimalError error);

// What QUILLSUM_TRY returns for a failed decimal step in the evaluator's terms.
inline EvalError lift_error(DecimalError error, std::type_identity<EvalError>) {
  return decimal_failure(error);
}

// The line's message for the error: "Division by 0", "kg ≠ lb",
// "Invalid: kgs", "kg² not supported", "Overflow", or a name alone.
std::string eval_error_display(const EvalError& error);

}  // namespace quillsum::notebook

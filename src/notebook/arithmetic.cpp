/*
 * Applies the notebook's infix operators to two Values, choosing the result's kind (number,
 * percent or quantity) from the operands' kinds and units. Each failed decimal step leaves early
 * through QUILLSUM_TRY. Units meet through their category's base unit: to_base multiplies by the
 * table factor, from_base divides by it, and the base unit itself is left untouched. Addition and
 * subtraction share add_or_subtract; multiply, divide, modulo, percent-of and convert each keep
 * their own rules.
 */
#include "notebook/arithmetic.h"

#include <array>
#include <optional>

namespace quillsum::notebook {

namespace {

// Wraps a successful decimal result as a plain number; an error result is returned as the
// EvalResult instead.
EvalResult number_of(DecimalOpResult result) {
  return Value::number(QUILLSUM_TRY(result));
}

EvalResult percent_of(DecimalOpResult result) {
  return Value::percent(QUILLSUM_TRY(result));
}

EvalResult quantity_of(DecimalOpResult result, Unit unit) {
  return Value::quantity(QUILLSUM_TRY(result), unit);
}

bool is_quantity(const Value& value) noexcept {
  return value.kind == ValueKind::Quantity;
}
bool is_percent(const Value& value) noexcept {
  return value.kind == ValueKind::Percent;
}

// Both of mass or both of length; currencies never meet through a base.
bool convertible(Unit a, Unit b) noexcept {
  return a.category == b.category && a.category != UnitCategory::Currency;
}

EvalError mismatch(Unit left, Unit right) {
  return eval_error::UnitMismatch{left, right};
}

// The unit table's factor to the base unit, read once from its text as written.
DecimalNumber factor_to_base(Unit unit) noexcept {
  // Parsed on the first call only. A factor text that fails to parse counts as 1, and so does a
  // unit missing from the table below.
  static const auto factors = [] {
    std::array<DecimalNumber, unit_table.size()> read{};
    for (std::size_t i = 0; i < unit_table.size(); ++i) {
      read[i] =
          decimal_parse(unit_table[i].factor_to_base).value_or(DecimalNumber::from_integer(1));
    }
    return read;
  }();
  // A linear search by unit, matching each table row against the one asked for.
  for (std::size_t i = 0; i < unit_table.size(); ++i) {
    if (unit_table[i].unit == unit) {
      return factors[i];
    }
  }
  return DecimalNumber::from_integer(1);
}

using DecimalOp = DecimalOpResult (*)(DecimalNumber, DecimalNumber) noexcept;

// Two quantities of one category but different units, through their base:
// the op on the two base amounts, then back into the left unit.
EvalResult combine_through_base(const Value& left, const Value& right, DecimalOp op) {
  // With g as the base and kg's factor 1000, 2 kg + 300 g is 2000 + 300 = 2300 in the base, then
  // 2300 ÷ 1000 = 2.3 kg.
  const DecimalNumber left_base = QUILLSUM_TRY(to_base(left.unit, left.amount));
  const DecimalNumber right_base = QUILLSUM_TRY(to_base(right.unit, right.amount));
  const DecimalNumber combined = QUILLSUM_TRY(op(left_base, right_base));
  return quantity_of(from_base(left.unit, combined), left.unit);
}

// add_values and subtract_values share every rule but the op.
EvalResult add_or_subtract(const Value& left, const Value& right, DecimalOp op) {
  // Same unit: the op runs directly on the stored amounts, without going through the base.
  if (is_quantity(left) && is_quantity(right)) {
    if (left.unit == right.unit) {
      return quantity_of(op(left.amount, right.amount), left.unit);
    }
    if (convertible(left.unit, right.unit)) {
      return combine_through_base(left, right, op);
    }
    return mismatch(left.unit, right.unit);
  }
  // A percentage is stored as its fraction. For 50 kg − 20%, the part is 50 × 0.2 = 10 and the
  // total is 40 kg; a quantity on the left keeps its unit.
  if (is_percent(right) && !is_percent(left)) {
    // 100 + 10% is 100 + 100×0.1; the product is rounded before the sum.
    const DecimalNumber part = QUILLSUM_TRY(decimal_try_mul(left.amount, right.amount));
    const DecimalOpResult total = op(left.amount, part);
    return is_quantity(left) ? quantity_of(total, left.unit) : number_of(total);
  }
  // Two percentages combine on their fractions: 10% + 5% is 0.1 + 0.05 = 15%.
  if (is_percent(left) && is_percent(right)) {
    return percent_of(op(left.amount, right.amount));
  }
  // Every other pairing gives a plain number from the stored amounts, and no unit is kept. This
  // includes a quantity with a plain number on either side, and a percentage on the left with a
  // number on the right.
  return number_of(op(left.amount, right.amount));
}

}  // namespace

// The base unit returns its amount as it came, so no multiply can overflow or change the scale;
// any other unit multiplies by its parsed factor.
DecimalOpResult to_base(Unit unit, DecimalNumber amount) {
  if (is_base_unit(unit)) {
    return amount;  // the base unit itself: no arithmetic, scale kept
  }
  return decimal_try_mul(amount, factor_to_base(unit));
}

DecimalOpResult from_base(Unit unit, DecimalNumber amount) {
  if (is_base_unit(unit)) {
    return amount;
  }
  return decimal_try_div(amount, factor_to_base(unit));
}

EvalResult add_values(const Value& left, const Value& right) {
  return add_or_subtract(left, right, decimal_try_add);
}

EvalResult subtract_values(const Value& left, const Value& right) {
  return add_or_subtract(left, right, decimal_try_sub);
}

// Two quantities never multiply: the same unit gives UnsupportedSquare, and different units give a
// mismatch, even when they are convertible.
EvalResult multiply_values(const Value& left, const Value& right) {
  if (is_quantity(left) && is_quantity(right)) {
    if (left.unit == right.unit) {
      return eval_error::UnsupportedSquare{left.unit};
    }
    return mismatch(left.unit, right.unit);
  }
  // A number or percentage times a quantity keeps the quantity's unit. 3 × 2 kg is 6 kg; 10% × 50
  // kg is 0.1 × 50 = 5 kg.
  if (is_quantity(right)) {
    return quantity_of(decimal_try_mul(right.amount, left.amount), right.unit);
  }
  if (is_quantity(left)) {
    return quantity_of(decimal_try_mul(left.amount, right.amount), left.unit);
  }
  return number_of(decimal_try_mul(left.amount, right.amount));
}

// The quotient is computed before the kinds are looked at, and an error in it passes through. Only
// quantity ÷ plain number keeps the unit; a quantity over a percentage, or a number over a
// quantity, gives a plain number.
EvalResult divide_values(const Value& left, const Value& right) {
  if (is_quantity(left) && is_quantity(right)) {
    return mismatch(left.unit, right.unit);
  }
  const DecimalOpResult quotient = decimal_try_div(left.amount, right.amount);
  if (is_quantity(left) && right.kind == ValueKind::Number) {
    return quantity_of(quotient, left.unit);
  }
  return number_of(quotient);
}

// Floored: −7 mod 3 gives quotient −2.33…, floor −3, multiple −9, and −7 − (−9) = 2, so the result
// takes the divisor's sign. Kinds and units are ignored.
EvalResult modulo_values(const Value& left, const Value& right) {
  const DecimalNumber quotient = QUILLSUM_TRY(decimal_try_div(left.amount, right.amount));
  const DecimalNumber floored = decimal_round_to_places(quotient, 0, RoundingStrategy::Floor);
  const DecimalNumber multiple = QUILLSUM_TRY(decimal_try_mul(floored, right.amount));
  return number_of(decimal_try_sub(left.amount, multiple));
}

// 50 as % of 200 gives 0.25, shown as 25%. 500 g as % of 2 kg goes through the base, 500 ÷ 2000,
// to the same 0.25. Same units or non-quantities divide their amounts directly.
EvalResult percent_of_values(const Value& left, const Value& right) {
  if (is_quantity(left) && is_quantity(right) && left.unit != right.unit) {
    if (!convertible(left.unit, right.unit)) {
      return mismatch(left.unit, right.unit);
    }
    const DecimalNumber left_base = QUILLSUM_TRY(to_base(left.unit, left.amount));
    const DecimalNumber right_base = QUILLSUM_TRY(to_base(right.unit, right.amount));
    return percent_of(decimal_try_div(left_base, right_base));
  }
  return percent_of(decimal_try_div(left.amount, right.amount));
}

// Only a quantity can be converted, and only into a unit of its own category that is not a
// currency.
EvalResult convert_value(const Value& value, Unit target) {
  if (!is_quantity(value)) {
    return eval_error::Invalid{"source must be a quantity"};
  }
  if (!convertible(value.unit, target)) {
    return mismatch(value.unit, target);
  }
  // Even a unit converted to itself goes through the base (5kg in kg is 5000 ÷ 1000).
  const DecimalNumber base = QUILLSUM_TRY(to_base(value.unit, value.amount));
  return quantity_of(from_base(target, base), target);
}

}  // namespace quillsum::notebook

/*
 * Implements the five named functions a line can call and the reading of the named constants.
 * apply_builtin_function and builtin_constant each look up their table by exact name. Functions
 * keep their argument's kind and unit, and constants are parsed from their digit text once, on
 * first use. Rounding works on the figure shown for percentages, multiplying by 100 before
 * rounding and dividing by 100 after.
 */
#include "notebook/builtins.h"

#include <compare>

namespace quillsum::notebook {

namespace {

// Moves a percentage between its stored fraction and the figure the user sees.
constexpr DecimalNumber hundred = DecimalNumber::from_integer(100);

bool is_negative_amount(DecimalNumber value) noexcept {
  return decimal_cmp(value, DecimalNumber{}) == std::weak_ordering::less;
}

// floor, or floor + 1 when that is below the number.
DecimalOpResult ceiling_of(DecimalNumber value) {
  // 2.3 floors to 2, which is below 2.3, so the result is 3. −2.3 floors to −3, so it gives −2. 4
  // stays 4. Only the added 1 can overflow.
  const DecimalNumber floored = decimal_round_to_places(value, 0, RoundingStrategy::Floor);
  if (decimal_cmp(floored, value) == std::weak_ordering::less) {
    return decimal_try_add(floored, DecimalNumber::from_integer(1));
  }
  return floored;
}

// round, floor and ceil work on the figure the user sees: a percentage's
// fraction times 100.
template <class Rounding>
EvalResult round_whole(const Value& arg, Rounding rounding) {
  if (arg.kind != ValueKind::Percent) {
    const DecimalNumber rounded = QUILLSUM_TRY(rounding(arg.amount));
    return Value{arg.kind, arg.unit, rounded};
  }
  // 12.345% is stored as 0.12345. The figure 12.345 rounds to 12, and dividing by 100 gives 0.12,
  // shown as 12%.
  const DecimalNumber figure = QUILLSUM_TRY(decimal_try_mul(arg.amount, hundred));
  const DecimalNumber rounded = QUILLSUM_TRY(rounding(figure));
  const DecimalNumber fraction = QUILLSUM_TRY(decimal_try_div(rounded, hundred));
  return Value{arg.kind, arg.unit, fraction};
}

EvalResult round_half_up(const Value& arg) {
  return round_whole(arg, [](DecimalNumber x) -> DecimalOpResult {
    return decimal_round_to_places(x, 0, RoundingStrategy::HalfUp);
  });
}

EvalResult round_down_to_floor(const Value& arg) {
  return round_whole(arg, [](DecimalNumber x) -> DecimalOpResult {
    return decimal_round_to_places(x, 0, RoundingStrategy::Floor);
  });
}

EvalResult round_up_to_ceiling(const Value& arg) {
  return round_whole(arg, ceiling_of);
}

// A percentage's fraction itself; a negative zero is not below zero and stays.
EvalResult absolute(const Value& arg) {
  // decimal_cmp treats a zero of either sign as equal to zero, so a negative zero is not below it
  // and is returned unchanged.
  if (is_negative_amount(arg.amount)) {
    return Value{arg.kind, arg.unit, decimal_negate(arg.amount)};
  }
  return arg;
}

EvalResult square_root(const Value& arg) {
  // A negative amount is refused before decimal_sqrt, so that step never sees a negative. The root
  // keeps the argument's kind and unit.
  if (is_negative_amount(arg.amount)) {
    return eval_error::InvalidArgument{"sqrt"};
  }
  return Value{arg.kind, arg.unit, decimal_sqrt(arg.amount)};
}

}  // namespace

const std::array<BuiltinFunction, 5> builtin_functions{{
    {"round", round_half_up},
    {"floor", round_down_to_floor},
    {"ceil", round_up_to_ceiling},
    {"abs", absolute},
    {"sqrt", square_root},
}};

EvalResult apply_builtin_function(std::string_view name, const Value& arg) {
  for (const BuiltinFunction& function : builtin_functions) {
    if (function.name == name) {
      return function.apply(arg);
    }
  }
  // The name is copied into the error, because the caller's view may not outlive it.
  return eval_error::UndefinedFunction{std::string{name}};
}

std::optional<Value> builtin_constant(std::string_view name) {
  // Read once, in the table's order.
  static const auto values = [] {
    std::array<DecimalNumber, builtin_constants.size()> read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
      // A digit text that decimal_parse rejects reads as zero, not as an error.
      read[i] = decimal_parse(builtin_constants[i].digits).value_or(DecimalNumber{});
    }
    return read;
  }();
  for (std::size_t i = 0; i < builtin_constants.size(); ++i) {
    if (builtin_constants[i].name == name) {
      return Value::number(values[i]);
    }
  }
  return {};
}

}  // namespace quillsum::notebook

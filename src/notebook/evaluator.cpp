#include "notebook/evaluator.h"

#include <charconv>
#include <cmath>
#include <compare>
#include <system_error>
#include <vector>

#include "notebook/arithmetic.h"

namespace quillsum::notebook {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

constexpr DecimalNumber hundred = DecimalNumber::from_integer(100);

bool is_negative_amount(DecimalNumber value) noexcept {
  return decimal_cmp(value, DecimalNumber{}) == std::weak_ordering::less;
}

// floor, or floor + 1 when that is below the number.
DecimalOpResult ceiling_of(DecimalNumber value) {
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
    const DecimalOpResult rounded = rounding(arg.amount);
    if (!rounded) {
      return decimal_failure(rounded.error());
    }
    return Value{arg.kind, arg.unit, *rounded};
  }
  const DecimalOpResult figure = decimal_try_mul(arg.amount, hundred);
  if (!figure) {
    return decimal_failure(figure.error());
  }
  const DecimalOpResult rounded = rounding(*figure);
  if (!rounded) {
    return decimal_failure(rounded.error());
  }
  const DecimalOpResult fraction = decimal_try_div(*rounded, hundred);
  if (!fraction) {
    return decimal_failure(fraction.error());
  }
  return Value{arg.kind, arg.unit, *fraction};
}

// The explicit stack of the walk: a node is met once to schedule its operands
// and once more, with its operands' values on the value stack, to combine them.
// One visit or combination of the walk: nothing, or the error that ends it.
using Step = Result<void, EvalError>;

class Walk {
 public:
  Walk(const Scope& scope, EvalStacks& stacks)
      : scope_(scope), tasks_(stacks.tasks), values_(stacks.values) {}

  EvalResult run(const Expr& root) {
    // A walk that failed leaves its stacks as they were at the failure.
    tasks_.clear();
    values_.clear();
    tasks_.push_back({&root, false});
    while (!tasks_.empty()) {
      // Field by field: a copy of the whole task would read its flag's word
      // back right after the byte was written, and wait for it.
      const Expr& expr = *tasks_.back().expr;
      const bool operands_done = tasks_.back().operands_done;
      tasks_.pop_back();
      Step step = operands_done ? combine(expr) : visit(expr);
      if (!step) {
        return std::move(step).error();
      }
    }
    return values_.back();
  }

 private:
  Step push(EvalResult result) {
    if (!result) {
      return std::move(result).error();
    }
    values_.push_back(*result);
    return {};
  }

  Value pop() {
    const Value value = values_.back();
    values_.pop_back();
    return value;
  }

  void schedule(const Expr& expr, const Expr& operand) {
    tasks_.push_back({&expr, true});
    tasks_.push_back({&operand, false});
  }

  // A leaf gives its value; any other node schedules itself after its operands.
  Step visit(const Expr& expr) {
    return std::visit(Overloaded{
                          [&](const expr::Number& number) -> Step {
                            values_.push_back(Value::number(number.amount));
                            return {};
                          },
                          [&](const expr::QuantityLiteral& literal) -> Step {
                            const std::optional<Unit> unit = parse_unit(literal.unit);
                            if (!unit) {
                              return eval_error::Invalid{std::string(literal.unit)};
                            }
                            values_.push_back(Value::quantity(literal.amount, *unit));
                            return {};
                          },
                          [&](const expr::Name& name) -> Step {
                            if (const Value* value = scope_.lookup(name.name)) {
                              values_.push_back(*value);
                              return {};
                            }
                            if (std::optional<Value> constant = builtin_constant(name.name)) {
                              values_.push_back(*constant);
                              return {};
                            }
                            return eval_error::UndefinedName{std::string(name.name)};
                          },
                          [&](const expr::Call& call) -> Step {
                            schedule(expr, *call.arg);
                            return {};
                          },
                          [&](const expr::Negate& negate) -> Step {
                            schedule(expr, *negate.operand);
                            return {};
                          },
                          [&](const expr::Percent& percent) -> Step {
                            schedule(expr, *percent.operand);
                            return {};
                          },
                          [&](const expr::Infix& infix) -> Step {
                            tasks_.push_back({&expr, true});
                            // "in" never evaluates its target; otherwise lhs is on top, so it runs
                            // first.
                            if (infix.op != InfixOp::Convert) {
                              tasks_.push_back({infix.rhs.get(), false});
                            }
                            tasks_.push_back({infix.lhs.get(), false});
                            return {};
                          },
                      },
                      expr.node);
  }

  Step combine(const Expr& expr) {
    return std::visit(Overloaded{
                          [&](const expr::Call& call) -> Step {
                            return push(apply_builtin_function(call.name, pop()));
                          },
                          [&](const expr::Negate&) -> Step {
                            Value& value = values_.back();
                            value.amount = decimal_negate(value.amount);
                            return {};
                          },
                          [&](const expr::Percent&) -> Step {
                            const DecimalOpResult fraction = decimal_try_div(pop().amount, hundred);
                            if (!fraction) {
                              return decimal_failure(fraction.error());
                            }
                            values_.push_back(Value::percent(*fraction));
                            return {};
                          },
                          [&](const expr::Infix& infix) -> Step {
                            return infix.op == InfixOp::Convert ? convert(infix)
                                                                : operate(infix.op);
                          },
                          // leaves are complete when first met and never scheduled again
                          [&](const auto&) -> Step { return {}; },
                      },
                      expr.node);
  }

  // The target is tested before the kind of the value converted.
  Step convert(const expr::Infix& infix) {
    const Value value = pop();
    const auto* target = std::get_if<expr::Name>(&infix.rhs->node);
    if (target == nullptr) {
      return eval_error::Invalid{"conversion target"};
    }
    const std::optional<Unit> unit = parse_unit(target->name);
    if (!unit) {
      return eval_error::Invalid{std::string(target->name)};
    }
    return push(convert_value(value, *unit));
  }

  Step operate(InfixOp op) {
    const Value right = pop();
    const Value left = pop();
    const bool divides = op == InfixOp::Divide || op == InfixOp::Modulo || op == InfixOp::PercentOf;
    // A zero divisor wins over every unit rule.
    if (divides && right.amount.is_zero()) {
      return eval_error::DivisionByZero{};
    }
    switch (op) {
      case InfixOp::Add:
        return push(add_values(left, right));
      case InfixOp::Subtract:
        return push(subtract_values(left, right));
      case InfixOp::Multiply:
        return push(multiply_values(left, right));
      case InfixOp::Divide:
        return push(divide_values(left, right));
      case InfixOp::Modulo:
        return push(modulo_values(left, right));
      case InfixOp::PercentOf:
        return push(percent_of_values(left, right));
      case InfixOp::Convert:
        break;  // combine hands "in" to convert, which never evaluates a right operand
    }
    return eval_error::Invalid{"operator"};
  }

  const Scope& scope_;
  std::vector<EvalStacks::Task>& tasks_;
  std::vector<Value>& values_;
};

}  // namespace

EvalError decimal_failure(DecimalError error) {
  if (error == DecimalError::DivisionByZero) {
    return eval_error::DivisionByZero{};
  }
  return eval_error::Overflow{};
}

EvalResult evaluate_expr(const Expr& expr, const Scope& scope) {
  EvalStacks stacks;
  return evaluate_expr(expr, scope, stacks);
}

EvalResult evaluate_expr(const Expr& expr, const Scope& scope, EvalStacks& stacks) {
  return Walk{scope, stacks}.run(expr);
}

EvalResult apply_builtin_function(std::string_view name, const Value& arg) {
  if (name == "round") {
    return round_whole(arg, [](DecimalNumber x) -> DecimalOpResult {
      return decimal_round_to_places(x, 0, RoundingStrategy::HalfUp);
    });
  }
  if (name == "floor") {
    return round_whole(arg, [](DecimalNumber x) -> DecimalOpResult {
      return decimal_round_to_places(x, 0, RoundingStrategy::Floor);
    });
  }
  if (name == "ceil") {
    return round_whole(arg, ceiling_of);
  }
  if (name == "abs") {
    // A percentage's fraction itself; a negative zero is not below zero and stays.
    if (is_negative_amount(arg.amount)) {
      return Value{arg.kind, arg.unit, decimal_negate(arg.amount)};
    }
    return arg;
  }
  if (name == "sqrt") {
    if (is_negative_amount(arg.amount)) {
      return eval_error::InvalidArgument{std::string{name}};
    }
    return Value{arg.kind, arg.unit, decimal_sqrt(arg.amount)};
  }
  return eval_error::UndefinedFunction{std::string{name}};
}

std::optional<Value> builtin_constant(std::string_view name) {
  // Read once: the texts, with more digits than a number holds, are rounded
  // by decimal_parse as any literal of the user's would be.
  static const DecimalNumber pi = *decimal_parse("3.1415926535897932384626433832795");
  static const DecimalNumber e = *decimal_parse("2.7182818284590452353602874713527");
  if (name == "pi") {
    return Value::number(pi);
  }
  if (name == "e") {
    return Value::number(e);
  }
  return {};
}

DecimalNumber decimal_sqrt(DecimalNumber value) {
  char text[decimal_fmt_max_chars];
  const std::size_t length = decimal_fmt_to(value, text);
  double x = 0.0;
  const std::from_chars_result parsed = std::from_chars(text, text + length, x);
  const bool converted = parsed.ec == std::errc{} && parsed.ptr == text + length;
  const double root = converted ? std::sqrt(x) : 0.0;
  return decimal_from_double(root).value_or(DecimalNumber{});
}

std::string eval_error_display(const EvalError& error) {
  return std::visit(
      Overloaded{
          [](const eval_error::UndefinedName& e) { return e.name; },
          [](const eval_error::DivisionByZero&) { return std::string{"Division by 0"}; },
          [](const eval_error::UndefinedFunction& e) { return e.name; },
          [](const eval_error::InvalidArgument& e) { return e.function; },
          [](const eval_error::UnitMismatch& e) {
            std::string text{unit_name(e.left)};
            text += " \xe2\x89\xa0 ";  // U+2260 NOT EQUAL TO between blanks
            text += unit_name(e.right);
            return text;
          },
          [](const eval_error::Invalid& e) { return "Invalid: " + e.text; },
          [](const eval_error::UnsupportedSquare& e) {
            std::string text{unit_name(e.unit)};
            text += "\xc2\xb2 not supported";  // U+00B2 SUPERSCRIPT TWO
            return text;
          },
          [](const eval_error::Overflow&) { return std::string{"Overflow"}; },
      },
      error);
}

}  // namespace quillsum::notebook
